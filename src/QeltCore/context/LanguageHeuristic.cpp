#include "QeltCore/context/LanguageHeuristic.h"

#include "QeltCore/Unicode.h"

namespace qelt::LanguageHeuristic
{

namespace
{

// Only these count as white space here: the classifier skips separators and
// the control line breaks, not every White_Space scalar.
bool isSkippedSpace(char32_t c)
{
    return c == 0x09 || (c >= 0x0A && c <= 0x0D) || c == 0x85 || unicode::isSpaceSeparator(c)
        || unicode::isLineSeparator(c) || unicode::isParagraphSeparator(c);
}

} // namespace

bool isCJK(char32_t c)
{
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF)
        || (c >= 0x20000 && c <= 0x2A6DF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xAC00 && c <= 0xD7AF);
}

bool isLatin(char32_t c)
{
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= 0xC0 && c <= 0x17F);
}

SelectionLanguage detect(QStringView text)
{
    qsizetype counted = 0;
    qsizetype cjk = 0;
    qsizetype latin = 0;
    for (char32_t c : unicode::scalars(text)) {
        if (isSkippedSpace(c) || unicode::isPunctuation(c) || unicode::isSymbol(c) || unicode::isDecimalDigit(c)) {
            continue;
        }
        ++counted;
        if (isCJK(c)) {
            ++cjk;
        } else if (isLatin(c)) {
            ++latin;
        }
    }
    if (counted == 0) {
        return SelectionLanguage::other;
    }
    const double total = static_cast<double>(counted);
    if (static_cast<double>(cjk) / total > cjkThreshold) {
        return SelectionLanguage::zh;
    }
    if (static_cast<double>(latin) / total > latinThreshold) {
        return SelectionLanguage::en;
    }
    if (cjk >= 1 && latin >= 1) {
        return SelectionLanguage::mixed;
    }
    return SelectionLanguage::other;
}

QString lengthBucket(QStringView text)
{
    const qsizetype n = unicode::graphemeCount(text);
    if (n < 20) {
        return QStringLiteral("xs");
    }
    if (n < 80) {
        return QStringLiteral("s");
    }
    if (n < 200) {
        return QStringLiteral("m");
    }
    if (n < 800) {
        return QStringLiteral("l");
    }
    return QStringLiteral("xl");
}

} // namespace qelt::LanguageHeuristic
