#include "QeltPlatform/engine/RewriteEngine.h"

#include "QeltCore/Strings.h"
#include "QeltCore/Unicode.h"
#include "QeltCore/text/OutputSanitizer.h"
#include "QeltCore/text/TextReflow.h"
#include "QeltLLM/CompletionRequest.h"
#include "QeltLLM/CompletionStream.h"
#include "QeltLLM/ConnectionWarmer.h"
#include "QeltLLM/ProviderFactory.h"
#include "QeltPlatform/desktop/PasteboardGuard.h"
#include "QeltPlatform/os/Platform.h"

#include <QPointer>

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace qelt
{

namespace
{

OutputSanitizer::Mode cleaningMode(const RewriteTask& task)
{
    // A custom prompt may ask for anything, quotes and code blocks included.
    return task.isCustom() ? OutputSanitizer::Mode::raw : OutputSanitizer::Mode::rewrite;
}

bool isTranslate(const RewriteTask& task)
{
    return std::holds_alternative<RewriteTask::Translate>(task.value);
}

bool isRewrite(const RewriteTask& task)
{
    return std::holds_alternative<RewriteTask::Rewrite>(task.value);
}

QString noTextMessage()
{
    return TrPlatform::tr("没有可处理的文本");
}

// One job of runExclusively. Holds the engine weakly: a job whose engine is
// gone ends without calling anyone.
QCoro::Task<> exclusiveJob(QPointer<RewriteEngine> engine, RewriteEngine::Request request,
    RewriteEngine::Completion completion, std::shared_ptr<CancelSource> cancel)
{
    // The caller gets control back before anything of the job happens, so a
    // failure found at once still reaches it after runExclusively returned.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!engine || cancel->isCancelled()) {
        co_return;
    }
    const bool wholeField = request.source.kind == RewriteEngine::Source::Kind::inputBox && request.writeBack;
    RewriteEngine::RunResult result = co_await engine->run(std::move(request), cancel->token());
    // A write that was under way when the run was cancelled (the user
    // stopped waiting for an application that had not answered it) still
    // tells what may become of it: a whole field's whatever its note, a
    // selection's where the stop ended that wait.
    const std::optional<QString> note
        = result && result->replacement ? result->replacement->message : std::optional<QString>();
    const bool toldAfterCancel = note && (wholeField || *note == Replacer::stoppedMessage());
    if ((cancel->isCancelled() && !toldAfterCancel) || !completion) {
        co_return;
    }
    if (result) {
        completion(std::move(*result));
        co_return;
    }
    if (const auto* error = std::get_if<RewriteEngine::EngineError>(&result.error())) {
        completion(std::unexpected(*error));
    }
}

} // namespace

// ---- Settings ---------------------------------------------------------------

bool RewriteEngine::Settings::isUsable() const
{
    return provider.kind == ProviderKind::appleTranslation || !apiKey.isEmpty();
}

// ---- EngineError ------------------------------------------------------------

RewriteEngine::EngineError RewriteEngine::EngineError::noInput(QString message)
{
    EngineError error(Kind::noInput);
    error.m_message = std::move(message);
    return error;
}

RewriteEngine::EngineError RewriteEngine::EngineError::llm(LLMError llmError)
{
    EngineError error(Kind::llm);
    error.m_llm = std::move(llmError);
    return error;
}

RewriteEngine::EngineError RewriteEngine::EngineError::incompatibleService(QString channel, QString service)
{
    EngineError error(Kind::incompatibleService);
    error.m_channel = std::move(channel);
    error.m_service = std::move(service);
    return error;
}

RewriteEngine::EngineError RewriteEngine::EngineError::emptyOutput()
{
    return EngineError(Kind::emptyOutput);
}

QString RewriteEngine::EngineError::description() const
{
    switch (m_kind) {
    case Kind::noInput:
        return m_message;
    case Kind::llm:
        return m_llm ? m_llm->userMessage() : QString();
    case Kind::incompatibleService:
        return TrPlatform::tr("「%1」不能用「%2」—— 它只会翻译，看不懂改写指令。到设置 → 任务分配里换一个大模型。")
            .arg(m_channel, m_service);
    case Kind::emptyOutput:
        return TrPlatform::tr("模型没有返回内容");
    }
    return {};
}

bool RewriteEngine::EngineError::retryable() const
{
    // The same service refuses the same task every time: only another
    // service helps, so a retry button would fail the same way.
    return m_kind != Kind::noInput && m_kind != Kind::incompatibleService;
}

// ---- RewriteEngine ----------------------------------------------------------

RewriteEngine::RewriteEngine(std::optional<Settings> initialSettings, GlossaryMatcher terms, QObject* parent)
    : QObject(parent)
    , settings(std::move(initialSettings))
    , glossary(std::move(terms))
    , m_promptBuilder(QStringLiteral("请改写下面这段文字，使其更清晰、更自然。"))
    , m_capture { std::chrono::milliseconds(400), 2000, std::chrono::milliseconds(60) }
    , m_replacer { std::chrono::milliseconds(400) }
{
}

RewriteEngine::~RewriteEngine()
{
    cancelInflight();
}

bool RewriteEngine::isConfigured() const
{
    return settings && settings->isUsable();
}

std::optional<RewriteEngine::Settings> RewriteEngine::settingsFor(std::optional<ServiceChannel> channel) const
{
    if (channel) {
        if (auto it = channelSettings.find(*channel); it != channelSettings.end()) {
            return it->second;
        }
    }
    return settings;
}

std::optional<ServiceChannel> RewriteEngine::channelFor(const RewriteTask& task, const Source& source)
{
    if (source.kind == Source::Kind::ocr) {
        return ServiceChannel::screenshot;
    }
    if (isRewrite(task)) {
        return ServiceChannel::rewrite;
    }
    if (isTranslate(task)) {
        return ServiceChannel::translate;
    }
    return std::nullopt;
}

QString RewriteEngine::serviceLabel(const ProviderConfig& provider)
{
    return provider.displayName + QStringLiteral(" · ") + provider.model;
}

namespace
{

using Engine = RewriteEngine;
using Stopped = std::function<bool()>;

// Listens to the selection changes of an application for as long as it lives.
class SelectionInterest
{
public:
    explicit SelectionInterest(std::optional<qint32> pid)
    {
        if (pid) {
            m_key = os::current().accessibility().addSelectionObserver(*pid, {});
        }
    }
    ~SelectionInterest()
    {
        if (m_key) {
            os::current().accessibility().removeSelectionObserver(m_key);
        }
    }
    SelectionInterest(const SelectionInterest&) = delete;
    SelectionInterest& operator=(const SelectionInterest&) = delete;

private:
    quint64 m_key = 0;
};

Engine::Failure cancelledRun()
{
    return Engine::Failure(Engine::Cancelled {});
}

// Why the service cannot take the task, when it cannot.
std::optional<Engine::EngineError> serviceProblem(
    const std::optional<Engine::Settings>& service, const RewriteTask& task, const Engine::Source& source)
{
    if (!service) {
        return Engine::EngineError::llm(LLMError::notConfigured());
    }
    const bool onDevice = service->provider.kind == ProviderKind::appleTranslation;
    if (!onDevice && service->apiKey.isEmpty()) {
        return Engine::EngineError::llm(LLMError::notConfigured());
    }
    if (onDevice && isRewrite(task) && source.kind != Engine::Source::Kind::ocr) {
        return Engine::EngineError::incompatibleService(
            displayName(ServiceChannel::rewrite), service->provider.displayName);
    }
    return std::nullopt;
}

struct Input {
    QString text;
    qint64 captureMs = 0;
    // The captured field, with the user's selection put back there.
    TextCapture::Field field;
};

// The text the run works on: the source's own, or what the input box holds.
QCoro::Task<std::expected<Input, Engine::Failure>> readInput(
    const Engine::Request& request, TextCapture capture, CancelToken token, const Stopped& stopped)
{
    const Engine::Source& source = request.source;
    switch (source.kind) {
    case Engine::Source::Kind::text:
    case Engine::Source::Kind::ocr: {
        const QString trimmed = unicode::trimmed(source.text);
        if (trimmed.isEmpty()) {
            co_return std::unexpected(Engine::Failure(Engine::EngineError::noInput(noTextMessage())));
        }
        // Selected text keeps the hard breaks of its layout; recognised text
        // has been joined by the recogniser already.
        co_return Input { source.kind == Engine::Source::Kind::text ? TextReflow::join(trimmed) : trimmed, 0, {} };
    }
    case Engine::Source::Kind::inputBox: {
        // Checked before any key is sent: the keys would run the application's
        // own commands and leave it changed.
        if (!request.profile.acceptsSyntheticCopy) {
            co_return std::unexpected(Engine::Failure(Engine::EngineError::noInput(TrPlatform::tr(
                "这个 app 把 Ctrl+A、Ctrl+C 当作自己的命令，输入框改写对它无效（没有向它发送任何按键）"))));
        }
        if (!request.profile.selectAllMeansInputText) {
            co_return std::unexpected(Engine::Failure(Engine::EngineError::noInput(
                TrPlatform::tr("这个 app 里 Ctrl+A 是「全选整屏」不是「选中输入框」，输入框改写对它无效"))));
        }
        auto captured = co_await capture.captureAll(token);
        if (stopped()) {
            co_return std::unexpected(cancelledRun());
        }
        if (!captured) {
            co_return std::unexpected(Engine::Failure(Engine::EngineError::noInput(captured.error().description())));
        }
        co_return Input { captured->text, captured->elapsedMs, captured->field };
    }
    }
    co_return std::unexpected(Engine::Failure(Engine::EngineError::noInput(noTextMessage())));
}

// Reads the model's answer to its end and returns it uncleaned; the cleaned
// answer so far goes to onDelta on the way, at most once per interval (and
// once more at the end for what came after the last one): cleaning looks at
// the whole answer, and doing it for every piece of a long answer would cost
// the square of its length. A cancelled run stops reading at once: the
// pending piece is cut short and the transfer aborted.
QCoro::Task<std::expected<QString, Engine::Failure>> readAnswer(CompletionStream& stream, OutputSanitizer::Mode mode,
    const std::function<void(const QString&)>& onDelta, Duration interval, CancelToken token, const Stopped& stopped)
{
    Clock& clock = os::current().clock();
    std::optional<TimePoint> lastDelta;
    bool pending = false;
    // False when the run stopped inside the callback.
    const auto deliver = [&](const QString& accumulated) {
        pending = false;
        const QString cleaned = OutputSanitizer::clean(accumulated, mode);
        if (cleaned.isEmpty()) {
            return true;
        }
        lastDelta = clock.now();
        onDelta(cleaned);
        return !stopped();
    };

    QPointer<CompletionStream> streamRef(&stream);
    CancelSubscription stopStream = token.onCancel([streamRef] {
        if (streamRef) {
            streamRef->cancel();
        }
    });

    QString accumulated;
    while (true) {
        std::optional<QString> piece = co_await stream.next();
        if (stopped()) {
            co_return std::unexpected(cancelledRun());
        }
        if (!piece) {
            break;
        }
        accumulated += *piece;
        if (onDelta) {
            pending = true;
            if (!lastDelta || clock.now() - *lastDelta >= interval) {
                if (!deliver(accumulated)) {
                    co_return std::unexpected(cancelledRun());
                }
            }
        }
    }
    stopStream.reset();
    if (pending && !stream.error() && !deliver(accumulated)) {
        co_return std::unexpected(cancelledRun());
    }
    if (stream.error()) {
        co_return std::unexpected(Engine::Failure(Engine::EngineError::llm(*stream.error())));
    }
    co_return accumulated;
}

} // namespace

QCoro::Task<RewriteEngine::RunResult> RewriteEngine::run(Request request, CancelToken token)
{
    // The engine may go away while this run waits; `self` says so after every
    // suspension, and nothing of the engine is touched once it is gone.
    QPointer<RewriteEngine> self(this);
    const Stopped stopped = [&] { return !self || token.isCancelled(); };
    const auto fail = [](EngineError error) -> RunResult { return std::unexpected(Failure(std::move(error))); };
    const auto cancelled = [] -> RunResult { return std::unexpected(cancelledRun()); };

    const RewriteTask& task = request.task;
    const Source& source = request.source;

    const std::optional<Settings> service
        = request.serviceOverride ? request.serviceOverride : settingsFor(channelFor(task, source));
    if (auto problem = serviceProblem(service, task, source)) {
        co_return fail(std::move(*problem));
    }

    // While a run types into an application, the application announces the
    // changes of its selection, those our keys make when it takes them late
    // (busy or stopped) among them: it learns that someone listens only when
    // it answers, so it is told before it is sent anything.
    const SelectionInterest interest(source.kind == Source::Kind::inputBox ? request.pid : std::nullopt);
    auto input = co_await readInput(request, m_capture, token, stopped);
    if (!input) {
        co_return std::unexpected(std::move(input.error()));
    }

    if (request.onCaptured) {
        request.onCaptured();
        if (stopped()) {
            co_return cancelled();
        }
    }

    if (request.allowsDictionary) {
        if (auto answer = dictionaryAnswer(task, source, input->text)) {
            co_return std::move(*answer);
        }
    }

    // Where the selection stands in its field as the run begins: its write
    // then tells a selection still in place from one taken away while the
    // answer was awaited.
    Replacer::Selection selection { source.text, std::nullopt };
    if (request.writeBack && source.kind == Source::Kind::text
        && request.profile.effectiveWriteStrategy() != WriteStrategy::copyOnly) {
        selection = co_await Replacer::lookAt(source.text, request.pid);
        if (stopped()) {
            co_return cancelled();
        }
    }

    const QList<GlossaryTerm> hits = glossary.hits(input->text);
    const Prompt prompt
        = m_promptBuilder.build(task, input->text, request.snapshot, hits, translationPreference, rewriteLanguage);

    Clock& clock = os::current().clock();
    const TimePoint start = clock.now();
    const std::unique_ptr<LLMProvider> provider = ProviderFactory::make(service->provider, service->apiKey);
    const CompletionRequest completionRequest(service->provider.model, prompt, service->maxTokens, task.temperature());
    const OutputSanitizer::Mode mode = cleaningMode(task);

    const std::unique_ptr<CompletionStream> stream = provider->complete(completionRequest);
    auto answer = co_await readAnswer(*stream, mode, request.onDelta, deltaInterval, token, stopped);
    if (!answer) {
        co_return std::unexpected(std::move(answer.error()));
    }

    const qint64 llmMs = elapsedMs(start, clock.now());
    const QString output = OutputSanitizer::clean(*answer, mode);
    if (output.isEmpty()) {
        co_return fail(EngineError::emptyOutput());
    }
    if (stopped()) {
        co_return cancelled();
    }

    Result result { input->text, output, std::nullopt, input->captureMs, llmMs, serviceLabel(service->provider), false,
        std::nullopt };
    if (source.kind == Source::Kind::ocr) {
        PasteboardGuard::writeTransient(output, os::current().generalPasteboard());
    } else if (request.writeBack) {
        // Once started, a write-back is carried through even when the run is
        // replaced meanwhile: half a paste would leave the user's pasteboard
        // borrowed.
        const Replacer replacer = m_replacer;
        // A captured field is replaced whole, and only while it still holds
        // what was captured. Cancelling the run ends a write's wait for an
        // application that does not answer what it was sent, in either road.
        // (Two statements: the compiler runs both awaits of a conditional.)
        if (source.kind == Source::Kind::inputBox) {
            result.replacement = co_await replacer.replaceField(
                input->text, output, request.profile, request.pid, token, input->field);
        } else {
            // The selection as it was read, before its lines were joined: it
            // is what the field holds.
            result.replacement = co_await replacer.replace(selection, output, request.profile, request.pid, token);
        }
    }
    co_return result;
}

void RewriteEngine::runExclusively(Request request, Completion completion)
{
    if (m_inflight) {
        m_inflight->cancel();
    }
    auto cancel = std::make_shared<CancelSource>();
    m_inflight = cancel;
    exclusiveJob(QPointer<RewriteEngine>(this), std::move(request), std::move(completion), std::move(cancel));
}

void RewriteEngine::cancelInflight()
{
    if (m_inflight) {
        m_inflight->cancel();
        m_inflight.reset();
    }
}

void RewriteEngine::warmUpConnections() const
{
    for (ServiceChannel channel : { ServiceChannel::translate, ServiceChannel::rewrite }) {
        const std::optional<Settings> service = settingsFor(channel);
        if (service && service->provider.kind != ProviderKind::appleTranslation && !service->apiKey.isEmpty()) {
            ConnectionWarmer::warmUp(service->provider.baseURL);
        }
    }
}

std::optional<RewriteEngine::Result> RewriteEngine::dictionaryResult(
    const RewriteTask& task, const Source& source) const
{
    if (source.kind != Source::Kind::text) {
        return std::nullopt;
    }
    const QString trimmed = unicode::trimmed(source.text);
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return dictionaryAnswer(task, source, TextReflow::join(trimmed));
}

std::optional<RewriteEngine::Result> RewriteEngine::dictionaryAnswer(
    const RewriteTask& task, const Source& source, const QString& input) const
{
    if (!isTranslate(task) || source.kind != Source::Kind::text || !dictionary) {
        return std::nullopt;
    }
    const TranslationLanguage target = translationPreference.target(TranslationLanguage::english);
    std::optional<DictionaryGate::Hit> hit = dictionary->tryLookup(input, target);
    if (!hit) {
        return std::nullopt;
    }
    return Result { input, hit->text, std::nullopt, 0, 0, DictionaryGate::Hit::service(), true, hit->display };
}

} // namespace qelt
