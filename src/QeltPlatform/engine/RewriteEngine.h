#pragma once

// Runs one model-backed task from its input to a cleaned result: picks the
// service for the task's channel, obtains the input (a selection, recognised
// screen text, or the whole focused input field, captured here), answers a
// single word from the dictionary when allowed, builds the prompt, streams the
// answer while reporting the cleaned text so far, cleans the final answer,
// copies the answer for recognised text and writes a rewrite back when asked.
//
// Bound to the main thread. Every wait is a suspension after which the run
// looks at its cancellation token and at whether the engine still exists: a
// cancelled run reports nothing, copies nothing and writes nothing back.

#include "QeltCore/context/ContextSnapshot.h"
#include "QeltCore/glossary/GlossaryMatcher.h"
#include "QeltCore/language/TranslationLanguage.h"
#include "QeltCore/language/TranslationPreference.h"
#include "QeltCore/overlay/OverlayDictEntry.h"
#include "QeltCore/prompt/PromptBuilder.h"
#include "QeltCore/prompt/RewriteTask.h"
#include "QeltCore/rules/AppProfile.h"
#include "QeltDict/DictionaryGate.h"
#include "QeltLLM/LLMError.h"
#include "QeltLLM/ProviderConfig.h"
#include "QeltLLM/ServiceChannel.h"
#include "QeltPlatform/desktop/Replacer.h"
#include "QeltPlatform/desktop/TextCapture.h"
#include "QeltCore/time/Cancellation.h"
#include "QeltCore/time/Clock.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>

namespace qelt
{

class RewriteEngine final : public QObject
{
public:
    // Everything one call of one service needs.
    struct Settings {
        ProviderConfig provider;
        QString apiKey; // empty when none is stored
        qint64 maxTokens = 1024;

        // An on-device service needs no key; every other one does.
        bool isUsable() const;
        bool operator==(const Settings&) const = default;
    };

    // Where a run's input comes from.
    struct Source {
        enum class Kind {
            text, // a selection's text handed in by the caller
            ocr, // text recognised from a screenshot or an image
            inputBox, // the whole focused input field, captured by the engine
        };
        Kind kind = Kind::text;
        QString text; // text and ocr only

        static Source fromText(QString text)
        {
            return { Kind::text, std::move(text) };
        }
        static Source ocr(QString text)
        {
            return { Kind::ocr, std::move(text) };
        }
        static Source inputBox()
        {
            return { Kind::inputBox, {} };
        }
        bool operator==(const Source&) const = default;
    };

    struct Result {
        QString input;
        QString output;
        std::optional<Replacer::Outcome> replacement; // present exactly when a write-back was attempted
        qint64 captureMs = 0;
        qint64 llmMs = 0;
        QString service;
        bool isDictionary = false;
        std::optional<OverlayDictEntry> dictionaryEntry;

        qint64 totalMs() const
        {
            return captureMs + llmMs;
        }
        bool operator==(const Result&) const = default;
    };

    class EngineError
    {
    public:
        enum class Kind {
            noInput, // message
            llm, // LLMError
            incompatibleService, // channel, service
            emptyOutput,
        };

        static EngineError noInput(QString message);
        static EngineError llm(LLMError error);
        static EngineError incompatibleService(QString channel, QString service);
        static EngineError emptyOutput();

        Kind kind() const
        {
            return m_kind;
        }
        const QString& message() const
        {
            return m_message;
        } // noInput
        const std::optional<LLMError>& llmError() const
        {
            return m_llm;
        }
        const QString& channel() const
        {
            return m_channel;
        } // incompatibleService
        const QString& service() const
        {
            return m_service;
        } // incompatibleService

        QString description() const;
        // A retry cannot help missing input, nor a service that cannot do the
        // task at all.
        bool retryable() const;

        bool operator==(const EngineError&) const = default;

    private:
        explicit EngineError(Kind kind)
            : m_kind(kind)
        {
        }
        Kind m_kind;
        QString m_message;
        std::optional<LLMError> m_llm;
        QString m_channel;
        QString m_service;
    };

    // A run that was cancelled: never shown to the user.
    struct Cancelled {
        bool operator==(const Cancelled&) const = default;
    };
    using Failure = std::variant<EngineError, Cancelled>;
    using RunResult = std::expected<Result, Failure>;

    // The arguments of one run.
    struct Request {
        RewriteTask task = RewriteTask::translate();
        Source source;
        std::optional<ContextSnapshot> snapshot;
        AppProfile profile = AppProfile::defaultProfile(QString());
        std::optional<qint32> pid; // the application to write back into
        bool writeBack = false; // not for ocr sources
        std::optional<Settings> serviceOverride;
        bool allowsDictionary = false;
        std::function<void()> onCaptured; // once the input is known
        // The whole cleaned answer so far, never empty; at most once per
        // deltaInterval, and with the whole answer last.
        std::function<void(const QString&)> onDelta;
    };
    using Completion = std::function<void(std::expected<Result, EngineError>)>;

    explicit RewriteEngine(std::optional<Settings> settings = std::nullopt,
        GlossaryMatcher glossary = GlossaryMatcher(), QObject* parent = nullptr);
    ~RewriteEngine() override;

    // Written by the coordinator whenever the user's configuration changes; a
    // run reads each when the step that needs it runs.
    std::optional<Settings> settings;
    std::map<ServiceChannel, Settings> channelSettings;
    GlossaryMatcher glossary;
    TranslationPreference translationPreference = TranslationPreference::defaultPreference();
    TranslationLanguage rewriteLanguage = TranslationLanguage::english;
    std::optional<DictionaryGate> dictionary;
    // The shortest time between two onDelta calls of a run (on the platform
    // clock); about a frame.
    Duration deltaInterval = std::chrono::milliseconds(16);

    bool isConfigured() const;
    // A channel's own service, else the default one; without a channel always
    // the default one.
    std::optional<Settings> settingsFor(std::optional<ServiceChannel> channel) const;

    // One run. The token cancels it; a cancelled run ends with Cancelled before
    // it touches the pasteboard or the application.
    QCoro::Task<RunResult> run(Request request, CancelToken token = {});

    // Cancels the previous exclusive job (without waiting for it) and starts a
    // new one; returns at once. `completion` is called on the main thread with
    // the result or the failure, never for a cancelled job.
    void runExclusively(Request request, Completion completion);
    void cancelInflight();
    // True while a job is recorded (running, finished or cancelled).
    bool hasInflight() const
    {
        return m_inflight != nullptr;
    }

    // Pre-opens the connections of the translate and rewrite services.
    void warmUpConnections() const;

    // The dictionary's answer for a translate task on a text source, at once
    // and without any model call.
    std::optional<Result> dictionaryResult(const RewriteTask& task, const Source& source) const;

    // The label of what answered: the service's name, " · ", its model.
    static QString serviceLabel(const ProviderConfig& provider);
    // The channel a run of this task on this source is routed through.
    static std::optional<ServiceChannel> channelFor(const RewriteTask& task, const Source& source);

private:
    std::optional<Result> dictionaryAnswer(const RewriteTask& task, const Source& source, const QString& input) const;

    const PromptBuilder m_promptBuilder;
    const TextCapture m_capture;
    const Replacer m_replacer;
    std::shared_ptr<CancelSource> m_inflight;
};

} // namespace qelt
