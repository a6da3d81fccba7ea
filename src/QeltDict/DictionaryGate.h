#pragma once

// Decides whether a selection is answered from the dictionary instead of a
// model, and renders the entry twice: as the plain-text result of the task and
// as the card the overlay typesets. It answers only for a Chinese target, a
// present file and a single English word that the file holds as written,
// without a possessive ending, or as its lemma; every other case is simply no
// answer, and the caller goes on to a model. Never touches the network.

#include "QeltDict/DictFile.h"

#include "QeltCore/language/TranslationLanguage.h"
#include "QeltCore/overlay/OverlayDictEntry.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

namespace qelt
{

struct DictionaryGate {
    struct Hit {
        QString word; // the key the entry was found under (lower case)
        DictFile::Entry entry; // as parsed
        QString text; // headword (when it differs), phonetic line, senses; one per line
        OverlayDictEntry display; // the card

        // The service label of dictionary answers, named after the data the
        // shipped file was built from.
        static QString service();

        bool operator==(const Hit&) const = default;
    };

    std::shared_ptr<const DictFile> file;

    DictionaryGate() = default;
    explicit DictionaryGate(std::shared_ptr<const DictFile> dictFile)
        : file(std::move(dictFile))
    {
    }

    bool isAvailable() const
    {
        return file != nullptr;
    }

    std::optional<Hit> tryLookup(QStringView text, TranslationLanguage target) const;

    // The transcriptions as the card shows them: only the regional ones when
    // any has a region, repaired, trimmed, wrapped in slashes when bare.
    static QList<OverlayDictEntry::Phonetic> displayPhonetics(const QList<DictFile::Phonetic>& phonetics);
    // "英 /…/ · 美 /…/", or nothing when no transcription survives.
    static std::optional<QString> phoneticLine(const QList<DictFile::Phonetic>& phonetics);
    // Maps look-alike letters of old transcriptions to IPA and drops private-use characters.
    static QString repaired(QStringView transcription);
    // Splits a sense into its leading part-of-speech or domain label and the gloss.
    static OverlayDictEntry::Sense parsedSense(QStringView sense);
    static OverlayDictEntry display(
        const DictFile::Entry& entry, const QString& word, const std::optional<QString>& selection);

    bool operator==(const DictionaryGate&) const = default;
};

} // namespace qelt
