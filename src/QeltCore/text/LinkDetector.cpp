#include "QeltCore/text/LinkDetector.h"

#include "QeltCore/Unicode.h"

#include <QSet>

#include <unicode/locid.h>
#include <unicode/uchar.h>

namespace qelt
{

namespace
{

bool isAsciiAlpha(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isAsciiAlnum(char16_t c)
{
    return isAsciiAlpha(c) || isAsciiDigit(c);
}

bool isOneOf(char16_t c, std::u16string_view set)
{
    return set.find(c) != std::u16string_view::npos;
}

// A Chinese keyboard types the full-width "＠" in an e-mail address as often
// as "@"; the address is the same one.
constexpr char16_t fullWidthAt = u'\uFF20';

bool isAtSign(char16_t c)
{
    return c == u'@' || c == fullWidthAt;
}

// The address as a mail program takes it: with the ASCII "@".
QString mailAddress(QStringView written)
{
    return written.toString().replace(QChar(fullWidthAt), QLatin1Char('@'));
}

// Scripts written without spaces between words run straight into an address
// ("访问example.com获取"), so their characters end an address instead of
// belonging to it.
bool isEastAsian(char32_t s)
{
    return (s >= 0x2E80 && s <= 0x9FFF) || (s >= 0xAC00 && s <= 0xD7AF) || (s >= 0xF900 && s <= 0xFAFF)
        || (s >= 0xFF00 && s <= 0xFFEF) || (s >= 0x20000 && s <= 0x3FFFF);
}

bool isWordScalar(char32_t s)
{
    const int mask = U_GET_GC_MASK(static_cast<UChar32>(s));
    return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// The scalar at UTF-16 offset i and its length in code units; a lone surrogate
// reads as U+FFFD so that it simply ends whatever is being read.
std::pair<char32_t, qsizetype> scalarAt(QStringView text, qsizetype i)
{
    const char16_t u = text[i].unicode();
    if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
        return { QChar::surrogateToUcs4(u, text[i + 1].unicode()), 2 };
    }
    if (QChar::isSurrogate(u)) {
        return { 0xFFFD, 1 };
    }
    return { u, 1 };
}

char32_t scalarBefore(QStringView text, qsizetype i)
{
    const char16_t u = text[i - 1].unicode();
    if (QChar::isLowSurrogate(u) && i >= 2 && QChar::isHighSurrogate(text[i - 2].unicode())) {
        return QChar::surrogateToUcs4(text[i - 2].unicode(), u);
    }
    return QChar::isSurrogate(u) ? 0xFFFD : u;
}

// A link may not begin in the middle of a word, a path or another address.
bool blocksStart(QStringView text, qsizetype i)
{
    if (i == 0) {
        return false;
    }
    const char32_t s = scalarBefore(text, i);
    if (s < 0x80) {
        return isAsciiAlnum(static_cast<char16_t>(s)) || isOneOf(static_cast<char16_t>(s), u"._%+-@/\\~");
    }
    return s == fullWidthAt || (isWordScalar(s) && !isEastAsian(s));
}

// A bare host name may not run on into a word either ("file.com_old").
bool blocksEnd(QStringView text, qsizetype i)
{
    if (i >= text.size()) {
        return false;
    }
    const auto [s, width] = scalarAt(text, i);
    if (s < 0x80) {
        return isAsciiAlnum(static_cast<char16_t>(s)) || s == U'_' || s == U'@';
    }
    return s == fullWidthAt || (isWordScalar(s) && !isEastAsian(s));
}

// Reads the authority part (user, host, port) of an address with a scheme
// from i. A host may be written in Chinese ("https://例子.测试"), but Chinese
// text also runs straight on after an ASCII host ("https://example.com获取"):
// East Asian characters belong to a label only when it began with a
// character outside ASCII.
qsizetype readAuthority(QStringView text, qsizetype i, char16_t quote)
{
    qsizetype k = i;
    bool labelStarted = false;
    bool nonAsciiLabel = false;
    while (k < text.size()) {
        const auto [s, width] = scalarAt(text, k);
        if (s < 0x80) {
            const auto c = static_cast<char16_t>(s);
            if ((!isAsciiAlnum(c) && !isOneOf(c, u"-._~!$&'()*+,;=:@%[]")) || c == quote) {
                break;
            }
            if (isOneOf(c, u".@:")) {
                labelStarted = false;
            } else if (!labelStarted) {
                labelStarted = true;
                nonAsciiLabel = false;
            }
        } else {
            if (!isWordScalar(s) || (isEastAsian(s) && labelStarted && !nonAsciiLabel)) {
                break;
            }
            if (!labelStarted) {
                labelStarted = true;
                nonAsciiLabel = true;
            }
        }
        k += width;
    }
    return k;
}

// Characters of the path, query and fragment: any printable ASCII character
// that may stand in an address, letters, marks and numbers of any script (a
// path may well be Chinese), and symbols with the joiners of emoji sequences
// (a path may hold an emoji). Spaces, quotes, angle brackets and non-ASCII
// punctuation end it.
qsizetype pathCharWidth(QStringView text, qsizetype i)
{
    const auto [s, width] = scalarAt(text, i);
    if (s < 0x80) {
        if (s <= 0x20 || s == 0x7F) {
            return 0;
        }
        return isOneOf(static_cast<char16_t>(s), u"<>\"`") ? 0 : 1;
    }
    // U+FFFD is what a lone surrogate reads as: it ends the address.
    const bool symbol = s != 0xFFFD && (U_GET_GC_MASK(static_cast<UChar32>(s)) & U_GC_S_MASK) != 0;
    const bool emojiJoiner = s == 0x200D || (s >= 0xE0020 && s <= 0xE007F);
    return isWordScalar(s) || symbol || emojiJoiner ? width : 0;
}

// The ASCII quote right before an address, which the same quote closes
// ("详见'https://example.com/a'后面"); 0 when there is none.
char16_t openingQuote(QStringView text, qsizetype start)
{
    if (start > 0 && (text[start - 1] == u'\'' || text[start - 1] == u'"')) {
        return text[start - 1].unicode();
    }
    return 0;
}

// Reads the path of the address that starts at `start` from k. A closing
// bracket that the address did not open belongs to the text around it
// ("文档(https://example.com/a)很重要"), so it ends the path there, together
// with whatever follows it; so does the quote the address stands in. Chinese
// text runs straight on after an ASCII path ("…/repo提交了代码"): East Asian
// characters belong to a piece of the path (between "/", "?", "#", "&", "=")
// only when the piece began with a character outside ASCII.
qsizetype readPath(QStringView text, qsizetype start, qsizetype k)
{
    const char16_t quote = openingQuote(text, start);
    bool pieceStarted = false;
    bool nonAsciiPiece = false;
    int round = 0, square = 0, curly = 0;
    auto count = [&](char16_t c) {
        round += c == u'(' ? 1 : c == u')' ? -1 : 0;
        square += c == u'[' ? 1 : c == u']' ? -1 : 0;
        curly += c == u'{' ? 1 : c == u'}' ? -1 : 0;
    };
    for (qsizetype a = start; a < k; ++a) {
        count(text[a].unicode());
    }
    while (k < text.size()) {
        const qsizetype w = pathCharWidth(text, k);
        if (w == 0) {
            break;
        }
        const char16_t c = text[k].unicode();
        if ((c == u')' && round <= 0) || (c == u']' && square <= 0) || (c == u'}' && curly <= 0)
            || (quote && c == quote)) {
            break;
        }
        const char32_t s = scalarAt(text, k).first;
        if (s < 0x80) {
            if (isOneOf(c, u"/?#&=")) {
                pieceStarted = false;
            } else if (!pieceStarted) {
                pieceStarted = true;
                nonAsciiPiece = false;
            }
        } else {
            if (isEastAsian(s) && pieceStarted && !nonAsciiPiece) {
                break;
            }
            if (!pieceStarted) {
                pieceStarted = true;
                nonAsciiPiece = true;
            }
        }
        count(c);
        k += w;
    }
    return k;
}

// Punctuation that closes the sentence around an address is not part of it;
// closing brackets stay only when the address opened them.
qsizetype trimTrailing(QStringView text, qsizetype start, qsizetype end)
{
    qsizetype round = 0, square = 0, curly = 0;
    for (qsizetype k = start; k < end; ++k) {
        switch (text[k].unicode()) {
        case u'(':
            ++round;
            break;
        case u')':
            --round;
            break;
        case u'[':
            ++square;
            break;
        case u']':
            --square;
            break;
        case u'{':
            ++curly;
            break;
        case u'}':
            --curly;
            break;
        default:
            break;
        }
    }
    while (end > start) {
        const char16_t c = text[end - 1].unicode();
        if (isOneOf(c, u".,;:!?'\"*")) {
            --end;
        } else if (c == u')' && round < 0) {
            ++round;
            --end;
        } else if (c == u']' && square < 0) {
            ++square;
            --end;
        } else if (c == u'}' && curly < 0) {
            ++curly;
            --end;
        } else {
            break;
        }
    }
    return end;
}

// Dot-separated labels of letters, digits and hyphens from i; returns the end
// offset and the label ranges. A dot not followed by a label is left out.
qsizetype readLabels(QStringView text, qsizetype i, std::vector<std::pair<qsizetype, qsizetype>>& labels)
{
    qsizetype k = i;
    while (true) {
        const qsizetype labelStart = k;
        while (k < text.size() && (isAsciiAlnum(text[k].unicode()) || text[k] == u'-')) {
            ++k;
        }
        if (k == labelStart) {
            // An empty label: back off to before the dot that announced it.
            return labels.empty() ? i : labels.back().first + labels.back().second;
        }
        labels.emplace_back(labelStart, k - labelStart);
        if (k + 1 < text.size() && text[k] == u'.' && (isAsciiAlnum(text[k + 1].unicode()) || text[k + 1] == u'-')) {
            ++k;
            continue;
        }
        return k;
    }
}

bool labelsWellFormed(QStringView text, const std::vector<std::pair<qsizetype, qsizetype>>& labels)
{
    for (const auto& [s, len] : labels) {
        if (text[s] == u'-' || text[s + len - 1] == u'-' || len > 63) {
            return false;
        }
    }
    return true;
}

bool allAlpha(QStringView label)
{
    for (QChar c : label) {
        if (!isAsciiAlpha(c.unicode())) {
            return false;
        }
    }
    return true;
}

// "home.It was late" is a missing blank, not an address: a top-level domain is
// written all in lower or all in upper case.
bool uniformCase(QStringView label)
{
    bool lower = false, upper = false;
    for (QChar c : label) {
        lower = lower || c.isLower();
        upper = upper || c.isUpper();
    }
    return !(lower && upper);
}

// e-mail address from i: local part, "@" (or "＠"), host with at least two
// labels and an alphabetic top-level domain. Returns the end offset, or -1.
qsizetype readEmail(QStringView text, qsizetype i)
{
    qsizetype k = i;
    while (k < text.size() && (isAsciiAlnum(text[k].unicode()) || isOneOf(text[k].unicode(), u"._%+-"))) {
        ++k;
    }
    if (k == i || k >= text.size() || !isAtSign(text[k].unicode()) || text[k - 1] == u'.' || text[i] == u'.') {
        return -1;
    }
    std::vector<std::pair<qsizetype, qsizetype>> labels;
    const qsizetype end = readLabels(text, k + 1, labels);
    if (labels.size() < 2 || !labelsWellFormed(text, labels)) {
        return -1;
    }
    const QStringView tld = text.mid(labels.back().first, labels.back().second);
    if (tld.size() < 2 || !allAlpha(tld) || blocksEnd(text, end)) {
        return -1;
    }
    return end;
}

} // namespace

QString LinkDetector::Link::scheme() const
{
    const qsizetype colon = address.indexOf(u':');
    return colon > 0 ? address.left(colon) : QString();
}

const LinkDetector& LinkDetector::shared()
{
    static const LinkDetector detector;
    return detector;
}

LinkDetector::LinkDetector()
{
    // Build the domain tables now, so that the first scan does not pay for it.
    isKnownTopLevelDomain(u"com");
}

namespace
{

const QSet<QString>& topLevelDomains()
{
    static const QSet<QString> domains = [] {
        QSet<QString> set;
        for (const char* const* code = icu::Locale::getISOCountries(); code && *code; ++code) {
            set.insert(QString::fromLatin1(*code).toLower());
        }
        for (const char* name :
            { "uk", "eu", "ac", "su", "com", "net", "org", "edu", "gov", "mil", "int", "info", "biz", "name", "pro",
                "aero", "coop", "museum", "mobi", "asia", "tel", "travel", "jobs", "cat", "post", "app", "dev", "xyz",
                "site", "online", "tech", "store", "shop", "blog", "cloud", "top", "club", "live", "news", "wiki",
                "page", "link", "art", "design", "email", "network", "space", "website", "fun", "icu", "vip", "work",
                "ltd", "group", "world", "today", "life", "media", "digital", "studio", "agency", "global", "social",
                "team", "tools", "systems", "solutions", "services", "software", "support", "academy", "education",
                "center", "company", "business", "games", "guru", "help", "host", "inc", "one", "run", "fyi", "ink",
                "land", "press", "review", "science", "chat", "city", "codes", "community", "engineering", "foundation",
                "institute", "io", "ai", "ly", "gg", "google", "microsoft", "apple", "amazon", "youtube", "cn", "xin",
                "ren", "wang", "shop", "law", "bank", "finance", "money", "pub", "red", "blue", "green", "pink", "gold",
                "moe", "lol", "wtf", "sexy", "bio", "eco", "earth", "zone", "express", "love", "photo", "photos",
                "pics", "video", "radio", "music", "show", "events", "market", "sale", "deals", "news", "report" }) {
            set.insert(QString::fromLatin1(name));
        }
        return set;
    }();
    return domains;
}

// Country domains that are also common file-name extensions (README.md,
// main.py, lib.rs, run.sh, notes.so…): a bare name with one of them counts as
// an address only with "www." in front or a path behind.
const QSet<QString>& fileExtensionLikeDomains()
{
    static const QSet<QString> domains { QStringLiteral("md"), QStringLiteral("py"), QStringLiteral("rs"),
        QStringLiteral("sh"), QStringLiteral("pl"), QStringLiteral("so"), QStringLiteral("ps"), QStringLiteral("mk"),
        QStringLiteral("am"), QStringLiteral("cc"), QStringLiteral("ml"), QStringLiteral("pm"), QStringLiteral("sc"),
        QStringLiteral("in"), QStringLiteral("gz"), QStringLiteral("cs"), QStringLiteral("kt"), QStringLiteral("mm"),
        QStringLiteral("tf") };
    return domains;
}

} // namespace

bool LinkDetector::isKnownTopLevelDomain(QStringView label) const
{
    return topLevelDomains().contains(label.toString().toLower());
}

bool LinkDetector::isFileExtensionLikeDomain(QStringView label) const
{
    return fileExtensionLikeDomains().contains(label.toString().toLower());
}

const std::vector<LinkDetector::Link>& LinkScans::links(QStringView text)
{
    const QString key = text.toString();
    auto found = m_scans.find(key);
    if (found == m_scans.end()) {
        found = m_scans.insert(key, LinkDetector::shared().links(text));
    }
    return *found;
}

std::vector<LinkDetector::Link> LinkDetector::links(QStringView text) const
{
    std::vector<Link> found;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (!isAsciiAlnum(text[i].unicode()) || blocksStart(text, i)) {
            ++i;
            continue;
        }

        // scheme "://" authority [path]
        {
            qsizetype j = i;
            while (j < n && (isAsciiAlnum(text[j].unicode()) || isOneOf(text[j].unicode(), u"+.-"))) {
                ++j;
            }
            if (isAsciiAlpha(text[i].unicode()) && text.mid(j).startsWith(u"://")) {
                const qsizetype authorityStart = j + 3;
                qsizetype k = readAuthority(text, authorityStart, openingQuote(text, i));
                const qsizetype authorityEnd = k;
                if (k < n && isOneOf(text[k].unicode(), u"/?#")) {
                    k = readPath(text, i, k);
                }
                const qsizetype end = trimTrailing(text, i, k);
                bool hasHost = false;
                for (qsizetype a = authorityStart; a < std::min(authorityEnd, end); ++a) {
                    hasHost = hasHost || isAsciiAlnum(text[a].unicode()) || text[a].unicode() >= 0x80;
                }
                // file:///path has an empty host but a path.
                const bool isFile = text.mid(i, j - i).compare(u"file", Qt::CaseInsensitive) == 0;
                if (hasHost || (isFile && end > authorityStart)) {
                    found.push_back(
                        { i, end - i, text.mid(i, j - i).toString().toLower() + text.mid(j, end - j).toString() });
                    i = end;
                    continue;
                }
            }
        }

        // "mailto:" address
        if (text.mid(i).startsWith(u"mailto:", Qt::CaseInsensitive)) {
            const qsizetype end = readEmail(text, i + 7);
            if (end > 0) {
                found.push_back({ i, end - i, QStringLiteral("mailto:") + mailAddress(text.mid(i + 7, end - i - 7)) });
                i = end;
                continue;
            }
        }

        // plain e-mail address
        if (const qsizetype end = readEmail(text, i); end > 0) {
            found.push_back({ i, end - i, QStringLiteral("mailto:") + mailAddress(text.mid(i, end - i)) });
            i = end;
            continue;
        }

        // bare host name [":" port] [path]
        {
            std::vector<std::pair<qsizetype, qsizetype>> labels;
            const qsizetype hostEnd = readLabels(text, i, labels);
            if (labels.size() >= 2 && labelsWellFormed(text, labels)) {
                const QStringView tld = text.mid(labels.back().first, labels.back().second);
                const bool www
                    = text.mid(labels.front().first, labels.front().second).compare(u"www", Qt::CaseInsensitive) == 0;
                qsizetype k = hostEnd;
                if (k + 1 < n && text[k] == u':' && isAsciiDigit(text[k + 1].unicode())) {
                    qsizetype p = k + 1;
                    while (p < n && isAsciiDigit(text[p].unicode()) && p - k <= 5) {
                        ++p;
                    }
                    if (!(p < n && isAsciiDigit(text[p].unicode()))) {
                        k = p;
                    }
                }
                const bool hasPath = k < n && isOneOf(text[k].unicode(), u"/?#");
                const bool knownDomain = allAlpha(tld) && tld.size() >= 2 && uniformCase(tld)
                    && (www || (isKnownTopLevelDomain(tld) && (!isFileExtensionLikeDomain(tld) || hasPath)));
                if (knownDomain) {
                    if (hasPath) {
                        k = readPath(text, i, k);
                    }
                    const qsizetype end = trimTrailing(text, i, k);
                    if (end >= hostEnd && (end > hostEnd || !blocksEnd(text, end))) {
                        found.push_back({ i, end - i, QStringLiteral("http://") + text.mid(i, end - i).toString() });
                        i = end;
                        continue;
                    }
                }
            }
        }

        ++i;
    }
    return found;
}

} // namespace qelt
