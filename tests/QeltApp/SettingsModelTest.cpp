#include "QeltApp/settings/SettingsModel.h"

#include "QeltCore/UserDefaults.h"
#include "QeltLLM/KeychainStore.h"
#include "QeltLLM/support/InMemorySecretStore.h"
#include "QeltLLM/support/LoopbackServer.h"
#include "QeltLLM/support/StreamHelpers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace qelt;
using namespace qelt::test;

namespace
{

ProviderPreset presetNamed(const QString& id)
{
    for (const ProviderPreset& preset : ProviderPreset::makeAll(true)) {
        if (preset.id() == id) {
            return preset;
        }
    }
    ADD_FAILURE() << "no preset " << id.toStdString();
    return {};
}

QByteArray openAIProbeReply()
{
    return "data: {\"choices\":[{\"delta\":{\"content\":\"p\"}}]}\n\ndata: [DONE]\n\n";
}

// A model over a real settings file and the in-memory secret store; every
// commit is recorded.
class SettingsModelTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.json"));
    InMemorySecretStore secrets;
    QList<ServiceSettings> commits;
    std::unique_ptr<SettingsModel> model;
    LoopbackServer server;

    void makeModel()
    {
        model = std::make_unique<SettingsModel>(
            ServiceStore(*defaults, secrets), [this](const ServiceSettings& settings) { commits.append(settings); });
    }

    void SetUp() override
    {
        makeModel();
    }

    // What a restart would read.
    ServiceSettings stored()
    {
        return ServiceStore(*defaults, secrets).load();
    }

    QString account(const QUuid& id) const
    {
        return id.toString(QUuid::WithoutBraces).toUpper();
    }

    // A free endpoint on the loopback server, selected, with a key.
    QUuid addLocalService(const QString& key = "sk-local")
    {
        model->addInstance(presetNamed("custom"));
        model->setBaseURLText(server.url("/v1/").toString());
        model->commitBaseURL();
        model->update(true, [](ServiceInstance& s) { s.model = "local-model"; });
        model->setKey(key);
        return *model->selection();
    }

    QString statusText() const
    {
        return model->status() ? model->status()->text : QStringLiteral("(none)");
    }
};

TEST_F(SettingsModelTest, AddingFromPresetsNamesSelectsAndSetsTheDefault)
{
    model->addInstance(presetNamed("openai"));
    const QUuid first = *model->selection();
    EXPECT_EQ(model->settings().routing.defaultID, first);
    EXPECT_EQ(model->settings().instances.first().name, "OpenAI");
    EXPECT_EQ(model->baseURLText(), "https://api.openai.com/v1");
    EXPECT_EQ(commits.size(), 1);

    model->addInstance(presetNamed("openai"));
    model->addInstance(presetNamed("openai"));
    QStringList names;
    for (const auto& instance : model->settings().instances) {
        names << instance.name;
    }
    EXPECT_EQ(names, (QStringList { "OpenAI", "OpenAI 2", "OpenAI 3" }));
    EXPECT_EQ(model->settings().routing.defaultID, first) << "an existing default stays";
    EXPECT_EQ(stored(), model->settings());

    // The on-device translator is added once; the second request selects it.
    model->addInstance(presetNamed(ProviderPreset::appleTranslationID));
    const QUuid local = *model->selection();
    model->setSelection(first);
    const int before = commits.size();
    model->addInstance(presetNamed(ProviderPreset::appleTranslationID));
    EXPECT_EQ(model->selection(), local);
    EXPECT_EQ(commits.size(), before);
    EXPECT_EQ(model->settings().instances.size(), 4);
}

TEST_F(SettingsModelTest, TheOnDeviceTranslatorNeverBecomesTheDefault)
{
    model->addInstance(presetNamed(ProviderPreset::appleTranslationID));
    const QUuid local = *model->selection();
    EXPECT_FALSE(model->settings().routing.defaultID) << "first service added, but it only translates";

    model->addInstance(presetNamed("deepseek"));
    const QUuid remote = *model->selection();
    EXPECT_EQ(model->settings().routing.defaultID, remote);

    model->setDefault(local);
    EXPECT_EQ(model->settings().routing.defaultID, remote);

    // A free endpoint that is the default and is switched to on-device
    // translation hands the default on.
    model->addInstance(presetNamed("custom"));
    const QUuid custom = *model->selection();
    model->setDefault(custom);
    model->update(false, [](ServiceInstance& s) { s.kind = ProviderKind::appleTranslation; });
    EXPECT_EQ(model->settings().routing.defaultID, remote);
    EXPECT_EQ(stored().routing.defaultID, remote);

    // Removing the default leaves only translators: no default is stored.
    model->setSelection(remote);
    model->removeSelected();
    EXPECT_FALSE(model->settings().routing.defaultID);
    EXPECT_EQ(model->selection(), local) << "selection follows the first instance";
}

TEST_F(SettingsModelTest, BaseAddressField)
{
    model->addInstance(presetNamed("custom"));
    const int afterAdd = commits.size();
    struct Case {
        const char* name;
        QString text;
        bool invalid;
        QString storedBase;
        int newCommits;
    };
    const Case cases[] = {
        { "blanks only: not flagged, nothing stored", "   ", false, "https://", 0 },
        { "bare word without scheme", "localhost", true, "https://", 0 },
        { "scheme without host", "http://", true, "https://", 0 },
        { "valid address, trimmed", "  http://127.0.0.1:9/v1 ", false, "http://127.0.0.1:9/v1", 1 },
        { "the same address again: nothing stored or called back", "http://127.0.0.1:9/v1", false,
            "http://127.0.0.1:9/v1", 0 },
        { "not an address at all", "http://exa mple.com", true, "http://127.0.0.1:9/v1", 0 },
    };
    int seen = afterAdd;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->setBaseURLText(c.text);
        model->commitBaseURL();
        EXPECT_EQ(model->baseURLInvalid(), c.invalid);
        EXPECT_EQ(model->baseURLText(), c.text) << "the user's text stays";
        EXPECT_EQ(stored().instances.first().baseURL.toString(), c.storedBase);
        EXPECT_EQ(commits.size() - seen, c.newCommits);
        seen = commits.size();
    }
    EXPECT_TRUE(stored().instances.first().isCustomized);
}

TEST_F(SettingsModelTest, EditsSaveAndCallBackEveryTime)
{
    model->addInstance(presetNamed("anthropic"));
    const int before = commits.size();
    model->update(false, [](ServiceInstance& s) { s.name = s.name; });
    EXPECT_EQ(commits.size(), before + 1) << "no equality test";
    EXPECT_FALSE(model->settings().instances.first().isCustomized);
    model->update(true, [](ServiceInstance& s) { s.model = "claude-opus-4-1"; });
    EXPECT_TRUE(stored().instances.first().isCustomized);
    EXPECT_EQ(stored().instances.first().model, "claude-opus-4-1");

    model->setSelection(std::nullopt);
    model->update(true, [](ServiceInstance& s) { s.model = "x"; });
    EXPECT_EQ(commits.size(), before + 2) << "nothing selected: nothing happens";
}

TEST_F(SettingsModelTest, KeysAreStoredTrimmedAndDeletedWhenEmpty)
{
    model->addInstance(presetNamed("openai"));
    const QUuid id = *model->selection();
    const int before = commits.size();

    model->setKey(" sk-abc\n");
    EXPECT_EQ(secrets.items[account(id)], "sk-abc");
    {
        QFile file(dir.filePath("defaults.json"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("sk-abc")) << "keys never reach the settings file";
    }
    EXPECT_EQ(model->apiKey(), " sk-abc\n") << "the field keeps what was typed";
    EXPECT_TRUE(model->keyedIDs().contains(id));
    EXPECT_EQ(commits.size(), before + 1);

    model->setKey("   ");
    EXPECT_FALSE(secrets.items.contains(account(id)));
    EXPECT_EQ(model->apiKey(), "   ");
    EXPECT_FALSE(model->keyedIDs().contains(id));

    model->setKey("sk-new");
    secrets.refuseSet = -25308;
    model->setKey("sk-newer");
    EXPECT_TRUE(model->status() && model->status()->isError);
    EXPECT_TRUE(statusText().startsWith("密钥环写入失败：")) << statusText().toStdString();
    EXPECT_EQ(secrets.items[account(id)], "sk-new");
    EXPECT_EQ(model->apiKey(), "sk-newer");
    EXPECT_EQ(commits.size(), before + 3) << "a refused write reaches nobody";

    // A reopened model reads the key back into the field.
    secrets.refuseSet.reset();
    makeModel();
    model->setSelection(id);
    EXPECT_EQ(model->apiKey(), "sk-new");
    EXPECT_TRUE(model->keyedIDs().contains(id));
}

TEST_F(SettingsModelTest, RemovalMovesTheSelectionAndTheDefault)
{
    model->addInstance(presetNamed("openai"));
    const QUuid a = *model->selection();
    model->setKey("sk-a");
    model->addInstance(presetNamed("deepseek"));
    const QUuid b = *model->selection();
    model->addInstance(presetNamed("moonshot"));
    const QUuid c = *model->selection();
    model->setOverride(ServiceChannel::translate, c);

    model->removeSelected();
    EXPECT_EQ(model->selection(), a) << "the default is selected afterwards";
    EXPECT_TRUE(stored().routing.overrides.empty());

    model->removeSelected();
    EXPECT_FALSE(secrets.items.contains(account(a)));
    EXPECT_EQ(model->settings().routing.defaultID, b);
    EXPECT_EQ(model->selection(), b);

    model->removeSelected();
    EXPECT_FALSE(model->selection());
    EXPECT_TRUE(model->apiKey().isEmpty());
    EXPECT_TRUE(model->baseURLText().isEmpty());
    EXPECT_TRUE(stored().instances.isEmpty());

    const int before = commits.size();
    model->removeSelected();
    EXPECT_EQ(commits.size(), before);
}

TEST_F(SettingsModelTest, AFailedRemovalKeepsServiceAndKeyTogether)
{
    model->addInstance(presetNamed("openai"));
    const QUuid id = *model->selection();
    model->setKey("sk-keep");
    const ServiceSettings before = model->settings();
    const int commitsBefore = commits.size();

    secrets.refuseRemove = -25308;
    model->removeSelected();
    EXPECT_TRUE(statusText().startsWith("删除失败：")) << statusText().toStdString();
    EXPECT_TRUE(model->status()->isError);
    EXPECT_EQ(model->settings(), before) << "the service is still listed";
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(secrets.items[account(id)], "sk-keep");
    EXPECT_EQ(model->selection(), id);
    EXPECT_EQ(commits.size(), commitsBefore);

    secrets.refuseRemove.reset();
    model->removeSelected();
    EXPECT_TRUE(model->settings().instances.isEmpty());
    EXPECT_TRUE(secrets.items.empty());
}

TEST_F(SettingsModelTest, FetchingModelsFromTheLocalService)
{
    const QUuid id = addLocalService(" sk-local ");
    server.route("GET", "/v1/models", ScriptedReply::json(200, R"({"data":[{"id":"zeta"},{"id":"alpha"}]})"));
    model->fetchModels();
    EXPECT_TRUE(model->isBusy());
    EXPECT_EQ(statusText(), "正在拉取模型…");
    ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
    EXPECT_EQ(model->fetchedModels(), (QStringList { "alpha", "zeta" }));
    EXPECT_EQ(statusText(), "✅ 取到 2 个模型");
    EXPECT_FALSE(model->status()->isError);
    // The key is sent as it is stored: trimmed.
    EXPECT_EQ(server.requests().last().header("Authorization"), "Bearer sk-local");

    server.route("GET", "/v1/models", ScriptedReply::json(401, R"({"error":{"message":"bad key"}})"));
    model->fetchModels();
    ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
    EXPECT_EQ(statusText(), "❌ 鉴权失败（401）：bad key");
    EXPECT_TRUE(model->status()->isError);
    EXPECT_EQ(model->fetchedModels(), (QStringList { "alpha", "zeta" })) << "a failure keeps the fetched names";

    // Selecting the same service again reloads nothing.
    model->setRevealKey(true);
    model->setSelection(id);
    EXPECT_TRUE(model->revealKey());
    EXPECT_EQ(model->fetchedModels().size(), 2);

    model->setKey("");
    const int requests = server.requests().size();
    model->fetchModels();
    EXPECT_EQ(statusText(), "拉取模型需要先填 API Key —— /models 和聊天端点是同一套鉴权");
    EXPECT_EQ(server.requests().size(), requests);
}

TEST_F(SettingsModelTest, ACheckAnsweringAfterTheUserMovedOnIsDropped)
{
    const QUuid first = addLocalService();
    model->addInstance(presetNamed("openai"));
    const QUuid second = *model->selection();
    model->setSelection(first);

    ScriptedReply slow = ScriptedReply::json(200, R"({"data":[{"id":"late"}]})");
    slow.headDelayMs = 300;
    server.route("GET", "/v1/models", slow);
    model->fetchModels();
    model->setSelection(second);
    ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
    EXPECT_TRUE(model->fetchedModels().isEmpty());
    EXPECT_FALSE(model->status());

    // The key and service are the ones of the click, not of the moment the
    // request leaves.
    model->setSelection(first);
    server.route("POST", "/v1/chat/completions", ScriptedReply::events(openAIProbeReply()));
    model->testConnection();
    model->setKey("sk-typed-later");
    ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
    EXPECT_EQ(server.requests().last().header("Authorization"), "Bearer sk-local");
    EXPECT_EQ(statusText(), "✅ 连接正常 · local-model");
}

TEST_F(SettingsModelTest, ConnectionTest)
{
    addLocalService();
    server.route("POST", "/v1/chat/completions", ScriptedReply::json(500, R"({"error":{"message":"boom"}})"));
    model->testConnection();
    EXPECT_EQ(statusText(), "正在连接…");
    ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
    EXPECT_EQ(statusText(), "❌ 服务端错误（500）：boom");
    EXPECT_TRUE(model->status()->isError);

    model->setKey(" ");
    model->testConnection();
    EXPECT_EQ(statusText(), "先填 API Key");

    // The on-device translator is tested without a key; the desktop has no
    // such translator, which is what the test reports.
    model->addInstance(presetNamed(ProviderPreset::appleTranslationID));
    model->fetchModels();
    EXPECT_EQ(statusText(), "拉取模型需要先填 API Key —— /models 和聊天端点是同一套鉴权");
    model->testConnection();
    ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
    EXPECT_TRUE(statusText().startsWith("❌ ")) << statusText().toStdString();
}

// The desktop session's keyring, where the test run provides one: the key goes
// there and nowhere else, and leaves with its service.
TEST_F(SettingsModelTest, KeysLiveInTheSessionKeyringOnly)
{
    KeychainStore keyring("org.qelt.settings-test." + QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (const auto probe = keyring.set("probe", "probe"); !probe) {
        GTEST_SKIP() << "no Secret Service reachable in this session: " << probe.error().description().toStdString();
    }
    ASSERT_TRUE(keyring.remove("probe"));
    model = std::make_unique<SettingsModel>(ServiceStore(*defaults, keyring), nullptr);
    model->addInstance(presetNamed("openai"));
    const QUuid id = *model->selection();
    model->setKey(" sk-keyring-secret ");
    // The keyring is another process: the key is written away from this
    // thread, and done once it reads back.
    ASSERT_TRUE(waitUntil([&] { return !model->isWritingKey(); }));
    EXPECT_FALSE(model->status()) << statusText().toStdString();
    EXPECT_EQ(keyring.value(account(id)), "sk-keyring-secret");
    EXPECT_TRUE(model->keyedIDs().contains(id));
    QFile file(dir.filePath("defaults.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("sk-keyring-secret"));

    model->removeSelected();
    ASSERT_TRUE(waitUntil([&] { return model->settings().instances.isEmpty(); }));
    EXPECT_FALSE(keyring.value(account(id)));
    // The model's keys go before the keyring they ask.
    model.reset();
}

TEST_F(SettingsModelTest, SignalsFireOnlyForRealChanges)
{
    int changes = 0;
    QObject::connect(model.get(), &SettingsModel::changed, [&] { ++changes; });
    model->setSelection(std::nullopt);
    model->setRevealKey(false);
    model->setBaseURLText(QString());
    EXPECT_EQ(changes, 0);
    model->setRevealKey(true);
    EXPECT_EQ(changes, 1);
}

} // namespace
