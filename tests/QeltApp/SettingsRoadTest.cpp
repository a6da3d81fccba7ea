// From the settings window to the main road: a person opens the settings at
// launch, adds a free endpoint that points at the local model service, types a
// key, fetches the models, tests the connection, and the running system serves
// with that service from then on.

#include "AppFixture.h"

#include "QeltApp/settings/SettingsBridge.h"
#include "QeltApp/settings/SettingsRootView.h"
#include "QeltApp/settings/SettingsWindowController.h"
#include "QeltLLM/support/LoopbackServer.h"
#include "QeltLLM/support/StreamHelpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using namespace qelt;
using namespace qelt::test;

namespace
{

class SettingsRoadTest : public AppFixture
{
protected:
    template <typename T> static T* find(const QWidget* root, const QString& name)
    {
        T* found = root->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << "no widget " << name.toStdString();
        return found;
    }

    static void type(QLineEdit* field, const QString& text)
    {
        field->selectAll();
        QTest::keyClicks(field, text);
    }

    static QAction* entry(QMenu* menu, const std::function<bool(QAction*)>& matches)
    {
        for (QAction* action : menu->actions()) {
            if (matches(action)) {
                return action;
            }
        }
        ADD_FAILURE() << "no such menu entry";
        return nullptr;
    }
};

TEST_F(SettingsRoadTest, AServiceConfiguredInTheWindowServesTheMainRoad)
{
    LoopbackServer server;
    server.route("GET", "/v1/models", ScriptedReply::json(200, R"({"data":[{"id":"small"},{"id":"local-model"}]})"));
    server.route("POST", "/v1/chat/completions",
        ScriptedReply::events("data: {\"choices\":[{\"delta\":{\"content\":\"你好，世界\"}}]}\n\ndata: [DONE]\n\n"));

    auto coordinator = launch({ QStringLiteral("--open-settings") });
    EXPECT_TRUE(coordinator->statusItem()->apiKeyMissing) << "nothing configured yet";
    SettingsWindowController* window = coordinator->settingsBridge().window();
    ASSERT_NE(window, nullptr) << "--open-settings opens the window";
    EXPECT_TRUE(window->window()->isVisible());
    const QWidget* pane = window->rootView();
    EXPECT_EQ(window->rootView()->pane(), SettingsPane::services);

    entry(find<QMenu>(pane, "addMenu"), [](QAction* a) { return a->data().toString() == "custom"; })->trigger();
    type(find<QLineEdit>(pane, "baseURLField"), server.url("/v1").toString());
    type(find<QLineEdit>(pane, "keyField"), "sk-road");

    QTest::mouseClick(find<QPushButton>(pane, "fetchButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return find<QPushButton>(pane, "fetchButton")->isEnabled(); }));
    EXPECT_EQ(find<QLabel>(pane, "statusLabel")->text(), "✅ 取到 2 个模型");
    entry(find<QMenu>(pane, "modelMenu"), [](QAction* a) { return a->text() == "local-model"; })->trigger();

    QTest::mouseClick(find<QPushButton>(pane, "testButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return find<QPushButton>(pane, "testButton")->isEnabled(); }));
    EXPECT_EQ(find<QLabel>(pane, "statusLabel")->text(), "✅ 连接正常 · local-model");

    // The running system took the service: the engine, and the tray's warning.
    EXPECT_FALSE(coordinator->statusItem()->apiKeyMissing);
    ASSERT_TRUE(coordinator->engine().settings.has_value());
    EXPECT_EQ(coordinator->engine().settings->provider.baseURL, server.url("/v1"));
    EXPECT_EQ(coordinator->engine().settings->provider.model, "local-model");
    EXPECT_EQ(coordinator->engine().settings->apiKey, "sk-road");

    RewriteEngine::Request request;
    request.task = RewriteTask::translate();
    request.source = RewriteEngine::Source::fromText("Hello, world");
    auto task = coordinator->engine().run(std::move(request));
    const auto result = QCoro::waitFor(task);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->output, "你好，世界");
    EXPECT_EQ(server.requests().last().header("Authorization"), "Bearer sk-road");

    // A restart finds the same service with its key.
    coordinator->applicationWillTerminate();
    coordinator.reset();
    auto again = launch();
    EXPECT_FALSE(again->statusItem()->apiKeyMissing);
    EXPECT_EQ(again->engine().settings->provider.model, "local-model");
}

} // namespace
