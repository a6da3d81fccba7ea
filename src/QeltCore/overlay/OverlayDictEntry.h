#pragma once

// A dictionary card as the overlay shows it: the headword, the selection as the
// dictionary reports it beside the headword, transcriptions and senses.

#include <QList>
#include <QString>

#include <optional>

namespace qelt
{

struct OverlayDictEntry {
    struct Phonetic {
        std::optional<QString> region; // a short region code such as "uk" or "us"
        QString text; // the transcription

        bool operator==(const Phonetic&) const = default;
    };
    struct Sense {
        std::optional<QString> label; // part of speech or domain tag
        QString text; // the gloss

        bool operator==(const Sense&) const = default;
    };

    QString word;
    std::optional<QString> selection;
    QList<Phonetic> phonetics;
    QList<Sense> senses;

    bool operator==(const OverlayDictEntry&) const = default;
};

} // namespace qelt
