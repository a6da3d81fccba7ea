#include "QeltPlatform/engine/TranslationBroker.h"

#include "QeltCore/Strings.h"
#include "QeltPlatform/os/Platform.h"

namespace qelt
{

namespace
{

// Runs the job on the translator in a session for the job's own pair and
// completes it with the answer, unless the time-out came first.
QCoro::Task<> perform(std::shared_ptr<PendingTranslation> pending)
{
    os::TranslationBackend& backend = os::current().translation();
    const PendingTranslation::Job& job = pending->job;
    if (job.kind == PendingTranslation::Job::Kind::translate) {
        std::expected<QString, QString> answer = co_await backend.translate(job.text, job.source, job.target);
        if (answer) {
            pending->resume(PendingTranslation::Outcome(std::move(*answer)));
        } else {
            pending->resume(
                std::unexpected(PendingTranslation::Failure(PendingTranslation::SystemFailure { answer.error() })));
        }
        co_return;
    }
    std::expected<void, QString> prepared = co_await backend.prepare(job.source.value_or(QString()), job.target);
    if (prepared) {
        pending->resume(PendingTranslation::Outcome(QString()));
    } else {
        pending->resume(
            std::unexpected(PendingTranslation::Failure(PendingTranslation::SystemFailure { prepared.error() })));
    }
}

} // namespace

QString TranslationHostError::description() const
{
    switch (kind) {
    case Kind::unsupportedPair:
        return TrPlatform::tr("系统翻译不支持这个语言方向（%1 → %2）").arg(source, target);
    case Kind::underlying:
        return text;
    case Kind::downloadRequested:
        return TrPlatform::tr("语言包尚未下载，已弹出系统下载确认 —— 请确认下载，完成后点重试");
    case Kind::timeout:
        return TrPlatform::tr("系统翻译超时 —— 语言包可能正在下载，稍后重试");
    }
    return {};
}

void PendingTranslation::resume(Outcome outcome)
{
    if (m_outcome) {
        return;
    }
    m_outcome = std::move(outcome);
    if (auto waiter = std::exchange(m_waiter, nullptr)) {
        waiter.resume();
    }
}

QCoro::Task<TranslationBroker::Outcome> TranslationBroker::translate(
    QString text, std::optional<QString> source, QString target)
{
    PendingTranslation::Job job { PendingTranslation::Job::Kind::translate, std::move(text), std::move(source),
        std::move(target) };
    co_return co_await enqueue(std::move(job), translateTimeout);
}

QCoro::Task<TranslationBroker::Outcome> TranslationBroker::prepare(QString source, QString target)
{
    PendingTranslation::Job job { PendingTranslation::Job::Kind::prepare, QString(), std::move(source),
        std::move(target) };
    co_return co_await enqueue(std::move(job), prepareTimeout);
}

QCoro::Task<TranslationBroker::Outcome> TranslationBroker::enqueue(PendingTranslation::Job job, Duration timeout)
{
    auto pending = std::make_shared<PendingTranslation>(std::move(job));
    // The time-out holds the job, not the broker: it fires whatever happened
    // meanwhile, and does nothing to a job that is already complete.
    os::current().scheduler().after(timeout, [pending] { pending->resume(TranslationHostError::timeout()); });
    // A job that times out still runs to its end; its answer is then dropped.
    perform(pending);
    co_return co_await PendingTranslation::Awaiter(pending);
}

} // namespace qelt
