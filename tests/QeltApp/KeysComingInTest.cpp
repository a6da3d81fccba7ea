// What the application does in its first moments, while a slow keyring is
// still being read: a run (from the capsule or the rewrite hotkey), the result
// panel's menu of services and the tray's warnings wait for the keys (without
// holding up the main thread) instead of deciding that no key is stored; a
// keyring that never answers is waited for only as long as its own limit
// allows.

#include "LoopbackAppFixture.h"

#include "QeltApp/StatusItemController.h"

#include <QMenu>

#include <atomic>
#include <chrono>
#include <thread>

using namespace qelt;
using namespace qelt::test;

namespace
{

const QString sentence = QStringLiteral("Please send the report by Friday.");

class KeysComingInTest : public LoopbackAppFixture
{
protected:
    KeysComingInTest()
    {
        server.route("POST", chatPath, chatStream({ QStringLiteral("请在周五前发送报告。") }));
        // Every question waits until the test lets the keyring answer.
        secrets.readThrough = [this](const QString&, const std::optional<QString>& stored) {
            while (!answer.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return stored;
        };
    }

    ~KeysComingInTest() override
    {
        answer = true;
    }

    // A front editor whose field holds the sentence, all of it selected, and
    // the capsule shown for it.
    void selectSentence(Coordinator& coordinator)
    {
        app = desktop->addApp(QStringLiteral("org.example.notes"), QStringLiteral("Notes"), 500 + ++apps);
        auto field = desktop->focusTextField(app, sentence, AXRole::textArea);
        field->select(0, sentence.size());
        desktop->activate(app);
        coordinator.selection().enqueueGesture({ QRectF(94, 94, 212, 112), QPointF(300, 110) });
        ASSERT_TRUE(pumpUntil([&] { return !coordinator.selection().isHandling(); }));
        settle();
    }

    static QString translateID(const Coordinator& coordinator)
    {
        for (const ActionDefinition& action : coordinator.actions()) {
            if (action.builtin() == BuiltinAction::translate) {
                return action.id.toString(QUuid::WithoutBraces).toUpper();
            }
        }
        return {};
    }

    static bool answered(Coordinator& coordinator)
    {
        const auto& panel = coordinator.comparison().context();
        return panel && !panel->sections.isEmpty() && !panel->sections.first().isLoadingPlaceholder
            && panel->sections.first().output == QStringLiteral("请在周五前发送报告。");
    }

    std::atomic<bool> answer = false;
};

TEST_F(KeysComingInTest, ARunStartedWhileTheKeysAreReadWaitsForThem)
{
    auto coordinator = start();
    ASSERT_TRUE(coordinator->readingKeys());
    // Nothing is known to be missing yet: the tray does not warn.
    ASSERT_NE(coordinator->statusItem(), nullptr);
    EXPECT_FALSE(coordinator->statusItem()->apiKeyMissing);
    EXPECT_FALSE(coordinator->statusItem()->keyringProblem);

    selectSentence(*coordinator);
    coordinator->selection().performOverlayAction(translateID(*coordinator), std::nullopt, nullptr);
    settle(50);
    EXPECT_EQ(settingsShown, 0) << "not turned away for want of a key";
    EXPECT_TRUE(server.requests().isEmpty());

    answer = true;
    ASSERT_TRUE(pumpUntil([&] { return answered(*coordinator); }));
    EXPECT_EQ(settingsShown, 0);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().header("Authorization"), QByteArrayLiteral("Bearer sk-test"));
    EXPECT_FALSE(coordinator->statusItem()->apiKeyMissing);
}

TEST_F(KeysComingInTest, TheRewriteHotkeyPressedWhileTheKeysAreReadWaitsForThem)
{
    app = desktop->addApp(QStringLiteral("org.example.notes"), QStringLiteral("Notes"), 500 + ++apps);
    auto field = desktop->focusTextField(app, QStringLiteral("我明天不能来"), AXRole::textArea);
    desktop->activate(app);
    auto coordinator = start();
    ASSERT_TRUE(coordinator->readingKeys());
    desktop->simKeys().posted.clear();
    coordinator->rewriteHotkey().trigger();
    settle(50);
    EXPECT_EQ(settingsShown, 0) << "not turned away for want of a key";
    EXPECT_TRUE(desktop->simKeys().posted.isEmpty()) << "nothing is typed before the keys are in";

    answer = true;
    ASSERT_TRUE(pumpUntil([&] { return field->text == QStringLiteral("请在周五前发送报告。"); }));
    EXPECT_EQ(settingsShown, 0);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(KeysComingInTest, TheMenuOfServicesOpensOnceTheKeysAreIn)
{
    // A second service, with its key, to compare with.
    ServiceSettings settings = ServiceStore(defaults, secrets).load();
    const ServiceInstance second(QUuid::createUuid(), QStringLiteral("Second"), std::nullopt, true,
        ProviderKind::openAICompatible, server.url(QStringLiteral("/v1")), QStringLiteral("m2"));
    settings.instances.append(second);
    secrets.items[second.secretAccount()] = QStringLiteral("sk-second");
    (void)ServiceStore(defaults, secrets).save(settings);
    answer = true;
    auto coordinator = start();
    ASSERT_TRUE(pumpUntil([&] { return !coordinator->readingKeys(); }));
    selectSentence(*coordinator);
    coordinator->selection().performOverlayAction(translateID(*coordinator), std::nullopt, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return answered(*coordinator); }));

    // The services are applied again and their keys read anew, slowly.
    answer = false;
    coordinator->applyServices(coordinator->services());
    ASSERT_TRUE(coordinator->readingKeys());
    coordinator->comparison().presentModelMenu();
    settle(50);
    EXPECT_EQ(coordinator->comparison().modelMenu(), nullptr) << "waits for the keys";

    answer = true;
    ASSERT_TRUE(pumpUntil([&] { return coordinator->comparison().modelMenu() != nullptr; }));
    QMenu* menu = coordinator->comparison().modelMenu();
    ASSERT_EQ(menu->actions().size(), 2);
    // The service that answered is checked; the other has its key and is offered.
    EXPECT_TRUE(menu->actions()[0]->isChecked());
    EXPECT_TRUE(menu->actions()[1]->isEnabled());
    menu->hide();
}

TEST_F(KeysComingInTest, AKeyringThatNeverAnswersIsWaitedForOnlyUpToItsLimit)
{
    secrets.limit = std::chrono::milliseconds(60);
    auto coordinator = start();
    ASSERT_TRUE(coordinator->readingKeys());
    selectSentence(*coordinator);
    coordinator->selection().performOverlayAction(translateID(*coordinator), std::nullopt, nullptr);
    // Past the limit the run decides with what is known: no key, so the
    // settings are opened.
    ASSERT_TRUE(pumpUntil([&] { return settingsShown == 1; }));
    EXPECT_TRUE(coordinator->readingKeys());
    EXPECT_TRUE(server.requests().isEmpty());
    answer = true;
    ASSERT_TRUE(pumpUntil([&] { return !coordinator->readingKeys(); }));
}

TEST_F(KeysComingInTest, ASelectionGoneWhileWaitingStartsNothing)
{
    auto coordinator = start();
    selectSentence(*coordinator);
    coordinator->selection().performOverlayAction(translateID(*coordinator), std::nullopt, nullptr);
    // A new selection comes before the keys do.
    coordinator->selection().enqueueGesture({ QRectF(94, 94, 212, 112), QPointF(300, 110) });
    ASSERT_TRUE(pumpUntil([&] { return !coordinator->selection().isHandling(); }));
    answer = true;
    ASSERT_TRUE(pumpUntil([&] { return !coordinator->readingKeys(); }));
    settle(100);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(settingsShown, 0);
}

} // namespace
