#include "QeltDict/DictionaryGate.h"

#include "QeltDict/Normalizer.h"

#include "QeltCore/Strings.h"
#include "QeltCore/Unicode.h"

#include <QStringList>

namespace qelt
{

namespace
{

bool isLabelToken(QStringView token)
{
    if (token.isEmpty() || token.size() > 12 || !token.endsWith(QLatin1Char('.'))) {
        return false;
    }
    for (QChar c : token) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || u == u'.' || u == u'&')) {
            return false;
        }
    }
    return true;
}

} // namespace

QString DictionaryGate::Hit::service()
{
    return TrDict::tr("词典 · CC-CEDICT");
}

std::optional<DictionaryGate::Hit> DictionaryGate::tryLookup(QStringView text, TranslationLanguage target) const
{
    if (!usesHanScript(target) || !file) {
        return std::nullopt;
    }
    const DictFile& dict = *file;
    const std::optional<QString> key
        = Normalizer::resolve(text, [&dict](const QString& candidate) { return dict.contains(candidate); });
    if (!key) {
        return std::nullopt;
    }
    std::optional<DictFile::Entry> entry = dict.lookup(*key);
    if (!entry || entry->senses.isEmpty()) {
        return std::nullopt;
    }
    const std::optional<Normalizer::Normalized> normalized = Normalizer::normalize(text);
    const bool sameWord = normalized && normalized->word == *key;

    QStringList lines;
    if (!sameWord) {
        lines << entry->word;
    }
    if (const std::optional<QString> phonetics = phoneticLine(entry->phonetics)) {
        lines << *phonetics;
    }
    lines << entry->senses;

    std::optional<QString> selection;
    if (!sameWord) {
        selection = unicode::trimmed(text);
    }

    Hit hit;
    hit.word = *key;
    hit.display = display(*entry, *key, selection);
    hit.text = lines.join(QLatin1Char('\n'));
    hit.entry = std::move(*entry);
    return hit;
}

OverlayDictEntry DictionaryGate::display(
    const DictFile::Entry& entry, const QString& word, const std::optional<QString>& selection)
{
    OverlayDictEntry card;
    card.word = word;
    card.selection = selection;
    card.phonetics = displayPhonetics(entry.phonetics);
    for (const QString& sense : entry.senses) {
        card.senses.append(parsedSense(sense));
    }
    return card;
}

QList<OverlayDictEntry::Phonetic> DictionaryGate::displayPhonetics(const QList<DictFile::Phonetic>& phonetics)
{
    bool anyRegion = false;
    for (const DictFile::Phonetic& item : phonetics) {
        anyRegion = anyRegion || item.region.has_value();
    }
    QList<OverlayDictEntry::Phonetic> shown;
    for (const DictFile::Phonetic& item : phonetics) {
        if (anyRegion && !item.region) {
            continue;
        }
        QString text = DictFile::trimBlanks(repaired(item.text)).toString();
        if (text.isEmpty()) {
            continue;
        }
        if (!text.startsWith(QLatin1Char('/')) && !text.startsWith(QLatin1Char('['))) {
            text = QLatin1Char('/') + text + QLatin1Char('/');
        }
        shown.append(OverlayDictEntry::Phonetic { item.region, text });
    }
    return shown;
}

std::optional<QString> DictionaryGate::phoneticLine(const QList<DictFile::Phonetic>& phonetics)
{
    const QList<OverlayDictEntry::Phonetic> shown = displayPhonetics(phonetics);
    if (shown.isEmpty()) {
        return std::nullopt;
    }
    QStringList parts;
    for (const OverlayDictEntry::Phonetic& item : shown) {
        if (item.region == QStringLiteral("uk")) {
            parts << TrDict::tr("英") + QLatin1Char(' ') + item.text;
        } else if (item.region == QStringLiteral("us")) {
            parts << TrDict::tr("美") + QLatin1Char(' ') + item.text;
        } else {
            parts << item.text;
        }
    }
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString DictionaryGate::repaired(QStringView transcription)
{
    QString result;
    result.reserve(transcription.size());
    for (char32_t scalar : unicode::scalars(transcription)) {
        switch (scalar) {
        case 0x02CA:
            scalar = 0x02C8;
            break;
        case 0x03B5:
        case 0x0454:
            scalar = 0x025B;
            break;
        case 0x04D9:
            scalar = 0x0259;
            break;
        default:
            break;
        }
        if (scalar >= 0xE000 && scalar <= 0xF8FF) {
            continue;
        }
        result += unicode::fromScalar(scalar);
    }
    return result;
}

OverlayDictEntry::Sense DictionaryGate::parsedSense(QStringView sense)
{
    const QString s = DictFile::trimBlanks(sense).toString();
    const QStringView view(s);

    if (view.startsWith(QLatin1Char('['))) {
        const qsizetype close = view.indexOf(QLatin1Char(']'));
        if (close >= 0) {
            const QStringView label = view.first(close + 1);
            const QString rest = DictFile::trimBlanks(view.sliced(close + 1)).toString();
            if (unicode::graphemeCount(label) <= 8 && !rest.isEmpty()) {
                return { label.toString(), rest };
            }
            return { std::nullopt, s };
        }
    }

    QStringList labels;
    QStringView rest = view;
    while (true) {
        qsizetype tokenEnd = 0;
        while (tokenEnd < rest.size() && rest[tokenEnd] != QLatin1Char(' ')) {
            ++tokenEnd;
        }
        const QStringView token = rest.first(tokenEnd);
        if (!isLabelToken(token)) {
            break;
        }
        labels << token.toString();
        rest = rest.sliced(tokenEnd);
        while (!rest.isEmpty() && rest.front() == QLatin1Char(' ')) {
            rest = rest.sliced(1);
        }
    }
    if (!labels.isEmpty() && !rest.isEmpty()) {
        return { labels.join(QLatin1Char(' ')), rest.toString() };
    }
    return { std::nullopt, s };
}

} // namespace qelt
