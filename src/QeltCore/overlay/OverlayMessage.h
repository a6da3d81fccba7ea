#pragma once

// What the overlay's panel shows once it has left the capsule shape: a working
// note, a finished answer (plain or markdown), a failure, a comparison of
// several services' answers, or a source text beside its translations. The
// coordinator builds these from engine results and dictionary hits; the
// presentation renders them and copies their plain text.

#include "QeltCore/overlay/OverlayDictEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace qelt
{

// One service's part of a shown result.
struct OverlaySection {
    QString service; // label of the service that produced it
    QString output; // the answer so far, or the error text
    bool isFailure = false;
    bool isDictionary = false;
    std::optional<OverlayDictEntry> dictionaryEntry;
    bool isStreaming = false; // the answer is still arriving
    bool isLoadingPlaceholder = false; // nothing has arrived yet

    bool operator==(const OverlaySection&) const = default;
};

// A source text beside its translations, with the screenshot it came from.
struct OverlayBilingual {
    QString original;
    QList<OverlaySection> translations;
    std::optional<QString> note;
    std::optional<QByteArray> imagePNG;

    OverlayBilingual() = default;
    OverlayBilingual(QString original, std::optional<QByteArray> imagePNG, QList<OverlaySection> translations,
        std::optional<QString> note = std::nullopt);

    bool operator==(const OverlayBilingual&) const = default;
};

struct OverlayMessage {
    enum class Kind { working, result, markdown, failure, comparison, bilingual };

    struct Working {
        QString text; // for example "改写中…"
        bool operator==(const Working&) const = default;
    };
    struct Result {
        QString text;
        bool operator==(const Result&) const = default;
    };
    struct Markdown {
        QString text;
        bool operator==(const Markdown&) const = default;
    };
    struct Failure {
        QString text;
        bool retryable = false; // whether a retry makes sense
        bool operator==(const Failure&) const = default;
    };
    struct Comparison {
        QList<OverlaySection> sections;
        bool operator==(const Comparison&) const = default;
    };
    struct Bilingual {
        OverlayBilingual bilingual;
        bool operator==(const Bilingual&) const = default;
    };

    // The alternatives stand in the order of Kind.
    std::variant<Working, Result, Markdown, Failure, Comparison, Bilingual> value;

    static OverlayMessage working(QString text);
    static OverlayMessage result(QString text);
    static OverlayMessage markdown(QString text);
    static OverlayMessage failure(QString text, bool retryable);
    static OverlayMessage comparison(QList<OverlaySection> sections);
    static OverlayMessage bilingual(OverlayBilingual bilingual);

    Kind kind() const
    {
        return static_cast<Kind>(value.index());
    }

    // The plain text the copy tool puts on the pasteboard. A comparison gives
    // one "—— service ——" block per section; a bilingual view gives its single
    // translation without header, or blocks for two or more; the original is
    // never part of it.
    QString text() const;
    bool isFailure() const;
    // A comparison or bilingual view whose non-empty list holds only loading
    // placeholders.
    bool isLoadingOnly() const;

    bool operator==(const OverlayMessage&) const = default;
};

} // namespace qelt
