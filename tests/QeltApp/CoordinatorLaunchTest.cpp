// The launch sequence on the simulated desktop: the order of its steps and
// every line it logs, fresh installs and upgrades, a failing database and a
// missing dictionary.

#include "AppFixture.h"
#include "RuleFiles.h"

#include "QeltCore/Json.h"
#include "QeltCore/actions/ActionCatalog.h"
#include "QeltLLM/KeychainStore.h"
#include "QeltLLM/ProviderPreset.h"
#include "QeltPlatform/support/LaunchAtLogin.h"
#include "QeltStore/HistoryRepository.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "common/WaitUntil.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace qelt;
using namespace qelt::test;

namespace
{

const QByteArray legacyOpenAI
    = R"({"id":"openai","displayName":"OpenAI","kind":"openAICompatible","baseURL":"https://api.openai.com/v1","model":"gpt-4o-mini"})";

const QString kNoServices = QStringLiteral("服务路由：改写=未配置/—　翻译=未配置/—　截图翻译=未配置/—");

ServiceInstance remote(const QString& name)
{
    return ServiceInstance(*ProviderPreset::preset(QStringLiteral("openai")), QUuid::createUuid(), name);
}

ServiceInstance translator()
{
    return ServiceInstance(QUuid::createUuid(), QStringLiteral("系统翻译"), QStringLiteral("apple-translation"), false,
        ProviderKind::appleTranslation, QUrl(QStringLiteral("system://translation")),
        QStringLiteral("apple.translation"));
}

// Every line of a launch, with the service configuration's lines in the middle
// and the lines of the former product's data and of crash reports first.
QStringList launchLines(const QStringList& serviceLines, bool dictionary = true, const QStringList& leading = {})
{
    QStringList expected = leading;
    expected += QStringLiteral("已装载 3 条规则");
    expected += serviceLines;
    expected += QStringLiteral("OCR 识别语言：zh-Hans, en-US");
    if (!dictionary) {
        expected += QStringLiteral("defs.bin 没打包进来 —— 划选翻译只走模型");
    }
    expected
        += { QStringLiteral("热键注册：Alt+R 改写 ✅　Alt+T 截图翻译 ✅"), QStringLiteral("辅助功能授权：✅ 已授权") };
    return expected;
}

} // namespace

class LaunchTest : public AppFixture
{
};

TEST_F(LaunchTest, FreshInstallRunsEveryStepInOrder)
{
    auto app = launch();
    EXPECT_EQ(lines(), launchLines({ kNoServices }));

    // Steps that leave state behind.
    ASSERT_NE(app->database(), nullptr);
    EXPECT_TRUE(app->history().has_value());
    EXPECT_TRUE(app->feedback().has_value());
    EXPECT_EQ(app->rules().size(), 3u);
    EXPECT_EQ(app->actions().size(), ActionCatalog::seed().size());
    EXPECT_EQ(app->rewriteProfiles().size(), 7);
    EXPECT_TRUE(app->engine().dictionary.has_value());
    EXPECT_EQ(app->screenshots().ocrLanguages(), (QStringList { "zh-Hans", "en-US" }));
    for (const char* flag : { "qelt.migration.defaultServiceCompatible", "qelt.migration.builtinModelRouting",
             "qelt.migration.shippedPromptActions" }) {
        EXPECT_EQ(defaults.boolValue(flag), true) << flag;
    }
    EXPECT_TRUE(defaults.contains("qelt.actions"));
    // Launch at login is switched on once, by the first launch.
    EXPECT_EQ(defaults.boolValue(LaunchAtLogin::defaultAppliedKey), true);
    EXPECT_TRUE(LaunchAtLogin::isOn());
    EXPECT_TRUE(LaunchAtLogin::entryPath().startsWith(home.path()));

    // The tray: no key yet, hint of the default shortcuts, trust checked.
    StatusItemController* item = app->statusItem();
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->apiKeyMissing);
    EXPECT_FALSE(item->permissionMissing);
    EXPECT_EQ(item->hotkeyHint, QStringLiteral("Alt+R 改写输入框　Alt+T 截图翻译"));
    EXPECT_EQ(app->lastKnownTrust(), true);
    RecordWriter::drainAll();
    QFile state(QDir(support).filePath("state.txt"));
    ASSERT_TRUE(state.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(state.readAll()).contains(QStringLiteral("✅ 已授权")));

    // A second launch of the same process does nothing.
    const qsizetype count = lines().size();
    app->applicationDidFinishLaunching();
    EXPECT_EQ(lines().size(), count);
}

TEST_F(LaunchTest, InstallAndUpgradeScenarios)
{
    struct Case {
        const char* name;
        std::function<void(AppFixture&)> prepare;
        QStringList serviceLines; // between the launch's own lines
        bool shippedFlagSet;
        // An icon file that no action names; kept while the stored list
        // cannot be read, since that list may still name it.
        bool strayIconRemoved;
        bool apiKeyMissing;
        std::function<void(AppFixture&, Coordinator&)> check;
        QStringList leadingLines = {};
    };
    auto writeFile = [](const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const QByteArray unreadableActions = "{\"version\":1,\"actions\":[{\"broken\":";
    const QList<Case> cases = {
        { "fresh install", [](AppFixture&) {}, { kNoServices }, true, true, true, {} },
        { "former product's folder, settings and key",
            [&](AppFixture& f) {
                // The stray icon moves over with the folder.
                const QDir homeDir(f.home.path());
                ASSERT_TRUE(QDir().rename(f.support, homeDir.filePath("Yusk")));
                writeFile(homeDir.filePath("Yusk/yusk.notes.txt"), "notes");
                json::OrderedJson former = json::OrderedJson::object();
                former["yusk.provider.config"] = legacyOpenAI.toStdString();
                writeFile(homeDir.filePath(".config/Yusk/defaults.json"), QByteArray::fromStdString(former.dump()));
                f.keyring["yusk"].items["openai"] = "sk-old";
            },
            { QStringLiteral("旧配置已迁移为 1 条服务：OpenAI　带过来 1 把 key"),
                QStringLiteral(
                    "服务路由：改写=OpenAI/gpt-4o-mini　翻译=OpenAI/gpt-4o-mini　截图翻译=OpenAI/gpt-4o-mini") },
            true, true, false,
            [](AppFixture& f, Coordinator& app) {
                // The former folder became the support folder, its files
                // renamed; its key serves the migrated service.
                EXPECT_TRUE(QFile::exists(QDir(f.support).filePath("qelt.notes.txt")));
                EXPECT_TRUE(f.keyring["yusk"].items.empty());
                ASSERT_TRUE(app.engine().settings.has_value());
                EXPECT_EQ(app.engine().settings->apiKey, "sk-old");
            },
            { QStringLiteral("Yusk → Qelt 迁移：数据目录已搬（1 个文件改名），配置 1 项，API key 1 条（旧条目删 1）"),
                QStringLiteral("迁移备注：旧数据保留在 Yusk.migrated-20260309/，确认无误后可自行删除") } },
        { "crash reports left by the previous run",
            [&](AppFixture& f) {
                const QDir crashes(QDir(f.support).filePath("crashes"));
                writeFile(crashes.filePath("crash-1700000000.pending"), "时间(epoch): 1700000000\n");
                writeFile(crashes.filePath("crash-1700000100.pending"), "时间(epoch): 1700000100\n");
            },
            { kNoServices }, true, true, true,
            [](AppFixture& f, Coordinator&) {
                const QDir crashes(QDir(f.support).filePath("crashes"));
                EXPECT_TRUE(crashes.entryList({ "*.pending" }, QDir::Files).isEmpty());
                EXPECT_EQ(crashes.entryList({ "*.log" }, QDir::Files).size(), 2);
            },
            { QStringLiteral("上次运行留下 2 份崩溃报告，已收尾") } },
        { "former single-service configuration with its key",
            [](AppFixture& f) {
                f.defaults.setData("qelt.provider.config", legacyOpenAI);
                f.secrets.items["openai"] = "sk-live";
            },
            { QStringLiteral("旧配置已迁移为 1 条服务：OpenAI　带过来 1 把 key"),
                QStringLiteral(
                    "服务路由：改写=OpenAI/gpt-4o-mini　翻译=OpenAI/gpt-4o-mini　截图翻译=OpenAI/gpt-4o-mini") },
            true, true, false,
            [](AppFixture&, Coordinator& app) {
                ASSERT_TRUE(app.engine().settings.has_value());
                EXPECT_EQ(app.engine().settings->apiKey, "sk-live");
                EXPECT_EQ(app.engine().channelSettings.size(), 3u);
            } },
        { "former configuration without a key",
            [](AppFixture& f) { f.defaults.setData("qelt.provider.config", legacyOpenAI); },
            { QStringLiteral("旧配置已迁移为 1 条服务：OpenAI　带过来 0 把 key"),
                QStringLiteral("服务路由：改写=OpenAI/gpt-4o-mini（无 key）　翻译=OpenAI/gpt-4o-mini（无 key）　"
                               "截图翻译=OpenAI/gpt-4o-mini（无 key）") },
            true, true, true, {} },
        { "stored actions cannot be read",
            [&](AppFixture& f) { f.defaults.setData("qelt.actions", unreadableActions); },
            { kNoServices, QStringLiteral("动作列表无法读取，本次使用默认动作，已存内容保持不变：") /* prefix */ },
            false, false, true,
            [&](AppFixture& f, Coordinator& app) {
                // The stored bytes stay for a later recovery; the run uses the seed.
                EXPECT_EQ(f.defaults.data("qelt.actions"), unreadableActions);
                EXPECT_EQ(app.actions().size(), ActionCatalog::seed().size());
            } },
        { "shipped actions already present", [](AppFixture& f) { ActionStore(f.defaults).save(ActionCatalog::seed()); },
            { kNoServices }, true, true, true,
            [](AppFixture& f, Coordinator& app) {
                EXPECT_EQ(app.actions().size(), ActionCatalog::seed().size());
                EXPECT_EQ(ActionStore(f.defaults).load().actions, app.actions());
            } },
        { "shipped actions missing from an older list",
            [](AppFixture& f) {
                QList<ActionDefinition> builtins;
                for (const ActionDefinition& action : ActionCatalog::seed()) {
                    if (action.isBuiltin()) {
                        builtins.append(action);
                    }
                }
                ActionStore(f.defaults).save(builtins);
            },
            { kNoServices,
                QStringLiteral("已补入随产品附带的动作：") + ActionCatalog::shippedPromptActions()[0].title
                    + QStringLiteral("、") + ActionCatalog::shippedPromptActions()[1].title
                    + QStringLiteral("（默认关）") },
            true, true, true,
            [](AppFixture& f, Coordinator& app) {
                EXPECT_EQ(app.actions().size(), 4);
                EXPECT_EQ(ActionStore(f.defaults).load().actions, app.actions());
            } },
        { "default service is the on-device translator",
            [](AppFixture& f) {
                ServiceSettings settings;
                settings.instances = { translator(), remote("Work") };
                settings.routing.defaultID = settings.instances[0].id;
                f.secrets.items[settings.instances[1].id.toString(QUuid::WithoutBraces).toUpper()] = "sk-work";
                (void)ServiceStore(f.defaults, f.secrets).save(settings);
            },
            { QStringLiteral("服务路由：改写=系统翻译/apple.translation　翻译=系统翻译/apple.translation　"
                             "截图翻译=系统翻译/apple.translation"),
                QStringLiteral("服务路由：改写=Work/gpt-4o-mini　翻译=系统翻译/apple.translation　"
                               "截图翻译=系统翻译/apple.translation"),
                QStringLiteral(
                    "默认服务原为「系统翻译」，它当不了默认（改写用不了）——已改为「Work」，原通道以显式覆盖保留") },
            true, true, false,
            [](AppFixture& f, Coordinator& app) {
                const ServiceSettings stored = ServiceStore(f.defaults, f.secrets).load();
                EXPECT_EQ(stored, app.services());
                EXPECT_EQ(stored.defaultInstance()->name, "Work");
                EXPECT_EQ(stored.routing.overrides.count(ServiceChannel::rewrite), 0u);
                EXPECT_EQ(stored.instance(ServiceChannel::translate)->name, "系统翻译");
                EXPECT_EQ(stored.instance(ServiceChannel::screenshot)->name, "系统翻译");
            } },
        { "built-in actions still carry their services",
            [](AppFixture& f) {
                ServiceSettings settings;
                settings.instances = { remote("Main"), remote("Fast") };
                settings.routing.defaultID = settings.instances[0].id;
                (void)ServiceStore(f.defaults, f.secrets).save(settings);
                QList<ActionDefinition> actions = ActionCatalog::seed();
                for (ActionDefinition& action : actions) {
                    if (action.builtin() == BuiltinAction::translate) {
                        action.serviceID = settings.instances[1].id;
                    }
                }
                f.defaults.setData("qelt.actions", json::dump(ActionStore::Archive { 1, actions }.toJson()));
            },
            { QStringLiteral("服务路由：改写=Main/gpt-4o-mini（无 key）　翻译=Main/gpt-4o-mini（无 key）　"
                             "截图翻译=Main/gpt-4o-mini（无 key）"),
                QStringLiteral("服务路由：改写=Main/gpt-4o-mini（无 key）　翻译=Fast/gpt-4o-mini（无 key）　"
                               "截图翻译=Main/gpt-4o-mini（无 key）"),
                QStringLiteral("内置动作的模型已迁进通道路由：翻译→Fast") },
            true, true, true, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppFixture& f = *this;
        for (const QString& key : f.defaults.keys()) {
            f.defaults.remove(key);
        }
        f.secrets.items.clear();
        f.keyring.clear();
        QDir(f.support).removeRecursively();
        for (const QString& name : QDir(f.home.path()).entryList({ "Yusk*" }, QDir::Dirs)) {
            QDir(f.home.filePath(name)).removeRecursively();
        }
        QDir(f.home.filePath(".config/Yusk")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(f.iconsFolder()));
        const QString stray
            = QDir(f.iconsFolder()).filePath(QStringLiteral("0B1C5E44-3C1A-4E0B-9D55-2A5E3A4C7F10.png"));
        {
            QFile file(stray);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("png");
        }
        c.prepare(f);
        const qsizetype before = f.lines().size();
        auto app = f.launch();
        QStringList got = f.lines().mid(before);
        QStringList want = launchLines(c.serviceLines, true, c.leadingLines);
        // Lines that carry a reader's own message are compared by their start.
        for (qsizetype i = 0; i < want.size() && i < got.size(); ++i) {
            if (want[i].endsWith(QStringLiteral("：")) && got[i].startsWith(want[i])) {
                got[i] = want[i];
            }
        }
        EXPECT_EQ(got, want);
        EXPECT_EQ(f.defaults.boolValue("qelt.migration.shippedPromptActions").value_or(false), c.shippedFlagSet);
        EXPECT_EQ(!QFile::exists(stray), c.strayIconRemoved);
        EXPECT_EQ(app->statusItem()->apiKeyMissing, c.apiKeyMissing);
        if (c.check) {
            c.check(f, *app);
        }
        // A second launch on the same stores repeats none of the one-time work.
        const qsizetype second = f.lines().size();
        auto again = f.launch();
        for (const QString& line : f.lines().mid(second)) {
            EXPECT_FALSE(line.startsWith(QStringLiteral("Yusk → Qelt")) || line.startsWith(QStringLiteral("上次运行"))
                || line.startsWith(QStringLiteral("旧配置已迁移")) || line.startsWith(QStringLiteral("默认服务原为"))
                || line.startsWith(QStringLiteral("内置动作的模型")) || line.startsWith(QStringLiteral("已补入")))
                << line.toStdString();
        }
    }
}

TEST_F(LaunchTest, OnDeviceTranslatorNeverServesAsTheEngineDefault)
{
    // Stored before the repair existed: the translator first, no default chosen.
    ServiceSettings settings;
    settings.instances = { translator(), remote("Work") };
    secrets.items[settings.instances[1].id.toString(QUuid::WithoutBraces).toUpper()] = "sk-work";
    (void)ServiceStore(defaults, secrets).save(settings);
    defaults.setBool("qelt.migration.defaultServiceCompatible", true);

    auto app = launch();
    ASSERT_TRUE(app->engine().settings.has_value());
    EXPECT_EQ(app->engine().settings->provider.displayName, "Work");
    EXPECT_TRUE(app->engine().isConfigured());

    // Only the translator: no default at all, and the key warning shows since
    // nothing can rewrite.
    ServiceSettings only;
    only.instances = { translator() };
    app->applyServices(only);
    EXPECT_FALSE(app->engine().settings.has_value());
    EXPECT_TRUE(app->statusItem()->apiKeyMissing);
}

TEST_F(LaunchTest, KeyWarningFollowsTheRewriteChannel)
{
    auto app = launch();
    struct Case {
        const char* name;
        bool defaultHasKey;
        bool rewriteOverrideHasKey; // meaningful with an override
        bool overrideRewrite;
        bool warning;
    };
    const Case cases[] = {
        { "default with key, no override", true, false, false, false },
        { "default without key, no override", false, false, false, true },
        { "default with key, rewrite routed to a service without key", true, false, true, true },
        { "default without key, rewrite routed to a service with key", false, true, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        secrets.items.clear();
        ServiceSettings settings;
        settings.instances = { remote("Default"), remote("Writer") };
        settings.routing.defaultID = settings.instances[0].id;
        if (c.overrideRewrite) {
            settings.routing.overrides[ServiceChannel::rewrite] = settings.instances[1].id;
        }
        auto account = [](const ServiceInstance& i) { return i.id.toString(QUuid::WithoutBraces).toUpper(); };
        if (c.defaultHasKey) {
            secrets.items[account(settings.instances[0])] = "k0";
        }
        if (c.rewriteOverrideHasKey) {
            secrets.items[account(settings.instances[1])] = "k1";
        }
        app->applyServices(settings);
        EXPECT_EQ(app->statusItem()->apiKeyMissing, c.warning);
        const bool warningRow = !app->statusItem()->rows().isEmpty()
            && app->statusItem()->rows().first().title == QStringLiteral("⚠️ 还没配 API Key，改写不可用");
        EXPECT_EQ(warningRow, c.warning);
    }

    // A keyring that cannot be reached holds keys all the same: the warning
    // says it cannot be read, not that no key was set.
    ServiceSettings settings;
    settings.instances = { remote("Default") };
    settings.routing.defaultID = settings.instances[0].id;
    secrets.items[settings.instances[0].id.toString(QUuid::WithoutBraces).toUpper()] = "k0";
    secrets.unreachable = KeychainStore::notAvailable;
    app->applyServices(settings);
    EXPECT_TRUE(app->statusItem()->apiKeyMissing);
    ASSERT_FALSE(app->statusItem()->rows().isEmpty());
    EXPECT_EQ(app->statusItem()->rows().first().title,
        QStringLiteral("⚠️ 读不到 API Key：连不上系统密钥环（Secret Service）（-25291）"));
    secrets.unreachable.reset();
}

TEST_F(LaunchTest, AKeyringThatHasNotAnsweredHoldsNothingUp)
{
    auto app = launch();
    ServiceSettings settings;
    settings.instances = { remote("Default") };
    settings.routing.defaultID = settings.instances[0].id;
    secrets.items[settings.instances[0].id.toString(QUuid::WithoutBraces).toUpper()] = "k0";
    // The keyring answers only when the test lets it.
    std::atomic<bool> answer = false;
    secrets.readThrough = [&answer](const QString&, const std::optional<QString>& stored) {
        while (!answer.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return stored;
    };

    // The services are taken while the keyring has not answered yet: the
    // engine and the tray follow once it has.
    app->applyServices(settings);
    EXPECT_TRUE(app->readingKeys());
    EXPECT_FALSE(app->engine().settings.has_value());
    answer = true;
    ASSERT_TRUE(waitUntil([&] { return !app->readingKeys(); }));
    ASSERT_TRUE(app->engine().settings.has_value());
    EXPECT_EQ(app->engine().settings->apiKey, QStringLiteral("k0"));
    EXPECT_FALSE(app->statusItem()->apiKeyMissing);
    secrets.readThrough = nullptr;
}

TEST_F(LaunchTest, FailingDatabaseLetsTheLaunchGoOn)
{
    // A folder where the database file should be: SQLite cannot open it.
    ASSERT_TRUE(QDir().mkpath(QDir(support).filePath("qelt.db")));
    auto app = launch();
    const QStringList got = lines();
    ASSERT_GE(got.size(), 1);
    EXPECT_TRUE(got[0].startsWith(QStringLiteral("数据库打开失败，埋点与术语表本次不可用：")));
    QStringList rest = got;
    rest.removeAt(0);
    EXPECT_EQ(rest, launchLines({ kNoServices }));
    EXPECT_EQ(app->database(), nullptr);
    EXPECT_FALSE(app->history().has_value());
    EXPECT_EQ(app->profiles().size(), qsizetype(AppProfile::builtIn().size()));
    EXPECT_EQ(app->rules().size(), 3u);
    EXPECT_NE(app->statusItem(), nullptr);
}

TEST_F(LaunchTest, MissingDictionaryIsLoggedOnce)
{
    withDictionary = false;
    auto app = launch();
    EXPECT_EQ(lines(), launchLines({ kNoServices }, false));
    ASSERT_TRUE(app->engine().dictionary.has_value());
}

TEST_F(LaunchTest, UserRulesAndStoredScreenshotsAreTidiedAtLaunch)
{
    const QString rules = QDir(support).filePath("rules");
    ASSERT_TRUE(QDir().mkpath(rules));
    QFile good(QDir(rules).filePath("a-good.yaml"));
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    good.write("title: Mine\nweight: 2\n");
    good.close();
    QFile bad(QDir(rules).filePath("b-bad.yml"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("title: [unclosed\n");
    bad.close();

    // One screenshot that no history row names, one row naming a file that is gone.
    const QString images = QDir(support).filePath("history-images");
    ASSERT_TRUE(QDir().mkpath(images));
    QFile orphan(QDir(images).filePath(json::newUuidPngFileName()));
    ASSERT_TRUE(orphan.open(QIODevice::WriteOnly));
    orphan.write("png");
    orphan.close();
    {
        auto db = QeltDatabase::open(QDir(support).filePath("qelt.db"));
        ASSERT_TRUE(db.has_value());
        HistoryEntry entry;
        entry.ts = QDateTime::currentDateTimeUtc();
        entry.channel = "截图翻译";
        entry.imageName = json::newUuidPngFileName();
        ASSERT_TRUE(HistoryRepository(*db).record(entry).has_value());
    }

    auto app = launch();
    const QStringList got = lines();
    ASSERT_GE(got.size(), 3);
    EXPECT_EQ(got[0], QStringLiteral("历史截图收拾：过期/超量 0 张，无引用文件 1 个，失效引用 1 条"));
    EXPECT_TRUE(got[1].startsWith(QStringLiteral("用户规则解析失败：")));
    EXPECT_TRUE(got[1].contains("b-bad.yml"));
    EXPECT_EQ(got[2], QStringLiteral("已装载 4 条规则"));
    EXPECT_FALSE(orphan.exists());
    EXPECT_TRUE(app->history()->referencedImageNames()->isEmpty());
}

TEST_F(LaunchTest, OpenSettingsArgumentAndLaterHandOver)
{
    int presented = 0;
    auto app = std::make_unique<Coordinator>(environment({ "--open-settings" }));
    app->settingsPresenter = [&] { ++presented; };
    app->applicationDidFinishLaunching();
    EXPECT_EQ(presented, 1);
    app->handleArguments({ "--open-settings" });
    EXPECT_EQ(presented, 2);
    app->handleArguments({ "--something-else" });
    EXPECT_EQ(presented, 2);
}

// With a tray the icon comes first: the other steps run from the event loop
// once it is up. What is asked meanwhile waits for them: a settings window
// asked for (the tray menu, a second start) opens once, at the end, and the
// tray warns of no missing key before the services are read.
TEST_F(LaunchTest, WithATrayTheOtherStepsFollowTheIcon)
{
    auto env = environment();
    env.showTray = true;
    int interfacePrepared = 0;
    qsizetype linesWhenPrepared = -1;
    env.prepareInterface = [&] {
        ++interfacePrepared;
        linesWhenPrepared = lines().size();
    };
    int presented = 0;
    auto app = std::make_unique<Coordinator>(std::move(env));
    app->settingsPresenter = [&] { ++presented; };
    app->applicationDidFinishLaunching();
    // Only what the tray itself says (here: that the desktop has none).
    const qsizetype atIcon = lines().size();

    ASSERT_NE(app->statusItem(), nullptr);
    EXPECT_FALSE(app->launchFinished());
    EXPECT_EQ(app->database(), nullptr);
    EXPECT_EQ(interfacePrepared, 0);
    EXPECT_FALSE(app->statusItem()->apiKeyMissing);
    for (const auto& row : app->statusItem()->rows()) {
        EXPECT_FALSE(row.title.startsWith(QStringLiteral("⚠️"))) << row.title.toStdString();
    }
    app->statusItem()->perform(StatusItemController::Command::openSettings);
    app->handleArguments({ "--open-settings" });
    EXPECT_EQ(presented, 0);
    // A second call does not start the steps again.
    app->applicationDidFinishLaunching();

    ASSERT_TRUE(waitUntil([&] { return app->launchFinished(); }, 5000));
    EXPECT_EQ(interfacePrepared, 1);
    EXPECT_EQ(linesWhenPrepared, atIcon);
    EXPECT_EQ(lines().mid(atIcon), launchLines({ kNoServices }));
    EXPECT_NE(app->database(), nullptr);
    EXPECT_TRUE(app->statusItem()->apiKeyMissing);
    EXPECT_EQ(presented, 1);
    serveEventsFor(50);
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(lines().mid(atIcon), launchLines({ kNoServices }));

    // Once launched, a request opens the window at once.
    app->statusItem()->perform(StatusItemController::Command::openSettings);
    EXPECT_EQ(presented, 2);
}

// Without a tray there is no menu to reach the settings from: the settings
// window opens by itself once the launch has read the services and found no
// model service set up (the user's first step), and at every later start
// without an option, whatever the tray did meanwhile. A service set up counts
// without waiting for its key. With a tray nothing changes.
TEST_F(LaunchTest, WithoutATrayTheSettingsWindowStandsInForItsMenu)
{
    enum class Services { none, withoutKey, onDeviceTranslatorOnly, formerConfiguration };
    struct Case {
        const char* name;
        bool tray;
        Services services;
        // The keyring answers only once the start has been looked at.
        bool keyringSilent;
        QStringList arguments;
        // Windows presented by the start, and after a later start without an
        // option that finds the tray as `trayLater` says.
        int atStart;
        int atBareStart;
        std::optional<bool> trayLater = std::nullopt;
    };
    const QList<Case> cases = {
        { "no tray, no service", false, Services::none, false, {}, 1, 2 },
        { "no tray, asked for on the command line", false, Services::none, false, { "--open-settings" }, 1, 2 },
        { "no tray, a service without its key", false, Services::withoutKey, false, {}, 0, 1 },
        { "no tray, a service while the keyring has not answered", false, Services::withoutKey, true, {}, 0, 1 },
        { "no tray, only the on-device translator", false, Services::onDeviceTranslatorOnly, false, {}, 1, 2 },
        { "no tray, a former configuration moved once the keyring answers", false, Services::formerConfiguration, true,
            {}, 0, 1 },
        { "a tray, no service", true, Services::none, false, {}, 0, 0 },
        { "a tray, asked for on the command line", true, Services::none, false, { "--open-settings" }, 1, 1 },
        { "a tray that comes after the start", false, Services::none, false, {}, 1, 1, true },
        { "a tray that goes after the start", true, Services::none, false, {}, 0, 1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& key : defaults.keys()) {
            defaults.remove(key);
        }
        secrets.items.clear();
        ServiceSettings settings;
        if (c.services == Services::withoutKey) {
            settings.instances = { remote("Work") };
        } else if (c.services == Services::onDeviceTranslatorOnly) {
            settings.instances = { translator() };
        }
        if (!settings.instances.isEmpty()) {
            ASSERT_TRUE(ServiceStore(defaults, secrets).save(settings).has_value());
        }
        if (c.services == Services::formerConfiguration) {
            defaults.setData("qelt.provider.config", legacyOpenAI);
            secrets.items["openai"] = "sk-old";
        }
        std::atomic<bool> answer = !c.keyringSilent;
        secrets.readThrough = [&answer](const QString&, const std::optional<QString>& stored) {
            while (!answer.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return stored;
        };

        bool tray = c.tray;
        auto env = environment(c.arguments);
        env.showTray = true;
        env.trayAvailable = [&tray] { return tray; };
        int presented = 0;
        auto app = std::make_unique<Coordinator>(std::move(env));
        app->settingsPresenter = [&] { ++presented; };
        app->applicationDidFinishLaunching();
        ASSERT_TRUE(waitUntil([&] { return app->launchFinished(); }, 5000));
        if (c.keyringSilent) {
            EXPECT_TRUE(app->readingKeys());
            EXPECT_EQ(presented, 0) << "while the keyring has not answered";
            answer = true;
        }
        ASSERT_TRUE(waitUntil([&] { return !app->readingKeys(); }));
        // A window due at the start is waited for; then a moment for one more
        // that must not come.
        waitUntil([&] { return presented >= c.atStart; });
        serveEventsFor(50);
        EXPECT_EQ(presented, c.atStart) << "at the start";

        tray = c.trayLater.value_or(c.tray);
        app->handleArguments({});
        EXPECT_EQ(presented, c.atBareStart) << "at a later start without an option";
        app->handleArguments({ "--open-settings" });
        EXPECT_EQ(presented, c.atBareStart + 1) << "at a later start with --open-settings";
        app.reset();
        secrets.readThrough = nullptr;
    }
}

// Ended (or gone) before the steps after the icon ran: they never run.
TEST_F(LaunchTest, EndedBeforeTheStepsAfterTheIconTheyNeverRun)
{
    for (const bool destroyed : { false, true }) {
        SCOPED_TRACE(destroyed ? "coordinator gone" : "application ending");
        auto env = environment();
        env.showTray = true;
        auto app = std::make_unique<Coordinator>(std::move(env));
        app->applicationDidFinishLaunching();
        const qsizetype before = lines().size();
        if (destroyed) {
            app.reset();
        } else {
            app->applicationWillTerminate();
        }
        serveEventsFor(50);
        EXPECT_EQ(lines().size(), before);
        EXPECT_FALSE(QFile::exists(QDir(support).filePath(QStringLiteral("qelt.db"))));
        if (app) {
            EXPECT_FALSE(app->launchFinished());
        }
    }
}

TEST_F(LaunchTest, TrayCommandsReachTheirTargets)
{
    auto app = launch();
    StatusItemController* item = app->statusItem();
    item->perform(StatusItemController::Command::openRules);
    EXPECT_EQ(openedFolders, QStringList { QDir(support).filePath("rules") });
    EXPECT_TRUE(QDir(QDir(support).filePath("rules")).exists());
    item->perform(StatusItemController::Command::requestPermission);
    EXPECT_EQ(trust().requests, 1);
    EXPECT_EQ(trust().settingsOpenings, 1);
    item->perform(StatusItemController::Command::quit);
    EXPECT_EQ(quits, 1);
    item->perform(StatusItemController::Command::togglePause);
    EXPECT_TRUE(app->pauseState().manual);
}

TEST_F(LaunchTest, HotkeysAndModifierGesturesFollowTheStoredSettings)
{
    struct Case {
        const char* name;
        std::optional<QString> hold; // "qelt.hotkeys.holdScreenshot"
        std::optional<QString> tap; // "qelt.hotkeys.tapRewrite"
        bool holdRunning;
        bool tapRunning;
    };
    const Case cases[] = {
        { "nothing stored", std::nullopt, std::nullopt, true, false },
        { "hold off, tap on Alt", "off", "option", false, true },
        { "tap with a capital letter stays off", "command", "Control", true, false },
        { "tap off", "control", "off", true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.remove("qelt.hotkeys.holdScreenshot");
        defaults.remove("qelt.hotkeys.tapRewrite");
        if (c.hold) {
            defaults.setString("qelt.hotkeys.holdScreenshot", *c.hold);
        }
        if (c.tap) {
            defaults.setString("qelt.hotkeys.tapRewrite", *c.tap);
        }
        auto app = launch();
        EXPECT_EQ(app->modifierHold().isRunning(), c.holdRunning);
        EXPECT_EQ(app->modifierTap().isRunning(), c.tapRunning);
        EXPECT_GT(desktop->simInput().installedCount(), 0);
        // Shutting down removes every input monitor and hotkey.
        app->applicationWillTerminate();
        EXPECT_FALSE(app->modifierHold().isRunning());
        EXPECT_FALSE(app->modifierTap().isRunning());
        EXPECT_EQ(desktop->simInput().installedCount(), 0);
        EXPECT_TRUE(desktop->simHotkeys().registered().empty());
    }
}

TEST_F(LaunchTest, HotkeyRegistrationAndPresses)
{
    // Another application holds Alt+T: the rewrite hotkey still works, and the
    // tray names both shortcuts.
    desktop->simHotkeys().taken.insert({ HotkeyMonitor::Shortcut::t, HotkeyMonitor::Shortcut::option });
    auto app = launch();
    EXPECT_TRUE(lines().contains(QStringLiteral("热键注册：Alt+R 改写 ✅　Alt+T 截图翻译 ❌")));
    EXPECT_EQ(app->statusItem()->hotkeyHint, QStringLiteral("Alt+R 改写输入框　Alt+T 截图翻译"));

    // Bindings from the settings window replace the old ones and the hint.
    HotkeyBindings bindings = HotkeyBindings::defaults();
    bindings.rewrite = { HotkeyMonitor::Shortcut::d, HotkeyMonitor::Shortcut::option, QStringLiteral("Alt+D") };
    desktop->simHotkeys().taken.clear();
    EXPECT_EQ(app->registerHotkeys(bindings), std::make_pair(true, true));
    EXPECT_EQ(lines().last(), QStringLiteral("热键注册：Alt+D 改写 ✅　Alt+T 截图翻译 ✅"));
    EXPECT_EQ(app->statusItem()->hotkeyHint, QStringLiteral("Alt+D 改写输入框　Alt+T 截图翻译"));
    EXPECT_FALSE(desktop->simHotkeys().press(HotkeyMonitor::Shortcut::r, HotkeyMonitor::Shortcut::option));

    EXPECT_TRUE(desktop->simHotkeys().press(HotkeyMonitor::Shortcut::t, HotkeyMonitor::Shortcut::option));
    EXPECT_EQ(app->screenshots().screenshotHotkeyPressedAt(), desktop->clock().now());

    // Paused: the hotkeys do nothing.
    app->setPaused(true, true);
    const qsizetype before = lines().size();
    desktop->simHotkeys().press(HotkeyMonitor::Shortcut::d, HotkeyMonitor::Shortcut::option);
    EXPECT_EQ(lines().size(), before);
}

TEST_F(LaunchTest, FrontApplicationsAreNotedForCrashReports)
{
    auto editor = desktop->addApp(QStringLiteral("org.xfce.mousepad"), QStringLiteral("Mousepad"), 10);
    auto browser = desktop->addApp(QStringLiteral("firefox-esr"), QStringLiteral("Firefox ESR"), 20);
    desktop->setFrontmost(editor);
    auto app = launch();
    // The front application at launch, then every activation.
    EXPECT_EQ(frontmostNoted, QStringList { "org.xfce.mousepad" });
    desktop->activate(browser);
    EXPECT_EQ(frontmostNoted, (QStringList { "org.xfce.mousepad", "firefox-esr" }));
    EXPECT_EQ(app->appMonitor().currentPID, 20);

    app->applicationWillTerminate();
    EXPECT_EQ(desktop->simWorkspace().observerCount(), 0);
    desktop->activate(editor);
    EXPECT_EQ(frontmostNoted.size(), 2);
}

TEST_F(LaunchTest, ActionIconsNoLongerUsedAreRemoved)
{
    auto app = launch();
    ASSERT_TRUE(QDir().mkpath(iconsFolder()));
    auto iconFile = [this](const char* uuid) {
        const QString name = QString::fromLatin1(uuid) + QStringLiteral(".png");
        QFile file(QDir(iconsFolder()).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("png");
        return name;
    };
    const QString kept = iconFile("6F0C1B7A-1111-4C1E-8E2A-0A0B0C0D0E01");
    const QString dropped = iconFile("6F0C1B7A-2222-4C1E-8E2A-0A0B0C0D0E02");
    const QString shared = iconFile("6F0C1B7A-3333-4C1E-8E2A-0A0B0C0D0E03");

    QList<ActionDefinition> actions = app->actions();
    ASSERT_GE(actions.size(), 2);
    actions[0].icon = ActionIcon::file(kept, false);
    actions[1].icon = ActionIcon::file(dropped, false);
    app->applyActions(actions);
    EXPECT_EQ(ActionStore(defaults).load().actions, actions);

    // The second action's icon is replaced by one the first already uses, and
    // a third action takes the shared one.
    actions[1].icon = ActionIcon::file(kept, false);
    if (actions.size() > 2) {
        actions[2].icon = ActionIcon::file(shared, false);
    }
    app->applyActions(actions);
    EXPECT_TRUE(QFile::exists(QDir(iconsFolder()).filePath(kept)));
    EXPECT_FALSE(QFile::exists(QDir(iconsFolder()).filePath(dropped)));
    EXPECT_TRUE(QFile::exists(QDir(iconsFolder()).filePath(shared)));
    EXPECT_EQ(app->actions(), actions);
}

// A database that cannot be opened is said in the tray menu, with its reason,
// not only in the log.
TEST_F(LaunchTest, ADatabaseThatCannotBeOpenedIsToldInTheTrayMenu)
{
    ASSERT_TRUE(QDir().mkpath(QDir(support).filePath(QStringLiteral("qelt.db"))));
    auto app = launch();
    EXPECT_FALSE(app->history().has_value());
    const QStringList warnings = app->statusItem()->warnings;
    ASSERT_EQ(warnings.size(), 1) << warnings.join(u'|').toStdString();
    EXPECT_TRUE(warnings.first().startsWith(QStringLiteral("数据库打不开，历史记录与术语表本次不可用：")))
        << warnings.first().toStdString();
    EXPECT_TRUE(warnings.first().contains(QStringLiteral("qelt.db"))) << warnings.first().toStdString();
    QStringList rows;
    for (const auto& row : app->statusItem()->rows()) {
        rows.append(row.title);
    }
    EXPECT_TRUE(rows.contains(QStringLiteral("⚠️ ") + warnings.first()));
}

// User rule files that fail to load are more than a log line: the tray menu
// warns of them and the settings window gets every one of them, each naming
// its file and line.
TEST_F(LaunchTest, RuleFilesThatFailToLoadAreToldInTheTrayAndTheSettings)
{
    ASSERT_TRUE(writeRuleFilesTwoBad(QDir(support).filePath("rules")));
    auto app = launch();
    EXPECT_EQ(app->rules().size(), 4u);

    const QStringList errors = app->settingsBridge().settingsContext().ruleErrors;
    ASSERT_EQ(errors.size(), 2) << errors.join(u'|').toStdString();
    for (qsizetype i = 0; i < errors.size(); ++i) {
        const RuleFile& file = kRuleFilesTwoBad[i + 1];
        EXPECT_TRUE(errors[i].contains(file.name)) << errors[i].toStdString();
        EXPECT_TRUE(errors[i].contains(QStringLiteral("第 %1 行").arg(file.errorLine))) << errors[i].toStdString();
    }

    const QStringList warnings = app->statusItem()->warnings;
    ASSERT_EQ(warnings.size(), 1) << warnings.join(u'|').toStdString();
    EXPECT_TRUE(warnings.first().contains(QStringLiteral("规则文件没能装载（2 个）")))
        << warnings.first().toStdString();
    QStringList rows;
    for (const auto& row : app->statusItem()->rows()) {
        rows.append(row.title);
    }
    EXPECT_TRUE(rows.contains(QStringLiteral("⚠️ ") + warnings.first()));
}

// A settings file that cannot be read is said once in the tray menu, with
// where its copy is kept.
TEST_F(LaunchTest, AnUnreadableSettingsFileIsToldInTheTrayMenuWithItsCopy)
{
    const QString path = QDir(home.path()).filePath(QStringLiteral(".config/Qelt/defaults.json"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"qelt.rewrite.language\": \"e\xffn\"");
    }
    UserDefaults fromFile(path);
    auto env = environment();
    env.defaults = &fromFile;
    auto app = std::make_unique<Coordinator>(std::move(env));
    app->applicationDidFinishLaunching();
    ASSERT_TRUE(waitUntil([&] { return !app->statusItem()->warnings.isEmpty(); }, 5000));
    const QStringList kept
        = QDir(QFileInfo(path).absolutePath()).entryList({ QStringLiteral("defaults.json.unreadable-*") }, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    const QStringList warnings = app->statusItem()->warnings;
    ASSERT_EQ(warnings.size(), 1) << warnings.join(u'|').toStdString();
    EXPECT_TRUE(warnings.first().contains(QStringLiteral("设置文件无法读取"))) << warnings.first().toStdString();
    EXPECT_TRUE(warnings.first().contains(QDir(QFileInfo(path).absolutePath()).filePath(kept.first())))
        << warnings.first().toStdString();
}

// A settings file whose only damage is a byte that is not UTF-8 (one text
// saved in another encoding): the launch reads it with the byte replaced, the
// configured service is still there, nothing rewrites the file, and the tray
// says where its copy is kept.
TEST_F(LaunchTest, ASettingsFileWithAStrayByteKeepsItsServicesAndIsNotRewritten)
{
    const QString path = QDir(home.path()).filePath(QStringLiteral(".config/Qelt/defaults.json"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    const auto readFile = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const ServiceInstance service = remote(QStringLiteral("Loopback"));
    {
        UserDefaults first(path);
        auto env = environment();
        env.defaults = &first;
        auto app = std::make_unique<Coordinator>(std::move(env));
        app->applicationDidFinishLaunching();
        ServiceSettings settings;
        settings.instances = { service };
        settings.routing.defaultID = service.id;
        ASSERT_TRUE(ServiceStore(first, secrets).save(settings).has_value());
        RecordWriter::drainAll();
    }
    QByteArray damaged = readFile();
    ASSERT_EQ(damaged.count("Loopback"), 1) << damaged.toStdString();
    damaged.replace("Loopback",
        "Loop\xff"
        "back");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(damaged), damaged.size());
    }

    UserDefaults fromFile(path);
    auto env = environment();
    env.defaults = &fromFile;
    auto app = std::make_unique<Coordinator>(std::move(env));
    app->applicationDidFinishLaunching();
    ASSERT_TRUE(waitUntil([&] { return app->launchFinished(); }, 5000));
    RecordWriter::drainAll();
    ASSERT_EQ(app->services().instances.size(), 1);
    EXPECT_EQ(app->services().instances.front().id, service.id);
    EXPECT_EQ(app->services().instances.front().name, QStringLiteral("Loop\uFFFDback"));
    EXPECT_EQ(readFile(), damaged);
    const QDir folder = QFileInfo(path).absoluteDir();
    const QStringList kept = folder.entryList({ QStringLiteral("defaults.json.unreadable-*") }, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    ASSERT_TRUE(waitUntil([&] { return !app->statusItem()->warnings.isEmpty(); }, 5000));
    const QStringList warnings = app->statusItem()->warnings;
    ASSERT_EQ(warnings.size(), 1) << warnings.join(u'|').toStdString();
    EXPECT_TRUE(warnings.first().contains(folder.filePath(kept.first()))) << warnings.first().toStdString();
    EXPECT_FALSE(warnings.first().contains(QStringLiteral("恢复默认"))) << warnings.first().toStdString();
}

// The support folder holds the history, selected text and window titles: an
// older version's folder readable by everyone is the user's alone after launch.
TEST_F(LaunchTest, TheSupportFolderIsTheUsersAloneAfterLaunch)
{
    auto modeOf = [](const QString& path) {
        struct stat info {
        };
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    };
    const mode_t savedMask = ::umask(022);
    ASSERT_TRUE(QDir().mkpath(QDir(support).filePath(QStringLiteral("crashes"))));
    {
        QFile file(QDir(support).filePath(QStringLiteral("last-selection.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("选中的文字");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(support).constData(), 0755), 0);
    ASSERT_EQ(
        ::chmod(QFile::encodeName(QDir(support).filePath(QStringLiteral("last-selection.txt"))).constData(), 0644), 0);
    auto app = launch();
    ::umask(savedMask);
    EXPECT_EQ(modeOf(support), 0700);
    EXPECT_EQ(modeOf(QDir(support).filePath(QStringLiteral("crashes"))), 0700);
    EXPECT_EQ(modeOf(QDir(support).filePath(QStringLiteral("last-selection.txt"))), 0600);
    EXPECT_EQ(modeOf(QDir(support).filePath(QStringLiteral("qelt.db"))), 0600);
}
