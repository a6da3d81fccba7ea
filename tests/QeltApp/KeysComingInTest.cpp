// What the application does in its first moments, while a slow keyring is
// still being read: a run (from the capsule or the rewrite hotkey), the result
// panel's menu of services and the tray's warnings wait for the keys (without
// holding up the main thread) instead of deciding that no key is stored; a
// keyring that never answers is waited for only as long as its own limit
// allows. At the first launch after an upgrade the former configuration's keys
// are moved over the same way, away from the main thread, before they are read.

#include "LoopbackAppFixture.h"

#include "QeltApp/StatusItemController.h"
#include "QeltLLM/KeychainStore.h"

#include <QMenu>
#include <QThread>
#include <QTimer>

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
    EXPECT_TRUE(chatRequests().isEmpty());

    answer = true;
    ASSERT_TRUE(pumpUntil([&] { return answered(*coordinator); }));
    EXPECT_EQ(settingsShown, 0);
    ASSERT_EQ(chatRequests().size(), 1);
    EXPECT_EQ(chatRequests().first().header("Authorization"), QByteArrayLiteral("Bearer sk-test"));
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
    EXPECT_EQ(chatRequests().size(), 1);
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
    EXPECT_TRUE(chatRequests().isEmpty());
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
    EXPECT_TRUE(chatRequests().isEmpty());
    EXPECT_EQ(settingsShown, 0);
}

// A former single-service configuration for the loopback service, its key in
// the keyring, and a keyring that answers only when the test lets it.
class KeysMovedAtLaunchTest : public LoopbackAppFixture
{
protected:
    KeysMovedAtLaunchTest()
    {
        server.route("POST", chatPath, chatStream({ QStringLiteral("请在周五前发送报告。") }));
        defaults.remove(ServiceStore::settingsKey);
        secrets.items.clear();
        const QString former = QStringLiteral(R"({"id":"custom","displayName":"Loopback","kind":"openAICompatible",)"
                                              R"("baseURL":"%1","model":"m1"})")
                                   .arg(server.url(QStringLiteral("/v1")).toString());
        defaults.setData(ServiceStore::legacyConfigKey, former.toUtf8());
        secrets.readThrough = [this](const QString& account, const std::optional<QString>& stored) {
            // Asked on the main thread, the keyring answers at once: the test
            // fails instead of hanging.
            if (QThread::currentThread() == qApp->thread()) {
                askedOnMainThread = true;
            } else {
                while (!answer.load()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
            return answerWith ? answerWith(account, stored) : stored;
        };
    }

    ~KeysMovedAtLaunchTest() override
    {
        answer = true;
    }

    // The account of the one service there is, once the services are in.
    static QString serviceAccount(const Coordinator& coordinator)
    {
        const auto& instances = coordinator.services().instances;
        return instances.size() == 1 ? instances.first().secretAccount() : QString();
    }

public:
    std::atomic<bool> answer = false;
    std::atomic<bool> askedOnMainThread = false;
    // What a read answers instead of what is stored, when set (read on the
    // keyring's thread: set before the keyring is let answer).
    std::function<std::optional<QString>(const QString&, const std::optional<QString>&)> answerWith;
};

TEST_F(KeysMovedAtLaunchTest, TheFormerKeysMoveWhileTheMainThreadGoesOnAndServeTheFirstRun)
{
    // The key is still in the former product's keyring: it moves to ours,
    // then to the service made from the former configuration.
    keyring["yusk"].items[QStringLiteral("custom")] = QStringLiteral("sk-old");
    app = desktop->addApp(QStringLiteral("org.example.notes"), QStringLiteral("Notes"), 500 + ++apps);
    auto field = desktop->focusTextField(app, QStringLiteral("我明天不能来"), AXRole::textArea);
    desktop->activate(app);

    int ticks = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    auto coordinator = start();
    ASSERT_TRUE(coordinator->readingKeys());
    EXPECT_FALSE(coordinator->statusItem()->apiKeyMissing) << "nothing is known to be missing yet";
    desktop->simKeys().posted.clear();
    coordinator->rewriteHotkey().trigger();
    settle(100);
    EXPECT_GE(ticks, 5) << "the main thread kept running";
    EXPECT_EQ(settingsShown, 0) << "not turned away for want of a key";
    EXPECT_TRUE(desktop->simKeys().posted.isEmpty());
    EXPECT_TRUE(coordinator->services().instances.isEmpty()) << "made once the keys are moved";

    answer = true;
    ASSERT_TRUE(pumpUntil([&] { return field->text == QStringLiteral("请在周五前发送报告。"); }));
    EXPECT_FALSE(askedOnMainThread.load());
    EXPECT_EQ(settingsShown, 0);
    ASSERT_EQ(chatRequests().size(), 1);
    EXPECT_EQ(chatRequests().first().header("Authorization"), QByteArrayLiteral("Bearer sk-old"));
    const QStringList logged = lines();
    EXPECT_TRUE(logged.contains(QStringLiteral("Yusk → Qelt 迁移：API key 1 条（旧条目删 1）")))
        << logged.join('\n').toStdString();
    EXPECT_TRUE(logged.contains(QStringLiteral("旧配置已迁移为 1 条服务：Loopback　带过来 1 把 key")))
        << logged.join('\n').toStdString();
    // Each former place let go of the key once its new place held it.
    EXPECT_TRUE(keyring["yusk"].items.empty());
    EXPECT_FALSE(secrets.items.contains(QStringLiteral("custom")));
    EXPECT_EQ(secrets.items[serviceAccount(*coordinator)], QStringLiteral("sk-old"));
    EXPECT_FALSE(coordinator->statusItem()->apiKeyMissing);
    EXPECT_EQ(defaults.boolValue(LegacyRename::keychainFlag), true);
}

// The settings window asked for while the services are made from the former
// configuration opens once they are in, and once.
TEST_F(KeysMovedAtLaunchTest, TheSettingsWindowWaitsForTheServicesMadeFromTheFormerConfiguration)
{
    auto coordinator = start();
    ASSERT_TRUE(coordinator->launchFinished());
    qsizetype servicesWhenShown = -1;
    coordinator->settingsPresenter = [&] {
        ++settingsShown;
        servicesWhenShown = coordinator->services().instances.size();
    };
    coordinator->handleArguments({ QStringLiteral("--open-settings") });
    coordinator->statusItem()->perform(StatusItemController::Command::openSettings);
    settle(50);
    EXPECT_EQ(settingsShown, 0);

    answer = true;
    ASSERT_TRUE(pumpUntil([&] { return settingsShown > 0; }));
    settle();
    EXPECT_EQ(settingsShown, 1);
    EXPECT_EQ(servicesWhenShown, 1);
}

TEST_F(KeysMovedAtLaunchTest, AKeyThatCannotBeMovedStaysWhereItWas)
{
    struct Case {
        const char* name;
        bool inFormerProduct; // else under the former configuration's account
        std::function<void(KeysMovedAtLaunchTest&)> arrange;
        QString note;
    };
    const Case cases[] = {
        { "our keyring refuses the write", false,
            [](KeysMovedAtLaunchTest& f) { f.secrets.refuseSet = KeychainStore::interactionNotAllowed; },
            QStringLiteral("旧配置的 API key 没能搬到新服务，需要重新填写：Loopback") },
        { "the written key reads back otherwise", false,
            [](KeysMovedAtLaunchTest& f) {
                f.answerWith = [](const QString& account, const std::optional<QString>& stored) {
                    const bool copy = stored && account != QStringLiteral("custom");
                    return copy ? std::optional(QStringLiteral("garbled")) : stored;
                };
            },
            QStringLiteral("旧配置的 API key 没能搬到新服务，需要重新填写：Loopback") },
        { "the former product's key cannot be written to ours", true,
            [](KeysMovedAtLaunchTest& f) { f.secrets.refuseSet = KeychainStore::interactionNotAllowed; },
            QStringLiteral("迁移备注：写 key「custom」失败：OSStatus -25308") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case on its own stores: a first launch again.
        for (const QString& key : defaults.keys()) {
            if (key != ServiceStore::legacyConfigKey) {
                defaults.remove(key);
            }
        }
        secrets.items.clear();
        secrets.refuseSet.reset();
        keyring.clear();
        answerWith = nullptr;
        answer = false;
        (c.inFormerProduct ? keyring["yusk"].items : secrets.items)[QStringLiteral("custom")]
            = QStringLiteral("sk-old");
        c.arrange(*this);
        const qsizetype before = lines().size();

        auto coordinator = start();
        ASSERT_TRUE(coordinator->readingKeys());
        answer = true;
        ASSERT_TRUE(pumpUntil([&] { return !coordinator->readingKeys(); }));
        const QStringList logged = lines().mid(before);
        EXPECT_TRUE(logged.contains(c.note)) << logged.join('\n').toStdString();
        EXPECT_TRUE(logged.contains(QStringLiteral("旧配置已迁移为 1 条服务：Loopback　带过来 0 把 key")))
            << logged.join('\n').toStdString();
        // The key stays in its former place, and no copy passes for it.
        const InMemorySecretStore& former = c.inFormerProduct ? keyring["yusk"] : secrets;
        ASSERT_TRUE(former.items.contains(QStringLiteral("custom")));
        EXPECT_EQ(former.items.at(QStringLiteral("custom")), QStringLiteral("sk-old"));
        EXPECT_FALSE(secrets.items.contains(serviceAccount(*coordinator)));
        EXPECT_EQ(coordinator->services().instances.size(), 1);
        EXPECT_TRUE(coordinator->statusItem()->apiKeyMissing);
        EXPECT_FALSE(askedOnMainThread.load());
        // The former product's keys are tried again at the next launch.
        EXPECT_EQ(defaults.boolValue(LegacyRename::keychainFlag).value_or(false), !c.inFormerProduct);
    }
}

} // namespace
