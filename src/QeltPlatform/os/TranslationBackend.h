#pragma once

// The system's on-device translator. Where the desktop has none (X11) the
// backend says so through isAvailable() and the translator service is never
// set up, as on a system too old for it.

#include "QeltCore/time/Cancellation.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <expected>
#include <optional>

namespace qelt::os
{

enum class LanguageAvailabilityStatus {
    installed,
    supported, // can translate once its languages are downloaded
    unsupported,
};

class TranslationBackend
{
public:
    virtual ~TranslationBackend() = default;

    virtual bool isAvailable() const = 0;

    // The platform's shortest form of a language identifier ("zh-Hans", "en").
    virtual QString minimalIdentifier(const QString& languageId) const = 0;

    // The dominant language of a text among the given candidates (identifiers
    // as given), or nothing when the recogniser has no verdict.
    virtual std::optional<QString> dominantLanguage(const QString& text, const QStringList& candidates) const = 0;

    virtual QCoro::Task<LanguageAvailabilityStatus> status(QString source, QString target) = 0;

    // Translates in a session for exactly this pair: each job carries its own
    // source (absent: let the system detect it) and target. The error is the
    // system's own description of the failure. The token abandons the wait.
    virtual QCoro::Task<std::expected<QString, QString>> translate(
        QString text, std::optional<QString> source, QString target, CancelToken token = {})
        = 0;

    // Makes the pair available, asking the user to download its languages.
    virtual QCoro::Task<std::expected<void, QString>> prepare(QString source, QString target, CancelToken token = {})
        = 0;
};

} // namespace qelt::os
