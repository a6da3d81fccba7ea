#include "QeltCore/Unicode.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace qelt::unicode
{

namespace
{

// Break iterators are expensive to create and not thread-safe: one per thread.
icu::BreakIterator& characterIterator()
{
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return it;
    }();
    return *iterator;
}

const icu::Normalizer2* nfcNormalizer()
{
    UErrorCode status = U_ZERO_ERROR;
    return icu::Normalizer2::getNFCInstance(status);
}

// The text in a normal form; the text as it is when ICU cannot normalise it.
QString normalized(QStringView text, const icu::Normalizer2* normalizer)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString result = normalizer->normalize(alias(text), status);
    if (U_FAILURE(status)) {
        return text.toString();
    }
    return fromIcu(result);
}

} // namespace

icu::UnicodeString alias(QStringView text)
{
    return icu::UnicodeString(false, reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
}

QString fromIcu(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

std::vector<qsizetype> graphemeBoundaries(QStringView text)
{
    std::vector<qsizetype> result;
    result.push_back(0);
    if (text.isEmpty()) {
        return result;
    }
    icu::UnicodeString source = alias(text);
    icu::BreakIterator& it = characterIterator();
    it.setText(source);
    for (int32_t p = it.next(); p != icu::BreakIterator::DONE; p = it.next()) {
        result.push_back(p);
    }
    // Detach the iterator from the borrowed buffer.
    it.setText(icu::UnicodeString());
    if (result.back() != text.size()) {
        result.push_back(text.size());
    }
    return result;
}

qsizetype graphemeCount(QStringView text)
{
    return static_cast<qsizetype>(graphemeBoundaries(text).size()) - 1;
}

QStringList graphemes(QStringView text)
{
    const auto bounds = graphemeBoundaries(text);
    QStringList result;
    result.reserve(static_cast<qsizetype>(bounds.size()) - 1);
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        result.append(text.mid(bounds[i], bounds[i + 1] - bounds[i]).toString());
    }
    return result;
}

QString graphemePrefix(QStringView text, qsizetype n)
{
    if (n <= 0) {
        return {};
    }
    const auto bounds = graphemeBoundaries(text);
    const qsizetype count = static_cast<qsizetype>(bounds.size()) - 1;
    if (n >= count) {
        return text.toString();
    }
    return text.left(bounds[static_cast<size_t>(n)]).toString();
}

QString graphemeSuffix(QStringView text, qsizetype n)
{
    if (n <= 0) {
        return {};
    }
    const auto bounds = graphemeBoundaries(text);
    const qsizetype count = static_cast<qsizetype>(bounds.size()) - 1;
    if (n >= count) {
        return text.toString();
    }
    return text.mid(bounds[static_cast<size_t>(count - n)]).toString();
}

QString graphemeSlice(QStringView text, qsizetype from, qsizetype n)
{
    const auto bounds = graphemeBoundaries(text);
    const qsizetype count = static_cast<qsizetype>(bounds.size()) - 1;
    from = std::clamp<qsizetype>(from, 0, count);
    const qsizetype to = std::clamp<qsizetype>(from + std::max<qsizetype>(n, 0), from, count);
    return text
        .mid(bounds[static_cast<size_t>(from)], bounds[static_cast<size_t>(to)] - bounds[static_cast<size_t>(from)])
        .toString();
}

std::vector<char32_t> scalars(QStringView text)
{
    std::vector<char32_t> result;
    result.reserve(static_cast<size_t>(text.size()));
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            result.push_back(QChar::surrogateToUcs4(u, text[i + 1].unicode()));
            ++i;
        } else if (QChar::isSurrogate(u)) {
            result.push_back(0xFFFD);
        } else {
            result.push_back(u);
        }
    }
    return result;
}

QString fromScalar(char32_t scalar)
{
    return QString::fromUcs4(&scalar, 1);
}

int generalCategory(char32_t c)
{
    return u_charType(static_cast<UChar32>(c));
}

bool isWhiteSpace(char32_t c)
{
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool isNewline(char32_t c)
{
    switch (c) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

bool isSpaceSeparator(char32_t c)
{
    return generalCategory(c) == U_SPACE_SEPARATOR;
}

bool isLineSeparator(char32_t c)
{
    return generalCategory(c) == U_LINE_SEPARATOR;
}

bool isParagraphSeparator(char32_t c)
{
    return generalCategory(c) == U_PARAGRAPH_SEPARATOR;
}

bool isPunctuation(char32_t c)
{
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_P_MASK) != 0;
}

bool isSymbol(char32_t c)
{
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_S_MASK) != 0;
}

bool isDecimalDigit(char32_t c)
{
    return generalCategory(c) == U_DECIMAL_DIGIT_NUMBER;
}

bool isLetter(char32_t c)
{
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK) != 0;
}

bool isAlphabetic(char32_t c)
{
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool isHan(char32_t c)
{
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(static_cast<UChar32>(c), &status) == USCRIPT_HAN;
}

int numericType(char32_t c)
{
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE);
}

bool hasNumericValue(char32_t c)
{
    return numericType(c) != U_NT_NONE;
}

namespace
{

// A character has a scalar property when it is not empty and every one of its
// scalars has it.
bool allScalarsAre(QStringView character, bool (*property)(char32_t))
{
    const auto s = scalars(character);
    return !s.empty() && std::ranges::all_of(s, property);
}

} // namespace

bool isWhiteSpaceCharacter(QStringView character)
{
    return allScalarsAre(character, &isWhiteSpace);
}

QString lowercased(QStringView text)
{
    icu::UnicodeString copy = alias(text);
    copy.toLower(icu::Locale::getRoot());
    return fromIcu(copy);
}

QString caseFolded(QStringView text)
{
    icu::UnicodeString copy = alias(text);
    copy.foldCase(U_FOLD_CASE_DEFAULT);
    return fromIcu(copy);
}

QString nfc(QStringView text)
{
    return normalized(text, nfcNormalizer());
}

int compareScalars(QStringView a, QStringView b)
{
    // ICU's code point order compares surrogate pairs above U+E000..U+FFFF.
    return alias(a).compareCodePointOrder(alias(b));
}

bool canonicallyEqual(QStringView a, QStringView b)
{
    return nfc(a) == nfc(b);
}

bool lessByScalarsAfterNfc(const QString& a, const QString& b)
{
    return compareScalars(nfc(a), nfc(b)) < 0;
}

QString trimmed(QStringView text)
{
    return trimmedView(text).toString();
}

QStringView trimmedView(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto scalarAt = [&](qsizetype i, qsizetype& width) -> char32_t {
        width = 1;
        const char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            width = 2;
            return QChar::surrogateToUcs4(u, text[i + 1].unicode());
        }
        return u;
    };
    while (begin < end) {
        qsizetype width = 1;
        if (!isWhiteSpace(scalarAt(begin, width))) {
            break;
        }
        begin += width;
    }
    while (end > begin) {
        qsizetype i = end - 1;
        if (QChar::isLowSurrogate(text[i].unicode()) && i > begin && QChar::isHighSurrogate(text[i - 1].unicode())) {
            --i;
        }
        qsizetype width = 1;
        if (!isWhiteSpace(scalarAt(i, width))) {
            break;
        }
        end = i;
    }
    return text.mid(begin, end - begin);
}

bool isAddedByAccessibility(char16_t c)
{
    switch (c) {
    case 0x200B: // zero-width space
    case 0x200C: // zero-width non-joiner
    case 0x200D: // zero-width joiner
    case 0x2060: // word joiner
    case 0xFEFF: // zero-width no-break space
    case 0xFFFC: // object replacement character
        return true;
    default:
        return false;
    }
}

bool isMarkOfAccessibility(char16_t c)
{
    return c == 0xFEFF || c == 0xFFFC;
}

QString withoutAccessibilityMarks(QString text)
{
    const auto isMark = [](QChar c) { return isMarkOfAccessibility(c.unicode()); };
    if (std::any_of(text.cbegin(), text.cend(), isMark)) {
        text.removeIf(isMark);
    }
    return text;
}

namespace
{
// A character of a field's text in the form it is compared in: line breaks as
// LF, a no-break space as a space (a copy of a field may give either where
// its accessibility gives the other).
QChar comparedForm(char16_t u)
{
    if (u == u'\r' || u == 0x2028 || u == 0x2029) {
        return QChar(u'\n');
    }
    return u == 0x00A0 ? QChar(u' ') : QChar(u);
}

bool changesInComparedForm(QChar c)
{
    const char16_t u = c.unicode();
    return isAddedByAccessibility(u) || comparedForm(u) != c;
}
} // namespace

QString comparableFieldText(QString text)
{
    if (std::any_of(text.cbegin(), text.cend(), changesInComparedForm)) {
        QString form;
        form.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t u = text.at(i).unicode();
            if (isAddedByAccessibility(u)) {
                continue;
            }
            if (u == u'\r' && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
                continue;
            }
            form.append(comparedForm(u));
        }
        text = std::move(form);
    }
    const QStringView kept = trimmedView(text);
    return kept.size() == text.size() ? text : kept.toString();
}

SetAside SetAside::of(const QString& text)
{
    const QStringView core = trimmedView(text);
    const qsizetype start = core.data() - text.constData();
    return { text.left(start), core.toString(), text.mid(start + core.size()) };
}

namespace
{
// A text in the compared form, white space around it kept, with the stretch
// of the text each of its units stands for (a CR LF is one line break).
struct FieldForm {
    QString text;
    std::vector<qsizetype> from;
    std::vector<qsizetype> to;
};

FieldForm fieldForm(const QString& text)
{
    FieldForm form;
    form.text.reserve(text.size());
    form.from.reserve(std::size_t(text.size()));
    form.to.reserve(std::size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (isAddedByAccessibility(u)) {
            continue;
        }
        const bool crLf = u == u'\r' && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n');
        form.text.append(comparedForm(u));
        form.from.push_back(i);
        form.to.push_back(crLf ? i + 2 : i + 1);
        if (crLf) {
            ++i;
        }
    }
    return form;
}
} // namespace

std::optional<std::pair<qsizetype, qsizetype>> findOnceInFieldText(const QString& field, const QString& part)
{
    const QString wanted = fieldForm(part).text;
    const QStringView core = trimmedView(wanted);
    if (core.isEmpty()) {
        return std::nullopt;
    }
    const FieldForm form = fieldForm(field);
    const qsizetype at = form.text.indexOf(core);
    if (at < 0 || form.text.indexOf(core, at + 1) >= 0) {
        return std::nullopt;
    }
    qsizetype first = at;
    qsizetype last = at + core.size();
    const QStringView lead = QStringView(wanted).left(core.data() - wanted.data());
    const QStringView trail = QStringView(wanted).mid(lead.size() + core.size());
    if (first >= lead.size() && QStringView(form.text).mid(first - lead.size(), lead.size()) == lead) {
        first -= lead.size();
    }
    if (last + trail.size() <= form.text.size() && QStringView(form.text).mid(last, trail.size()) == trail) {
        last += trail.size();
    }
    const qsizetype start = form.from[std::size_t(first)];
    return std::pair { start, form.to[std::size_t(last - 1)] - start };
}

} // namespace qelt::unicode
