#include "QeltCore/context/ContextSnapshot.h"

#include "QeltCore/context/LanguageHeuristic.h"

#include <utility>

namespace qelt
{

SelectionInfo::SelectionInfo(QString text_, std::optional<SelectionLanguage> language_, bool isEditable_,
    bool canPaste_, bool supportsFormatting_)
    : text(std::move(text_))
    , language(language_ ? *language_ : LanguageHeuristic::detect(text))
    , isEditable(isEditable_)
    , canPaste(canPaste_)
    , supportsFormatting(supportsFormatting_)
{
}

namespace
{

// The address is split by RFC 3986's grammar by hand: QUrl lower-cases and
// IDNA-normalises the host, and the feedback records and diagnostics want the
// host exactly as the browser wrote it.

bool isAsciiAlpha(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isHexDigit(QChar c)
{
    return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool isUnreserved(QChar c)
{
    return isAsciiAlpha(c) || isAsciiDigit(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~';
}

bool isSubDelim(QChar c)
{
    switch (c.unicode()) {
    case u'!':
    case u'$':
    case u'&':
    case u'\'':
    case u'(':
    case u')':
    case u'*':
    case u'+':
    case u',':
    case u';':
    case u'=':
        return true;
    default:
        return false;
    }
}

// Checks every character of a component against `allowed`, with "%" followed
// by two hex digits accepted as an escape. Non-ASCII text in the host, path,
// query or fragment (an internationalised address as a browser may show it) is
// accepted as written; white space and controls never are.
template <typename Allowed> bool validComponent(QStringView part, Allowed allowed, bool allowNonAscii)
{
    for (qsizetype i = 0; i < part.size(); ++i) {
        const QChar c = part[i];
        if (c == u'%') {
            if (i + 2 >= part.size()) {
                return false;
            }
            if (!isHexDigit(part[i + 1]) || !isHexDigit(part[i + 2])) {
                return false;
            }
            i += 2;
            continue;
        }
        if (c.unicode() >= 0x80) {
            if (!allowNonAscii || c.isSpace() || c.category() == QChar::Other_Control) {
                return false;
            }
            continue;
        }
        if (!allowed(c)) {
            return false;
        }
    }
    return true;
}

std::optional<QString> hostOfAuthority(QStringView authority)
{
    QStringView rest = authority;
    if (const qsizetype at = rest.indexOf(u'@'); at >= 0) {
        const QStringView userInfo = rest.first(at);
        const bool userOk = validComponent(
            userInfo, [](QChar c) { return isUnreserved(c) || isSubDelim(c) || c == u':'; }, false);
        if (!userOk) {
            return std::nullopt;
        }
        rest = rest.sliced(at + 1);
    }
    QStringView host;
    QStringView afterHost;
    if (rest.startsWith(u'[')) {
        const qsizetype close = rest.indexOf(u']');
        if (close < 0) {
            return std::nullopt;
        }
        const QStringView literal = rest.sliced(1, close - 1);
        const bool literalOk = !literal.isEmpty()
            && validComponent(
                literal, [](QChar c) { return isUnreserved(c) || isSubDelim(c) || c == u':'; }, false);
        if (!literalOk) {
            return std::nullopt;
        }
        host = rest.first(close + 1);
        afterHost = rest.sliced(close + 1);
    } else {
        const qsizetype colon = rest.indexOf(u':');
        host = colon < 0 ? rest : rest.first(colon);
        afterHost = colon < 0 ? QStringView() : rest.sliced(colon);
        const bool hostOk = validComponent(
            host, [](QChar c) { return isUnreserved(c) || isSubDelim(c); }, true);
        if (!hostOk) {
            return std::nullopt;
        }
    }
    if (!afterHost.isEmpty()) {
        if (afterHost.front() != u':') {
            return std::nullopt;
        }
        for (QChar c : afterHost.sliced(1)) {
            if (!isAsciiDigit(c)) {
                return std::nullopt;
            }
        }
    }
    return host.toString();
}

bool isPathChar(QChar c)
{
    return isUnreserved(c) || isSubDelim(c) || c == u':' || c == u'@' || c == u'/';
}

bool isQueryChar(QChar c)
{
    return isPathChar(c) || c == u'?';
}

} // namespace

std::optional<QString> ContextSnapshot::urlHost() const
{
    if (!url) {
        return std::nullopt;
    }
    const QStringView address(*url);

    // Scheme: a letter, then letters, digits, "+", "-", "." up to the first ":"
    // that comes before any "/", "?" or "#". Without one, a ":" in the first
    // segment makes the text no address at all.
    QStringView rest = address;
    const qsizetype delimiter = [&] {
        for (qsizetype i = 0; i < address.size(); ++i) {
            const QChar c = address[i];
            if (c == u':' || c == u'/' || c == u'?' || c == u'#') {
                return i;
            }
        }
        return address.size();
    }();
    if (delimiter < address.size() && address[delimiter] == u':') {
        const QStringView scheme = address.first(delimiter);
        if (scheme.isEmpty() || !isAsciiAlpha(scheme.front())) {
            return std::nullopt;
        }
        for (QChar c : scheme) {
            if (!isAsciiAlpha(c) && !isAsciiDigit(c) && c != u'+' && c != u'-' && c != u'.') {
                return std::nullopt;
            }
        }
        rest = address.sliced(delimiter + 1);
    }

    // Fragment and query are split off first; each must hold only its own
    // characters.
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0) {
        if (!validComponent(rest.sliced(hash + 1), isQueryChar, true)) {
            return std::nullopt;
        }
        rest = rest.first(hash);
    }
    if (const qsizetype question = rest.indexOf(u'?'); question >= 0) {
        if (!validComponent(rest.sliced(question + 1), isQueryChar, true)) {
            return std::nullopt;
        }
        rest = rest.first(question);
    }

    std::optional<QString> host;
    QStringView path = rest;
    if (rest.startsWith(u"//")) {
        const QStringView afterSlashes = rest.sliced(2);
        const qsizetype slash = afterSlashes.indexOf(u'/');
        const QStringView authority = slash < 0 ? afterSlashes : afterSlashes.first(slash);
        path = slash < 0 ? QStringView() : afterSlashes.sliced(slash);
        host = hostOfAuthority(authority);
        if (!host) {
            return std::nullopt;
        }
    }
    if (!validComponent(path, isPathChar, true)) {
        return std::nullopt;
    }
    return host;
}

} // namespace qelt
