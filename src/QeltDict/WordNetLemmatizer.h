#pragma once

// Base forms of English words from the WordNet database (Debian's
// "wordnet-base" data): the exception lists of irregular forms first, then
// WordNet's detachment rules, a rule's result counting only when WordNet lists
// it as a lemma of that part of speech. The database files are sorted text;
// they are mapped and bisected per question, never loaded into tables, so
// opening costs nothing and any number of threads may ask at once.

#include <QString>
#include <QStringView>

#include <array>
#include <memory>
#include <optional>

namespace qelt
{

class SortedTextFile;

class WordNetLemmatizer
{
public:
    // Where the "wordnet-base" package installs the database.
    static QString defaultDirectory();
    // The lemmatizer over the default directory, opened on first use.
    static const WordNetLemmatizer& shared();

    // Opens the index and exception files of a WordNet database folder; a
    // missing file leaves that part of speech without answers.
    explicit WordNetLemmatizer(const QString& directory);
    ~WordNetLemmatizer();
    WordNetLemmatizer(const WordNetLemmatizer&) = delete;
    WordNetLemmatizer& operator=(const WordNetLemmatizer&) = delete;

    // True when at least one index file could be opened.
    bool isAvailable() const;

    // The base form of a lower-case word, or nothing when WordNet knows none
    // other than the word itself.
    std::optional<QString> lemma(QStringView word) const;

private:
    // Verb, noun, adjective, adverb: the order in which forms are tried.
    static constexpr int kPartsOfSpeech = 4;
    std::array<std::unique_ptr<SortedTextFile>, kPartsOfSpeech> m_index;
    std::array<std::unique_ptr<SortedTextFile>, kPartsOfSpeech> m_exceptions;
};

} // namespace qelt
