#include "QeltApp/settings/ActionEditorState.h"

#include "QeltApp/settings/SettingsBridge.h"
#include "QeltApp/settings/SettingsModel.h"
#include "SettingsWidgetFixture.h"

#include "QeltLLM/support/LoopbackServer.h"
#include "common/WaitUntil.h"

using namespace qelt;
using namespace qelt::test;

namespace
{

QByteArray answer(const QString& text)
{
    return "data: {\"choices\":[{\"delta\":{\"content\":\"" + text.toUtf8() + "\"}}]}\n\ndata: [DONE]\n\n";
}

ActionDefinition promptAction(const QString& title)
{
    return ActionDefinition { QUuid::createUuid(), title, ActionIcon::symbol("sparkles"),
        ActionDefinition::Kind::prompt(PromptSpec { "把 {{选中文本}} 改成大写", std::nullopt }), std::nullopt, true,
        std::nullopt };
}

// The trial as the editor drives it, against the bridge's real trial on the
// loopback model service.
class TrialRunTest : public SettingsWidgetFixture
{
protected:
    QObject coordinator;
    RewriteEngine engine;
    LoopbackServer server;
    std::unique_ptr<SettingsBridge> bridge;
    std::unique_ptr<ActionEditorState> state;
    ActionDefinition first = promptAction("First");
    ActionDefinition second = promptAction("Second");

    void SetUp() override
    {
        engine.settings = RewriteEngine::Settings {
            ProviderConfig { "l", "Loopback", ProviderKind::openAICompatible, server.url("/v1"), "m" }, "sk-test", 64
        };
        SettingsBridge::Host host;
        host.engine = [this] { return &engine; };
        bridge = std::make_unique<SettingsBridge>(
            &coordinator, host, ServiceStore(*defaults, secrets), *defaults, ProviderPreset::makeAll(true));
        state = std::make_unique<ActionEditorState>(
            [this](const ActionDefinition& action, const QString& sample, SettingsContext::TryActionDone done) {
                bridge->tryAction(action, sample, std::move(done));
            });
        state->select(first.id, "sparkles", "");
    }

    bool settled()
    {
        return waitUntil([&] { return !state->trialRunning(); }, 10000);
    }
};

TEST_F(TrialRunTest, OutputAndErrorOfTheSelectedAction)
{
    struct Case {
        const char* name;
        ScriptedReply reply;
        std::optional<QString> output;
        std::optional<QString> error;
    };
    const Case cases[] = {
        { "answer", ScriptedReply::events(answer("HELLO")), QString("HELLO"), std::nullopt },
        { "service refuses the key", ScriptedReply::json(401, R"({"error":{"message":"bad key"}})"), std::nullopt,
            SettingsModel::describe(LLMError::unauthorized(401, QString("bad key"))) },
        { "empty answer", ScriptedReply::events("data: [DONE]\n\n"), std::nullopt, QString("模型没有返回内容") },
    };
    state->setSample(" hello ");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("POST", "/v1/chat/completions", c.reply);
        state->runTrial(first);
        EXPECT_TRUE(state->trialRunning());
        EXPECT_FALSE(state->canRunTrial()) << "one run at a time";
        EXPECT_EQ(state->trialOutput(), std::nullopt);
        EXPECT_EQ(state->trialError(), std::nullopt);
        ASSERT_TRUE(settled());
        EXPECT_EQ(state->trialOutput(), c.output);
        EXPECT_EQ(state->trialError(), c.error);
        EXPECT_TRUE(state->canRunTrial());
    }
    EXPECT_EQ(state->sample(), " hello ");
}

TEST_F(TrialRunTest, ARunThatEndsAfterAnotherActionWasSelectedIsDropped)
{
    server.route("POST", "/v1/chat/completions", ScriptedReply::events(answer("FIRST")));
    state->setSample("hello");
    state->runTrial(first);
    state->select(second.id, "sparkles", "");
    EXPECT_TRUE(state->trialRunning()) << "the run goes on after the selection changed";
    ASSERT_TRUE(settled());
    EXPECT_EQ(state->trialOutput(), std::nullopt) << "the first action's output must not show under the second";
    EXPECT_EQ(state->trialError(), std::nullopt);
    EXPECT_EQ(server.requests().size(), 1);

    // Selected away and back before the end: the result is the selected action's own.
    server.route("POST", "/v1/chat/completions", ScriptedReply::events(answer("SECOND")));
    state->runTrial(second);
    state->select(first.id, "sparkles", "");
    state->select(second.id, "sparkles", "");
    ASSERT_TRUE(settled());
    EXPECT_EQ(state->trialOutput(), QString("SECOND"));

    // A selection change clears the last result and keeps the sample.
    state->select(first.id, "sparkles", "");
    EXPECT_EQ(state->trialOutput(), std::nullopt);
    EXPECT_EQ(state->sample(), "hello");
}

TEST_F(TrialRunTest, ACompletionAfterTheEditorIsGoneDoesNothing)
{
    server.route("POST", "/v1/chat/completions", ScriptedReply::events(answer("LATE")));
    state->setSample("hello");
    state->runTrial(first);
    state.reset();
    EXPECT_TRUE(waitUntil([&] { return server.requests().size() == 1; }, 10000));
    serveEventsFor(50);
}

TEST_F(TrialRunTest, RefusalsAndAMissingEngineAreSaidInWords)
{
    struct Case {
        const char* name;
        ActionDefinition action;
        QString sample;
        bool withEngine;
        QString error;
    };
    ActionDefinition builtin = first;
    builtin.kind = ActionDefinition::Kind::builtin(BuiltinAction::translate);
    const Case cases[] = {
        { "built-in", builtin, "hello", true, "内置动作不用试 —— 直接划词点它就行" },
        { "blank sample", first, " \n", true, "先填一段示例文本" },
        { "no engine", first, "hello", false, "现在试不了：模型服务还没准备好" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsBridge::Host host;
        if (c.withEngine) {
            host.engine = [this] { return &engine; };
        }
        SettingsBridge local(&coordinator, host, ServiceStore(*defaults, secrets), *defaults);
        ActionEditorState trial(
            [&](const ActionDefinition& action, const QString& sample, SettingsContext::TryActionDone done) {
                local.tryAction(action, sample, std::move(done));
            });
        trial.select(c.action.id, "", "");
        trial.setSample(c.sample);
        trial.runTrial(c.action);
        EXPECT_FALSE(trial.trialRunning()) << "refused at once";
        EXPECT_EQ(trial.trialError(), c.error);
    }
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(SettingsModel::describe(RewriteEngine::Failure(RewriteEngine::Cancelled {})), "已取消");
}

TEST_F(TrialRunTest, TheButtonNeedsASampleWithSomethingBesideBlanks)
{
    const struct {
        QString sample;
        bool enabled;
    } cases[] = { { "", false }, { " \n\t ", false }, { "\u3000", false }, { " x ", true }, { "。", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample.toStdString());
        state->setSample(c.sample);
        EXPECT_EQ(state->canRunTrial(), c.enabled);
    }
}

} // namespace
