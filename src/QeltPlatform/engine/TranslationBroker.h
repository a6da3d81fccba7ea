#pragma once

// Carries translation and download jobs to the system's on-device translator
// and waits for each with a time-out. Every job names its own language pair
// and runs in a session for exactly that pair, so that translations in two
// directions that overlap can never be answered the wrong way round. The first
// of the answer and the time-out completes a job; the other is dropped.

#include "QeltCore/time/Clock.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <expected>
#include <memory>
#include <optional>
#include <variant>

namespace qelt
{

// Why an on-device translation did not happen.
struct TranslationHostError {
    enum class Kind {
        unsupportedPair, // source, target: minimal identifiers
        underlying, // text: the system's own description of the failure
        downloadRequested,
        timeout,
    };
    Kind kind = Kind::timeout;
    QString source;
    QString target;
    QString text;

    static TranslationHostError unsupportedPair(QString source, QString target)
    {
        return { Kind::unsupportedPair, std::move(source), std::move(target), {} };
    }
    static TranslationHostError underlying(QString text)
    {
        return { Kind::underlying, {}, {}, std::move(text) };
    }
    static TranslationHostError downloadRequested()
    {
        return { Kind::downloadRequested, {}, {}, {} };
    }
    static TranslationHostError timeout()
    {
        return { Kind::timeout, {}, {}, {} };
    }

    QString description() const;
    bool operator==(const TranslationHostError&) const = default;
};

// One job on its way to the translator, completed at most once.
class PendingTranslation
{
public:
    struct Job {
        enum class Kind { translate, prepare };
        Kind kind = Kind::translate;
        QString text; // translate only
        std::optional<QString> source; // absent: the system detects it
        QString target;
        bool operator==(const Job&) const = default;
    };
    // The system's own failure, as it described it.
    struct SystemFailure {
        QString description;
        bool operator==(const SystemFailure&) const = default;
    };
    using Failure = std::variant<TranslationHostError, SystemFailure>;
    using Outcome = std::expected<QString, Failure>;

    explicit PendingTranslation(Job pending)
        : job(std::move(pending))
    {
    }

    const Job job;

    // The first completion reaches the waiting caller; later ones are ignored.
    void resume(Outcome outcome);
    void resume(TranslationHostError error)
    {
        resume(Outcome(std::unexpected(Failure(std::move(error)))));
    }
    bool isCompleted() const
    {
        return m_outcome.has_value();
    }

    class Awaiter
    {
    public:
        explicit Awaiter(std::shared_ptr<PendingTranslation> pending)
            : m_pending(std::move(pending))
        {
        }
        bool await_ready() const noexcept
        {
            return m_pending->isCompleted();
        }
        void await_suspend(std::coroutine_handle<> handle) noexcept
        {
            m_pending->m_waiter = handle;
        }
        Outcome await_resume()
        {
            return *m_pending->m_outcome;
        }

    private:
        std::shared_ptr<PendingTranslation> m_pending;
    };

private:
    std::optional<Outcome> m_outcome;
    std::coroutine_handle<> m_waiter;
};

class TranslationBroker
{
public:
    static constexpr std::chrono::seconds translateTimeout { 10 };
    static constexpr std::chrono::seconds prepareTimeout { 300 };

    using Outcome = PendingTranslation::Outcome;

    // A translation of the text from source to target, within 10 seconds.
    QCoro::Task<Outcome> translate(QString text, std::optional<QString> source, QString target);
    // Makes the pair available on the device, within 300 seconds; the text of
    // the outcome is empty.
    QCoro::Task<Outcome> prepare(QString source, QString target);

private:
    QCoro::Task<Outcome> enqueue(PendingTranslation::Job job, Duration timeout);
};

} // namespace qelt
