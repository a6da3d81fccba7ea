#pragma once

// The one error in which every failure of a model call is reported: the
// sentence the user reads (userMessage) and whether trying again makes sense.

#include <QString>

#include <optional>

namespace qelt
{

class LLMError
{
public:
    enum class Kind {
        unauthorized, // status, message
        rateLimited, // retryAfter
        server, // status, message (status 0: no HTTP status, e.g. the on-device translator)
        network, // text
        decoding, // text
        cancelled,
        notConfigured,
    };

    static LLMError unauthorized(int status, std::optional<QString> message = std::nullopt);
    static LLMError rateLimited(std::optional<double> retryAfter = std::nullopt);
    static LLMError server(int status, std::optional<QString> message = std::nullopt);
    static LLMError network(QString text);
    static LLMError decoding(QString text);
    static LLMError cancelled();
    static LLMError notConfigured();

    Kind kind() const
    {
        return m_kind;
    }
    // unauthorized, server
    int status() const
    {
        return m_status;
    }
    // unauthorized, server
    const std::optional<QString>& message() const
    {
        return m_message;
    }
    // rateLimited: seconds
    const std::optional<double>& retryAfter() const
    {
        return m_retryAfter;
    }
    // network, decoding
    const QString& text() const
    {
        return m_text;
    }

    QString userMessage() const;
    bool isRetriable() const;
    // Both give userMessage().
    QString description() const
    {
        return userMessage();
    }
    QString errorDescription() const
    {
        return userMessage();
    }

    friend bool operator==(const LLMError& a, const LLMError& b);

private:
    explicit LLMError(Kind kind)
        : m_kind(kind)
    {
    }

    Kind m_kind;
    int m_status = 0;
    std::optional<QString> m_message;
    std::optional<double> m_retryAfter;
    QString m_text;
};

} // namespace qelt
