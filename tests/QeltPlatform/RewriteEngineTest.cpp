// The rewrite engine over a real HTTP provider: a small event-stream server on
// 127.0.0.1 plays the model, the scripted desktop plays the applications and
// the clock. One test at the end runs a whole rewrite into a real mousepad.

#include "QeltPlatform/engine/RewriteEngine.h"
#include "QeltPlatform/engine/SystemTranslator.h"

#include "QeltCore/UserDefaults.h"
#include "QeltCore/actions/RewriteProfileCatalog.h"
#include "QeltCore/text/OutputSanitizer.h"
#include "QeltDict/DictFile.h"
#include "QeltLLM/ConnectionWarmer.h"
#include "QeltLLM/LLMSession.h"
#include "QeltLLM/SystemTranslating.h"
#include "QeltPlatform/desktop/AX.h"
#include "QeltPlatform/os/Platform.h"

#include "QeltLLM/support/ChatEvents.h"
#include "QeltLLM/support/LoopbackServer.h"
#include "SimFixture.h"
#include "common/WaitUntil.h"
#include "X11DesktopTest.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

using namespace qelt;
using namespace std::chrono_literals;
using Engine = RewriteEngine;
using Kind = RewriteEngine::EngineError::Kind;

namespace
{

// The model: an OpenAI-compatible service on the shared loopback server. Chat
// answers are event streams written one event at a time, each after a real
// pause, so the engine sees the answer grow piece by piece.
const QByteArray chatPath = QByteArrayLiteral("/v1/chat/completions");
using test::chatStream;

QUrl baseURL(const test::LoopbackServer& server)
{
    return server.url(QStringLiteral("/v1"));
}

// Chat requests of any method: a warm-up must not be one either.
int chatRequests(const test::LoopbackServer& server)
{
    const QList<test::RecordedRequest> requests = server.requests();
    return int(std::count_if(requests.begin(), requests.end(),
        [](const test::RecordedRequest& r) { return r.target.split('?').first() == chatPath; }));
}

AppProfile profileFor(const QString& bundleId)
{
    AppProfile profile = AppProfile::defaultProfile(bundleId);
    profile.readStrategy = ReadStrategy::ax;
    profile.writeStrategy = WriteStrategy::axPreferred;
    return profile;
}

RewriteTask rewriteTask()
{
    return RewriteTask::rewrite(RewriteProfileCatalog::fallback());
}

RewriteTask customTask()
{
    return RewriteTask::custom(QStringLiteral("5C1D0F4E-2B0C-4E7A-9C53-2F1C3E4D5A6B"),
        PromptSpec { QStringLiteral("总结要点"), std::nullopt });
}

class RewriteEngineTest : public test::SimDesktopTest
{
protected:
    void SetUp() override
    {
        ConnectionWarmer::resetForTesting();
        desktop->setFrontmost(app);
        engine = std::make_unique<Engine>(service(QStringLiteral("Loopback"), QStringLiteral("sk-test")));
    }

    // Every transfer ends within its test, the warm-up's unanswered HEAD
    // included: when the program exits with a request still under way, Qt's
    // network thread stops before it has freed what served the request.
    void TearDown() override
    {
        EXPECT_TRUE(pumpUntil([] { return LLMSession::shared().findChildren<QNetworkReply*>().isEmpty(); }))
            << "a request of the session never ended";
    }

    Engine::Settings service(
        const QString& name, const QString& key, ProviderKind kind = ProviderKind::openAICompatible) const
    {
        return Engine::Settings {
            ProviderConfig { QStringLiteral("custom"), name, kind, baseURL(server), QStringLiteral("m1") }, key, 1024
        };
    }

    Engine::Request request(RewriteTask task, Engine::Source source) const
    {
        Engine::Request r;
        r.task = std::move(task);
        r.source = std::move(source);
        r.profile = profileFor(QStringLiteral("org.example.mail"));
        r.pid = app->info.pid;
        return r;
    }

    Engine::RunResult run(Engine::Request r)
    {
        auto task = engine->run(std::move(r));
        return finish(task);
    }

    // Runs virtual time and real events until the condition holds.
    bool pumpUntil(const std::function<bool()>& condition, int realLimitMs = 5000)
    {
        return test::waitUntil(clock(), condition, realLimitMs);
    }
    void settle(int realMs)
    {
        test::serveEventsFor(clock(), realMs);
    }

    static const Engine::EngineError* errorOf(const Engine::RunResult& result)
    {
        return result ? nullptr : std::get_if<Engine::EngineError>(&result.error());
    }

    test::LoopbackServer server;
    os::sim::SimAppPtr app = desktop->addApp(QStringLiteral("org.example.mail"), QStringLiteral("Mail"), 500);
    std::shared_ptr<os::sim::SimTextField> field = desktop->focusTextField(app, QStringLiteral("我明天不能来"));
    std::unique_ptr<Engine> engine;
};

// ---- failures before any model call -------------------------------------------------------

TEST_F(RewriteEngineTest, FailuresComeInTheOrderOfTheChecksAndNeverReachTheModel)
{
    struct Case {
        const char* name;
        std::function<void(Engine&)> arrange;
        RewriteTask task;
        Engine::Source source;
        std::optional<AppProfile> profile;
        Engine::EngineError expected;
    };
    const auto onDevice = service(QStringLiteral("系统翻译"), QString(), ProviderKind::appleTranslation);
    AppProfile wholeScreen = profileFor(QStringLiteral("org.example.mail"));
    wholeScreen.selectAllMeansInputText = false;
    const auto notConfigured = Engine::EngineError::llm(LLMError::notConfigured());
    const auto noText = Engine::EngineError::noInput(QStringLiteral("没有可处理的文本"));

    const Case cases[] = {
        { "no service at all outranks empty input", [](Engine& e) { e.settings.reset(); }, RewriteTask::translate(),
            Engine::Source::fromText(QStringLiteral(" \n\t ")), std::nullopt, notConfigured },
        { "a service without a key", [&](Engine& e) { e.settings = service(QStringLiteral("A"), QString()); },
            RewriteTask::translate(), Engine::Source::fromText(QStringLiteral("hello")), std::nullopt, notConfigured },
        { "a custom task ignores the channels",
            [&](Engine& e) {
                e.settings.reset();
                e.channelSettings[ServiceChannel::rewrite] = service(QStringLiteral("R"), QStringLiteral("k"));
                e.channelSettings[ServiceChannel::translate] = service(QStringLiteral("T"), QStringLiteral("k"));
            },
            customTask(), Engine::Source::fromText(QStringLiteral("hello")), std::nullopt, notConfigured },
        { "on-device service cannot rewrite", [&](Engine& e) { e.channelSettings[ServiceChannel::rewrite] = onDevice; },
            rewriteTask(), Engine::Source::fromText(QStringLiteral("我明天不能来")), std::nullopt,
            Engine::EngineError::incompatibleService(QStringLiteral("改写"), QStringLiteral("系统翻译")) },
        { "on-device check comes before the input", [&](Engine& e) { e.settings = onDevice; }, rewriteTask(),
            Engine::Source::inputBox(), wholeScreen,
            Engine::EngineError::incompatibleService(QStringLiteral("改写"), QStringLiteral("系统翻译")) },
        { "blank selection", [](Engine&) {}, RewriteTask::translate(),
            Engine::Source::fromText(QStringLiteral("  \n ")), std::nullopt, noText },
        { "blank recognised text", [](Engine&) {}, RewriteTask::translate(), Engine::Source::ocr(QStringLiteral("\n")),
            std::nullopt, noText },
        { "select-all means the whole screen", [](Engine&) {}, rewriteTask(), Engine::Source::inputBox(), wholeScreen,
            Engine::EngineError::noInput(
                QStringLiteral("这个 app 里 Ctrl+A 是「全选整屏」不是「选中输入框」，输入框改写对它无效")) },
        { "an application whose Ctrl+A and Ctrl+C are its own commands", [](Engine&) {}, rewriteTask(),
            Engine::Source::inputBox(), AppProfile::defaultProfile(QStringLiteral("emacs")),
            Engine::EngineError::noInput(QStringLiteral(
                "这个 app 把 Ctrl+A、Ctrl+C 当作自己的命令，输入框改写对它无效（没有向它发送任何按键）")) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine = std::make_unique<Engine>(service(QStringLiteral("Loopback"), QStringLiteral("sk-test")));
        c.arrange(*engine);
        auto r = request(c.task, c.source);
        if (c.profile) {
            r.profile = *c.profile;
        }
        bool captured = false;
        r.onCaptured = [&] { captured = true; };
        const auto result = run(r);
        const auto* error = errorOf(result);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(*error, c.expected) << error->description().toStdString();
        EXPECT_FALSE(captured);
    }
    EXPECT_EQ(chatRequests(server), 0);
    EXPECT_TRUE(desktop->simKeys().posted.isEmpty()) << "no keystroke may reach the application";
    EXPECT_EQ(desktop->pasteboard().writeCount, 0);
}

TEST_F(RewriteEngineTest, ErrorsSayWhatWentWrongAndWhetherARetryHelps)
{
    struct Case {
        Engine::EngineError error;
        QString description;
        bool retryable;
    };
    const Case cases[] = {
        { Engine::EngineError::noInput(QStringLiteral("输入框是空的")), QStringLiteral("输入框是空的"), false },
        { Engine::EngineError::llm(LLMError::notConfigured()), LLMError::notConfigured().userMessage(), true },
        { Engine::EngineError::llm(LLMError::server(500)), LLMError::server(500).userMessage(), true },
        // The same service refuses the same task on every retry.
        { Engine::EngineError::incompatibleService(QStringLiteral("改写"), QStringLiteral("系统翻译")),
            QStringLiteral(
                "「改写」不能用「系统翻译」—— 它只会翻译，看不懂改写指令。到设置 → 任务分配里换一个大模型。"),
            false },
        { Engine::EngineError::emptyOutput(), QStringLiteral("模型没有返回内容"), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description.toStdString());
        EXPECT_EQ(c.error.description(), c.description);
        EXPECT_EQ(c.error.retryable(), c.retryable);
    }
    EXPECT_EQ(LLMError::notConfigured().userMessage(), QStringLiteral("还没填 API Key"));
}

TEST_F(RewriteEngineTest, ServiceChoicePerChannel)
{
    const auto fallback = service(QStringLiteral("Default"), QStringLiteral("k"));
    const auto rewriter = service(QStringLiteral("Rewriter"), QStringLiteral("k"));
    const auto shots = service(QStringLiteral("Shots"), QStringLiteral("k"));
    engine->settings = fallback;
    engine->channelSettings = { { ServiceChannel::rewrite, rewriter }, { ServiceChannel::screenshot, shots } };

    EXPECT_EQ(engine->settingsFor(std::nullopt), fallback);
    EXPECT_EQ(engine->settingsFor(ServiceChannel::rewrite), rewriter);
    EXPECT_EQ(engine->settingsFor(ServiceChannel::translate), fallback);

    struct Case {
        RewriteTask task;
        Engine::Source source;
        std::optional<ServiceChannel> channel;
    };
    const Case cases[] = {
        { rewriteTask(), Engine::Source::fromText(QStringLiteral("x")), ServiceChannel::rewrite },
        { RewriteTask::translate(), Engine::Source::inputBox(), ServiceChannel::translate },
        { customTask(), Engine::Source::fromText(QStringLiteral("x")), std::nullopt },
        { rewriteTask(), Engine::Source::ocr(QStringLiteral("x")), ServiceChannel::screenshot },
        { customTask(), Engine::Source::ocr(QStringLiteral("x")), ServiceChannel::screenshot },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Engine::channelFor(c.task, c.source), c.channel);
    }

    // The label of what answered, taken from the service actually used.
    server.route("POST", chatPath, chatStream({ QStringLiteral("ok") }));
    auto r = request(rewriteTask(), Engine::Source::fromText(QStringLiteral("草稿")));
    auto result = run(r);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->service, QStringLiteral("Rewriter · m1"));
    r.serviceOverride = service(QStringLiteral("Other"), QStringLiteral("k2"));
    result = run(r);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->service, QStringLiteral("Other · m1"));
}

// ---- streaming and cleaning -------------------------------------------------------------

TEST_F(RewriteEngineTest, EveryPieceDeliversTheWholeCleanedAnswerSoFar)
{
    struct Case {
        const char* name;
        RewriteTask task;
        QStringList pieces;
        QString output;
        double temperature;
    };
    const Case cases[] = {
        { "rewrite strips the quotes around the whole answer", rewriteTask(),
            { QStringLiteral("\""), QStringLiteral("I can't"), QStringLiteral(" make it"),
                QStringLiteral(" tomorrow.\"") },
            QStringLiteral("I can't make it tomorrow."), 0.6 },
        { "translation strips a code block", RewriteTask::translate(),
            { QStringLiteral("```\n"), QStringLiteral("你好"), QStringLiteral("，世界"), QStringLiteral("\n```") },
            QStringLiteral("你好，世界"), 0.2 },
        { "a custom answer is only trimmed", customTask(),
            { QStringLiteral("  \""), QStringLiteral("要点"), QStringLiteral("\"\n\n") }, QStringLiteral("\"要点\""),
            0.4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        server.route("POST", chatPath, chatStream(c.pieces, 5));
        QStringList deltas;
        // Every piece, however close it follows the one before.
        engine->deltaInterval = Duration::zero();
        auto r = request(c.task, Engine::Source::fromText(QStringLiteral("Hello\nworld")));
        r.onDelta = [&](const QString& text) { deltas.append(text); };
        const auto result = run(r);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->output, c.output);
        EXPECT_FALSE(result->replacement.has_value());
        EXPECT_FALSE(result->isDictionary);

        // Each delta is the cleaned whole of the pieces so far; empty ones are skipped.
        const auto mode = c.task.isCustom() ? OutputSanitizer::Mode::raw : OutputSanitizer::Mode::rewrite;
        QStringList expected;
        QString soFar;
        for (const QString& piece : c.pieces) {
            soFar += piece;
            if (const QString cleaned = OutputSanitizer::clean(soFar, mode); !cleaned.isEmpty()) {
                expected.append(cleaned);
            }
        }
        EXPECT_EQ(deltas, expected);
        ASSERT_FALSE(deltas.isEmpty());
        EXPECT_EQ(deltas.last(), c.output);
        for (const QString& delta : deltas) {
            EXPECT_FALSE(delta.isEmpty());
        }

        ASSERT_EQ(server.requests().size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(server.requests().first().body).object();
        EXPECT_EQ(body.value(QStringLiteral("model")).toString(), QStringLiteral("m1"));
        EXPECT_DOUBLE_EQ(body.value(QStringLiteral("temperature")).toDouble(), c.temperature);
        EXPECT_EQ(body.value(QStringLiteral("max_tokens")).toInt(), 1024);
        // The selection's hard line break is joined before it is sent.
        EXPECT_TRUE(QJsonDocument(body).toJson().contains("Hello world"));
    }
    EXPECT_EQ(desktop->pasteboard().writeCount, 0);
}

TEST_F(RewriteEngineTest, ALongAnswerIsCleanedOncePerIntervalNotOncePerPiece)
{
    // Two thousand pieces within one interval of the clock: the cleaned
    // answer goes out for the first piece and, whole, once at the end;
    // cleaning it after every piece would cost the square of its length.
    QStringList pieces;
    for (int i = 0; i < 2000; ++i) {
        pieces.append(QStringLiteral("piece %1, ").arg(i));
    }
    server.route("POST", chatPath, chatStream(pieces, 0));
    QStringList deltas;
    auto r = request(RewriteTask::translate(), Engine::Source::fromText(QStringLiteral("Hello")));
    r.onDelta = [&](const QString& text) { deltas.append(text); };
    const auto result = run(r);
    ASSERT_TRUE(result);
    ASSERT_EQ(deltas.size(), 2);
    EXPECT_EQ(deltas.first(), QStringLiteral("piece 0,"));
    EXPECT_EQ(deltas.last(), result->output);
    EXPECT_TRUE(result->output.endsWith(QStringLiteral("piece 1999,")));
}

TEST_F(RewriteEngineTest, AnAnswerThatCleansToNothingFailsAndTouchesNothing)
{
    const QList<QStringList> answers { { QStringLiteral("  "), QStringLiteral("\n\n") }, { QStringLiteral("\"\"") },
        {} };
    for (const QStringList& pieces : answers) {
        SCOPED_TRACE(pieces.join(QLatin1Char('|')).toStdString());
        server.route("POST", chatPath, chatStream(pieces));
        QStringList deltas;
        field->select(0, field->text.size());
        auto r = request(rewriteTask(), Engine::Source::fromText(field->text));
        r.writeBack = true;
        r.onDelta = [&](const QString& text) { deltas.append(text); };
        const auto result = run(r);
        const auto* error = errorOf(result);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->kind(), Kind::emptyOutput) << error->description().toStdString();
        EXPECT_TRUE(deltas.isEmpty());
        EXPECT_EQ(field->text, QStringLiteral("我明天不能来"));
    }
    EXPECT_EQ(desktop->pasteboard().writeCount, 0);
}

// A stream that fails after some pieces leaves a partial answer behind: it is
// reported as the failure it is and never reaches the user's document.
TEST_F(RewriteEngineTest, AStreamThatFailsHalfwayWritesNothingBack)
{
    test::ScriptedReply cutOff = chatStream({ QStringLiteral("I can't"), QStringLiteral(" come") });
    cutOff.pieces.removeLast(); // no [DONE]
    test::ScriptedReply failing = chatStream({ QStringLiteral("I can't"), QStringLiteral(" come") });
    failing.pieces.insert(failing.pieces.size() - 1,
        { QByteArrayLiteral("data: {\"error\":{\"message\":\"model crashed\",\"code\":500}}\n\n"), 0 });
    const struct {
        const char* name;
        test::ScriptedReply reply;
        LLMError expected;
    } cases[] = {
        { "cut off", cutOff, LLMError::network(QStringLiteral("连接在回复结束前断开了")) },
        { "error mid-stream", failing, LLMError::server(500, QStringLiteral("model crashed")) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("POST", chatPath, c.reply);
        field->select(0, field->text.size());
        auto r = request(rewriteTask(), Engine::Source::fromText(field->text));
        r.writeBack = true;
        const auto result = run(r);
        const auto* error = errorOf(result);
        ASSERT_NE(error, nullptr);
        ASSERT_EQ(error->kind(), Kind::llm);
        EXPECT_EQ(*error->llmError(), c.expected) << error->description().toStdString();
        EXPECT_EQ(field->text, QStringLiteral("我明天不能来"));
    }
    EXPECT_EQ(desktop->pasteboard().writeCount, 0);
}

TEST_F(RewriteEngineTest, AModelFailureIsReportedWithItsOwnMessage)
{
    server.route("POST", chatPath, test::ScriptedReply::json(401, R"({"error":{"message":"bad key"}})"));
    const auto result = run(request(RewriteTask::translate(), Engine::Source::fromText(QStringLiteral("hello there"))));
    const auto* error = errorOf(result);
    ASSERT_NE(error, nullptr);
    ASSERT_EQ(error->kind(), Kind::llm);
    EXPECT_EQ(error->llmError()->kind(), LLMError::Kind::unauthorized);
    EXPECT_EQ(error->description(), error->llmError()->userMessage());
    EXPECT_TRUE(error->retryable());
}

TEST_F(RewriteEngineTest, ModelTimeIsWholeMillisecondsOfTheMonotonicClock)
{
    server.route("POST", chatPath, chatStream({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }));
    auto r = request(RewriteTask::translate(), Engine::Source::fromText(QStringLiteral("hello")));
    // Every piece takes 100.6 ms of virtual time: 301.8 ms in all.
    r.onDelta = [&](const QString&) { clock().advance(100600us); };
    const auto result = run(r);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->llmMs, 301);
    EXPECT_EQ(result->captureMs, 0);
    EXPECT_EQ(result->totalMs(), 301);
}

// ---- delivery -------------------------------------------------------------------------------

TEST_F(RewriteEngineTest, RecognisedTextIsCopiedAsTransientTextAndNeverWrittenBack)
{
    server.route("POST", chatPath, chatStream({ QStringLiteral("Hello"), QStringLiteral(" world") }));
    desktop->pasteboard().externalWrite({ item({ { QStringLiteral("text/plain"), QByteArrayLiteral("user") } }) });
    auto r = request(RewriteTask::translate(), Engine::Source::ocr(QStringLiteral("  你好\n世界  ")));
    r.writeBack = true;
    const auto result = run(r);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->input, QStringLiteral("你好\n世界")) << "recognised text is trimmed, not rejoined";
    EXPECT_FALSE(result->replacement.has_value());
    EXPECT_EQ(desktop->pasteboard().plainText(), QStringLiteral("Hello world"));
    EXPECT_TRUE(desktop->pasteboard().dataForType(QStringLiteral("org.nspasteboard.TransientType")).has_value());
    EXPECT_EQ(field->text, QStringLiteral("我明天不能来"));
}

TEST_F(RewriteEngineTest, OnDeviceServiceTranslatesAScreenshotWithoutAKey)
{
    UserDefaults defaults;
    SystemTranslator translator(defaults);
    SystemTranslationBridge::setTranslator(&translator);
    desktop->translator().statuses[QStringLiteral("zh-Hans>en")] = { os::LanguageAvailabilityStatus::installed };
    engine->channelSettings[ServiceChannel::screenshot]
        = service(QStringLiteral("系统翻译"), QString(), ProviderKind::appleTranslation);

    auto r = request(rewriteTask(), Engine::Source::ocr(QStringLiteral("你好世界")));
    const auto result = run(r);
    SystemTranslationBridge::setTranslator(nullptr);
    ASSERT_TRUE(result) << errorOf(result)->description().toStdString();
    EXPECT_EQ(result->output, QStringLiteral("[en] 你好世界"));
    EXPECT_EQ(desktop->pasteboard().plainText(), QStringLiteral("[en] 你好世界"));
    EXPECT_EQ(chatRequests(server), 0);
}

TEST_F(RewriteEngineTest, InputFieldIsCapturedRewrittenAndWrittenBack)
{
    desktop->pasteboard().externalWrite({ item({ { QStringLiteral("text/plain"), QByteArrayLiteral("user's") } }) });
    server.route("POST", chatPath, chatStream({ QStringLiteral("I can't"), QStringLiteral(" come tomorrow.") }, 5));
    QStringList events;
    auto r = request(rewriteTask(), Engine::Source::inputBox());
    r.writeBack = true;
    r.onCaptured = [&] { events.append(QStringLiteral("captured")); };
    r.onDelta = [&](const QString& text) { events.append(text); };
    const auto result = run(r);
    ASSERT_TRUE(result) << errorOf(result)->description().toStdString();
    EXPECT_EQ(result->input, QStringLiteral("我明天不能来"));
    EXPECT_EQ(result->output, QStringLiteral("I can't come tomorrow."));
    EXPECT_EQ(events,
        (QStringList {
            QStringLiteral("captured"), QStringLiteral("I can't"), QStringLiteral("I can't come tomorrow.") }));
    EXPECT_GT(result->captureMs, 0) << "the capture waits on the virtual clock";
    ASSERT_TRUE(result->replacement.has_value());
    EXPECT_EQ(result->replacement->path, Replacer::Path::ax);
    EXPECT_EQ(field->text, QStringLiteral("I can't come tomorrow."));
    EXPECT_EQ(desktop->pasteboard().plainText(), QStringLiteral("user's"));
}

TEST_F(RewriteEngineTest, WriteBackOnlyWhenAskedAndNeverIntoAnotherApplication)
{
    server.route("POST", chatPath, chatStream({ QStringLiteral("Better text.") }));
    field->select(0, field->text.size());

    auto r = request(rewriteTask(), Engine::Source::fromText(field->text));
    auto result = run(r);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->replacement.has_value());
    EXPECT_EQ(field->text, QStringLiteral("我明天不能来"));

    // The user moved to another application while the answer streamed.
    auto other = desktop->addApp(QStringLiteral("org.example.chat"), QStringLiteral("Chat"), 600);
    auto otherField = desktop->focusTextField(other, QStringLiteral("someone else's message"));
    r.writeBack = true;
    r.onDelta = [&](const QString&) { desktop->setFrontmost(other); };
    result = run(r);
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->replacement.has_value());
    EXPECT_EQ(result->replacement->path, Replacer::Path::copyOnly);
    EXPECT_EQ(result->replacement->message, Replacer::copyMessage());
    EXPECT_EQ(otherField->text, QStringLiteral("someone else's message"));
    EXPECT_EQ(field->text, QStringLiteral("我明天不能来"));
    EXPECT_EQ(desktop->pasteboard().plainText(), QStringLiteral("Better text."));
    EXPECT_TRUE(desktop->simKeys().posted.isEmpty());
}

// ---- dictionary -------------------------------------------------------------------------------

TEST_F(RewriteEngineTest, DictionaryAnswersASingleWordOnlyWhenAllowed)
{
    auto file = DictFile::open(QStringLiteral(QELT_SOURCE_DIR "/tests/QeltDict/data/fixture-defs.bin"), 4096);
    ASSERT_TRUE(file.has_value());
    engine->dictionary = DictionaryGate(*file);
    server.route("POST", chatPath, chatStream({ QStringLiteral("苹果") }));

    const auto known = Engine::Source::fromText(QStringLiteral("  apple \n"));
    const auto hit = engine->dictionaryResult(RewriteTask::translate(), known);
    ASSERT_TRUE(hit.has_value());
    EXPECT_TRUE(hit->isDictionary);
    EXPECT_EQ(hit->input, QStringLiteral("apple"));
    EXPECT_EQ(hit->service, DictionaryGate::Hit::service());
    EXPECT_EQ(hit->llmMs, 0);
    EXPECT_EQ(hit->captureMs, 0);
    EXPECT_TRUE(hit->dictionaryEntry.has_value());
    EXPECT_FALSE(hit->output.isEmpty());

    EXPECT_FALSE(engine->dictionaryResult(rewriteTask(), known));
    EXPECT_FALSE(engine->dictionaryResult(RewriteTask::translate(), Engine::Source::ocr(QStringLiteral("apple"))));
    EXPECT_FALSE(engine->dictionaryResult(RewriteTask::translate(), Engine::Source::fromText(QStringLiteral(" "))));

    bool streamed = false;
    auto r = request(RewriteTask::translate(), known);
    r.onDelta = [&](const QString&) { streamed = true; };
    r.allowsDictionary = true;
    auto result = run(r);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, *hit);
    EXPECT_FALSE(streamed);
    EXPECT_EQ(chatRequests(server), 0);
    EXPECT_EQ(desktop->pasteboard().writeCount, 0);

    r.allowsDictionary = false;
    result = run(r);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->isDictionary);
    EXPECT_EQ(result->output, QStringLiteral("苹果"));
    EXPECT_EQ(chatRequests(server), 1);

    engine->dictionary.reset();
    EXPECT_FALSE(engine->dictionaryResult(RewriteTask::translate(), known));
}

// ---- exclusive jobs and cancellation -------------------------------------------------------

TEST_F(RewriteEngineTest, ANewExclusiveJobCancelsTheOldOneWhichReportsNothing)
{
    // The first answer streams slowly; the second job starts while it does.
    server.route("POST", chatPath,
        chatStream({ QStringLiteral("first"), QStringLiteral(" answer"), QStringLiteral(" late") }, 150));
    QStringList firstDeltas;
    int firstCompletions = 0;
    std::optional<std::expected<Engine::Result, Engine::EngineError>> second;

    field->select(0, field->text.size());
    auto first = request(rewriteTask(), Engine::Source::fromText(field->text));
    first.writeBack = true;
    first.onDelta = [&](const QString& text) { firstDeltas.append(text); };
    engine->runExclusively(first, [&](auto) { ++firstCompletions; });
    EXPECT_TRUE(engine->hasInflight());
    ASSERT_TRUE(pumpUntil([&] { return !firstDeltas.isEmpty(); }));

    // The first request is being answered; the next one gets the second answer.
    server.route("POST", chatPath, chatStream({ QStringLiteral("second answer") }));
    engine->runExclusively(request(RewriteTask::translate(), Engine::Source::fromText(QStringLiteral("again"))),
        [&](auto outcome) { second = std::move(outcome); });
    ASSERT_TRUE(pumpUntil([&] { return second.has_value(); }));
    settle(600);

    ASSERT_TRUE(second->has_value());
    EXPECT_EQ((*second)->output, QStringLiteral("second answer"));
    EXPECT_EQ(firstCompletions, 0);
    EXPECT_EQ(firstDeltas, QStringList { QStringLiteral("first") }) << "a cancelled job stops reporting at once";
    EXPECT_EQ(field->text, QStringLiteral("我明天不能来")) << "a cancelled job writes nothing back";
    EXPECT_EQ(desktop->pasteboard().writeCount, 0);

    // A finished job stays recorded until it is cancelled, which only forgets it.
    EXPECT_TRUE(engine->hasInflight());
    engine->cancelInflight();
    EXPECT_FALSE(engine->hasInflight());
    engine->cancelInflight();
    EXPECT_FALSE(engine->hasInflight());
}

TEST_F(RewriteEngineTest, ExclusiveJobReportsFailuresAfterItReturned)
{
    engine->settings.reset();
    std::optional<std::expected<Engine::Result, Engine::EngineError>> outcome;
    engine->runExclusively(request(RewriteTask::translate(), Engine::Source::fromText(QStringLiteral("x"))),
        [&](auto o) { outcome = std::move(o); });
    EXPECT_FALSE(outcome.has_value()) << "the completion runs after runExclusively returned";
    ASSERT_TRUE(pumpUntil([&] { return outcome.has_value(); }));
    ASSERT_FALSE(outcome->has_value());
    EXPECT_EQ(outcome->error(), Engine::EngineError::llm(LLMError::notConfigured()));
}

TEST_F(RewriteEngineTest, CancellingDuringTheCaptureEndsQuietlyAndRestoresThePasteboard)
{
    desktop->pasteboard().externalWrite({ item({ { QStringLiteral("text/plain"), QByteArrayLiteral("user's") } }) });
    field->reactsToKeys = false; // the copy never lands: the capture waits its whole time-out
    bool called = false;
    auto r = request(rewriteTask(), Engine::Source::inputBox());
    r.writeBack = true;
    r.onCaptured = [&] { called = true; };
    engine->runExclusively(r, [&](auto) { called = true; });
    ASSERT_TRUE(pumpUntil([&] { return !desktop->simKeys().posted.isEmpty(); }));
    engine->cancelInflight();
    settle(200);
    clock().advance(2s);
    settle(50);
    EXPECT_FALSE(called);
    EXPECT_EQ(chatRequests(server), 0);
    EXPECT_EQ(desktop->pasteboard().plainText(), QStringLiteral("user's"));
}

// A rewrite of a selection whose write through accessibility the application
// has not answered waits for it. The user stopping the run meanwhile (closing
// the panel, a key or a click elsewhere) ends that wait at once: nothing more
// is sent, the run still tells its note (the result is on the clipboard, the
// rewrite may still appear), and the write lands once when the application
// answers.
TEST_F(RewriteEngineTest, AStopWhileASelectionsWriteWaitsForItsApplicationIsToldAndSendsNothingMore)
{
    const QString answer = QStringLiteral("I can't come tomorrow.");
    auto silent
        = std::make_shared<os::sim::SimTextField>(*desktop, 500, QStringLiteral("第一行\n我明天不能来\n第三行"));
    // Falls silent for 45 s as the write reaches it, and takes it then.
    silent->silentAtTheWriteFor = 45s;
    silent->select(4, 6);
    app->focused = silent;
    desktop->pasteboard().externalWrite({ item({ { QStringLiteral("text/plain"), QByteArrayLiteral("user's") } }) });
    server.route("POST", chatPath, chatStream({ answer }));
    std::optional<std::expected<Engine::Result, Engine::EngineError>> outcome;
    auto r = request(rewriteTask(), Engine::Source::fromText(QStringLiteral("我明天不能来")));
    r.writeBack = true;
    engine->runExclusively(r, [&](auto o) { outcome = std::move(o); });
    ASSERT_TRUE(pumpUntil([&] { return silent->silentUntil.has_value(); }));
    const TimePoint stopped = clock().now();
    engine->cancelInflight();

    ASSERT_TRUE(pumpUntil([&] { return outcome.has_value(); })) << "the stopped run told nothing";
    ASSERT_TRUE(outcome->has_value());
    ASSERT_TRUE((*outcome)->replacement.has_value());
    EXPECT_EQ((*outcome)->replacement->path, Replacer::Path::unchecked);
    EXPECT_EQ((*outcome)->replacement->message, Replacer::stoppedMessage());
    EXPECT_LT(clock().now() - stopped, 1s) << "the wait went on after the stop";
    EXPECT_EQ(silent->text, QStringLiteral("第一行\n我明天不能来\n第三行"));
    EXPECT_EQ(desktop->pasteboard().plainText(), answer);
    clock().advance(10min);
    settle(50);
    EXPECT_EQ(silent->text, QStringLiteral("第一行\n") + answer + QStringLiteral("\n第三行"));
    EXPECT_TRUE(desktop->simKeys().posted.isEmpty());
    EXPECT_EQ(silent->setLog.count(AXAttribute::selectedText), 1);
    EXPECT_EQ(desktop->pasteboard().plainText(), answer);
}

TEST_F(RewriteEngineTest, AnEngineThatGoesAwayMidStreamEndsItsRunQuietly)
{
    server.route("POST", chatPath, chatStream({ QStringLiteral("one"), QStringLiteral(" two") }, 100));
    auto r = request(RewriteTask::translate(), Engine::Source::fromText(QStringLiteral("hello")));
    int deltas = 0;
    r.onDelta = [&](const QString&) { ++deltas; };
    auto task = engine->run(r);
    ASSERT_TRUE(pumpUntil([&] { return deltas == 1; }));
    engine.reset();
    const auto result = finish(task);
    ASSERT_FALSE(result);
    EXPECT_TRUE(std::holds_alternative<Engine::Cancelled>(result.error()));
    EXPECT_EQ(deltas, 1);
}

// ---- warm-up ---------------------------------------------------------------------------------

TEST_F(RewriteEngineTest, WarmUpOpensOnlyConnectionsOfKeyedRemoteServices)
{
    engine->settings = service(QStringLiteral("No key"), QString());
    engine->channelSettings[ServiceChannel::translate]
        = service(QStringLiteral("系统翻译"), QString(), ProviderKind::appleTranslation);
    engine->warmUpConnections();
    settle(300);
    EXPECT_TRUE(server.requests().isEmpty());

    engine->channelSettings[ServiceChannel::rewrite] = service(QStringLiteral("Keyed"), QStringLiteral("k"));
    engine->warmUpConnections();
    ASSERT_TRUE(pumpUntil([&] { return !server.requests().isEmpty(); }));
    EXPECT_EQ(server.requests().first().method, QByteArray("HEAD"));
    EXPECT_EQ(chatRequests(server), 0);
}

TEST_F(RewriteEngineTest, ConfiguredNeedsAUsableDefaultService)
{
    EXPECT_TRUE(engine->isConfigured());
    engine->settings = service(QStringLiteral("A"), QString());
    EXPECT_FALSE(engine->isConfigured());
    engine->settings = service(QStringLiteral("系统翻译"), QString(), ProviderKind::appleTranslation);
    EXPECT_TRUE(engine->isConfigured());
    engine->settings.reset();
    engine->channelSettings[ServiceChannel::rewrite] = service(QStringLiteral("B"), QStringLiteral("k"));
    EXPECT_FALSE(engine->isConfigured());
    EXPECT_EQ(Engine::serviceLabel(ProviderConfig {
                  QString(), QStringLiteral("A"), ProviderKind::anthropic, QUrl(), QStringLiteral("m") }),
        QStringLiteral("A · m"));
}

} // namespace

// ---- end to end: a real rewrite into mousepad --------------------------------------------------

namespace qelt::test::x11
{

class X11DesktopEngine : public DesktopFixture
{
};

TEST_F(X11DesktopEngine, RewritesTheFocusedMousepadFieldInPlace)
{
    test::LoopbackServer server;
    server.route("POST", chatPath,
        chatStream(
            { QStringLiteral("\"Could you"), QStringLiteral(" review the"), QStringLiteral(" draft today?\"") }, 30));
    auto mousepad = startMousepad(QStringLiteral("你今天能看一下草稿吗"));
    const qint32 pid = qint32(mousepad->pid());

    RewriteEngine engine(
        RewriteEngine::Settings { ProviderConfig { QStringLiteral("custom"), QStringLiteral("Loopback"),
                                      ProviderKind::openAICompatible, baseURL(server), QStringLiteral("m1") },
            QStringLiteral("sk-test"), 1024 });
    RewriteEngine::Request request;
    request.task = RewriteTask::rewrite(RewriteProfileCatalog::fallback());
    request.source = RewriteEngine::Source::inputBox();
    request.profile = AppProfile::defaultProfile(QStringLiteral("org.xfce.mousepad"));
    request.pid = pid;
    request.writeBack = true;
    request.allowsDictionary = true;
    QStringList deltas;
    request.onDelta = [&](const QString& text) { deltas.append(text); };
    // While the answer comes the field is not left selected: a key the user
    // types then must not replace it whole.
    const auto caretBefore = AX::selectedRange(AX::focusedElement());
    std::optional<os::TextRange> afterCapture;
    request.onCaptured = [&] { afterCapture = AX::selectedRange(AX::focusedElement()); };

    std::optional<std::expected<RewriteEngine::Result, RewriteEngine::EngineError>> outcome;
    engine.runExclusively(request, [&](auto o) { outcome = std::move(o); });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 20000));
    ASSERT_TRUE(caretBefore.has_value());
    EXPECT_EQ(afterCapture, caretBefore);
    ASSERT_TRUE(outcome->has_value()) << outcome->error().description().toStdString();
    const RewriteEngine::Result& result = **outcome;

    EXPECT_EQ(result.input, QStringLiteral("你今天能看一下草稿吗"));
    EXPECT_EQ(result.output, QStringLiteral("Could you review the draft today?"));
    EXPECT_GE(deltas.size(), 2) << "the answer streamed in pieces";
    EXPECT_EQ(deltas.last(), result.output);
    ASSERT_TRUE(result.replacement.has_value());
    EXPECT_NE(result.replacement->path, Replacer::Path::copyOnly);
    EXPECT_TRUE(waitUntil([&] { return AX::string(AX::focusedElement(), AXAttribute::value) == result.output; }))
        << AX::string(AX::focusedElement(), AXAttribute::value).value_or(QString()).toStdString();
}

namespace
{

// One rewrite of the focused field through the engine, written back.
std::optional<std::expected<RewriteEngine::Result, RewriteEngine::EngineError>> rewriteFocusedField(
    const test::LoopbackServer& server, const QString& bundleId, qint32 pid)
{
    RewriteEngine engine(
        RewriteEngine::Settings { ProviderConfig { QStringLiteral("custom"), QStringLiteral("Loopback"),
                                      ProviderKind::openAICompatible, baseURL(server), QStringLiteral("m1") },
            QStringLiteral("sk-test"), 1024 });
    RewriteEngine::Request request;
    request.task = RewriteTask::rewrite(RewriteProfileCatalog::fallback());
    request.source = RewriteEngine::Source::inputBox();
    request.profile = AppProfile::defaultProfile(bundleId);
    request.pid = pid;
    request.writeBack = true;
    std::optional<std::expected<RewriteEngine::Result, RewriteEngine::EngineError>> outcome;
    engine.runExclusively(request, [&](auto o) { outcome = std::move(o); });
    waitUntil([&] { return outcome.has_value(); }, 60000);
    return outcome;
}

} // namespace

// Chromium's text areas (and so every Chromium-based browser and Electron
// application) say they are editable but offer only the Text interface: the
// copy-and-paste route writes them.
TEST_F(X11DesktopEngine, RewritesAChromiumTextAreaThatOffersNoEditableTextInterface)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty()) {
        GTEST_SKIP() << "chromium is not installed (scripts/bootstrap installs it)";
    }
    QTemporaryDir pages;
    QFile page(pages.filePath(QStringLiteral("draft.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body><textarea id=t rows=5 cols=40>你今天能看一下草稿吗</textarea>"
               "<script>document.getElementById('t').focus()</script></body></html>");
    page.close();
    test::LoopbackServer server;
    server.route(
        "POST", chatPath, chatStream({ QStringLiteral("Could you"), QStringLiteral(" review the draft today?") }, 30));

    RealApp browser(chromium,
        { QStringLiteral("--no-sandbox"), QStringLiteral("--force-renderer-accessibility"),
            QStringLiteral("--no-first-run"), QStringLiteral("--disable-gpu"),
            QStringLiteral("--user-data-dir=") + pages.filePath(QStringLiteral("profile")),
            QUrl::fromLocalFile(page.fileName()).toString() });
    ASSERT_TRUE(browser.waitUntilActive(90000)) << "chromium did not show a window within 90 s";
    // A click into the text area gives it the focus.
    const auto inTextArea
        = [] { return AX::string(AX::focusedElement(), AXAttribute::value) == QStringLiteral("你今天能看一下草稿吗"); };
    ASSERT_TRUE(waitUntil(
        [&] {
            if (!inTextArea()) {
                runTool(QStringLiteral("xdotool"),
                    { "getactivewindow", "mousemove", "--window", "%1", "60", "140", "click", "1" });
            }
            return inTextArea();
        },
        60000))
        << "the text area never got the focus";
    // The page gives the text area the focus before the window takes keys: a
    // copy sent then never comes, and the capture would wait for it in vain.
    // The keys reach the text once a copy of it comes.
    auto& pasteboard = os::current().generalPasteboard();
    ASSERT_TRUE(waitUntil(
        [&] {
            const qint64 before = pasteboard.changeCount();
            runTool(QStringLiteral("xdotool"), { "key", "ctrl+a", "ctrl+c" });
            return waitUntil(
                [&] {
                    return pasteboard.changeCount() != before
                        && pasteboard.plainText() == QStringLiteral("你今天能看一下草稿吗");
                },
                1000);
        },
        60000))
        << "the text area never took the keys";
    runTool(QStringLiteral("xdotool"), { "key", "ctrl+End" });
    const auto focused = AX::focusedElement();
    EXPECT_EQ(AX::settability(focused, AXAttribute::selectedText), os::Settability::editableByKeys);
    EXPECT_FALSE(AX::focusIsReadOnly());

    const auto outcome = rewriteFocusedField(server, QStringLiteral("chromium"), qint32(browser.pid()));
    ASSERT_TRUE(outcome.has_value());
    ASSERT_TRUE(outcome->has_value()) << outcome->error().description().toStdString();
    ASSERT_TRUE((*outcome)->replacement.has_value());
    EXPECT_EQ((*outcome)->replacement->path, Replacer::Path::paste)
        << (*outcome)->replacement->message.value_or(QString()).toStdString();
    EXPECT_TRUE(waitUntil([&] {
        return AX::string(AX::focusedElement(), AXAttribute::value)
            == QStringLiteral("Could you review the draft today?");
    })) << AX::string(AX::focusedElement(), AXAttribute::value).value_or(QString()).toStdString();
}

} // namespace qelt::test::x11
