#pragma once

// The only way this module reaches the on-device translator, which lives in
// the platform module: an interface and one process-wide slot that the
// application fills at start-up where such a translator exists.

#include <QString>

#include <QCoro/QCoroTask>

#include <expected>

namespace qelt
{

class SystemTranslating
{
public:
    virtual ~SystemTranslating() = default;
    // The translation, or the failure's description as the user reads it.
    virtual QCoro::Task<std::expected<QString, QString>> translate(QString text) = 0;
};

namespace SystemTranslationBridge
{
// Read and written on the main thread. Not owned: the translator lives as long
// as the process. Absent until the application installs one.
SystemTranslating* translator();
void setTranslator(SystemTranslating* translator);
} // namespace SystemTranslationBridge

} // namespace qelt
