#include "QeltLLM/ProviderPreset.h"
#include "QeltLLM/ServiceStore.h"

#include "QeltCore/Json.h"
#include "QeltCore/UserDefaults.h"

#include "common/TestEnvironment.h"
#include "QeltLLM/support/InMemorySecretStore.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace
{

class ServiceStoreTest : public ::testing::Test
{
protected:
    UserDefaults defaults;
    InMemorySecretStore secrets;
    ServiceStore store { defaults, secrets };

    void setLegacy(const QByteArray& json)
    {
        defaults.setData("qelt.provider.config", json);
    }
};

const QByteArray legacyOpenAI
    = R"({"id":"openai","displayName":"OpenAI","kind":"openAICompatible","baseURL":"https://api.openai.com/v1","model":"gpt-4o-mini"})";

TEST_F(ServiceStoreTest, FreshInstallStoresAnEmptyDocumentOnce)
{
    EXPECT_FALSE(store.hasStoredSettings());
    EXPECT_FALSE(store.migrateLegacyIfNeeded());
    EXPECT_TRUE(store.hasStoredSettings());
    EXPECT_EQ(defaults.data("qelt.services"), QByteArray(R"({"instances":[],"routing":{"overrides":[]}})"));
    EXPECT_EQ(store.load(), ServiceSettings {});
    secrets.items["openai"] = "sk-late";
    EXPECT_FALSE(store.migrateLegacyIfNeeded()); // never again
}

TEST_F(ServiceStoreTest, LegacyPresetConfigurationMovesWithItsKey)
{
    setLegacy(legacyOpenAI);
    secrets.items["openai"] = "sk-old";
    const auto report = store.migrateLegacyIfNeeded();
    ASSERT_TRUE(report);
    EXPECT_EQ(*report, (ServiceStore::MigrationReport { { "OpenAI" }, 1 }));

    const ServiceSettings settings = store.load();
    ASSERT_EQ(settings.instances.size(), 1);
    const ServiceInstance& instance = settings.instances.first();
    EXPECT_EQ(instance.presetID, "openai");
    EXPECT_FALSE(instance.isCustomized);
    EXPECT_EQ(settings.routing.defaultID, instance.id);
    EXPECT_EQ(store.apiKey(instance), "sk-old");
    EXPECT_FALSE(secrets.items.contains("openai")); // the old item is gone
    EXPECT_TRUE(defaults.contains("qelt.provider.config")); // the former configuration is never removed
}

TEST_F(ServiceStoreTest, LegacyMigrationCases)
{
    struct Case {
        const char* name;
        QByteArray legacy; // empty: none
        std::map<QString, QString> keys; // old accounts
        QStringList migrated;
        int carried;
        QString defaultName;
        std::map<QString, bool> customized; // by name
    };
    const QByteArray legacyCustom
        = R"({"id":"custom","displayName":"My Gateway","kind":"openAICompatible","baseURL":"http://10.0.0.2:8080/v1","model":"qwen"})";
    const QByteArray legacyTweaked
        = R"({"id":"deepseek","displayName":"DeepSeek","kind":"openAICompatible","baseURL":"https://api.deepseek.com/v1","model":"deepseek-reasoner"})";
    const QList<Case> cases = {
        { "former configuration without key", legacyOpenAI, {}, { "OpenAI" }, 0, "OpenAI", { { "OpenAI", false } } },
        { "custom former configuration", legacyCustom, { { "custom", "k1" } }, { "My Gateway" }, 1, "My Gateway",
            { { "My Gateway", true } } },
        { "former model differs from the preset", legacyTweaked, {}, { "DeepSeek" }, 0, "DeepSeek",
            { { "DeepSeek", true } } },
        { "keys under two presets, no former configuration", "", { { "moonshot", "k2" }, { "anthropic", "k1" } },
            { "Anthropic", "Moonshot" }, 2, "Anthropic", { { "Anthropic", false }, { "Moonshot", false } } },
        { "former configuration plus another preset key", legacyOpenAI, { { "xai", "kx" } },
            { "OpenAI", "Grok（xAI）" }, 1, "OpenAI", {} },
        { "empty key is not carried", "", { { "gemini", "" } }, { "Gemini" }, 0, "Gemini", {} },
        { "unreadable former configuration", "{not json", {}, {}, 0, "", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults freshDefaults;
        InMemorySecretStore freshSecrets;
        freshSecrets.items = c.keys;
        if (!c.legacy.isEmpty()) {
            freshDefaults.setData("qelt.provider.config", c.legacy);
        }
        ServiceStore fresh(freshDefaults, freshSecrets);
        const auto report = fresh.migrateLegacyIfNeeded();
        EXPECT_EQ(report.has_value(), !c.migrated.isEmpty());
        if (report) {
            EXPECT_EQ(report->migrated, c.migrated);
            EXPECT_EQ(report->carriedKeys, c.carried);
        }
        const ServiceSettings settings = fresh.load();
        EXPECT_EQ(settings.defaultInstance() ? settings.defaultInstance()->name : QString(), c.defaultName);
        for (const ServiceInstance& instance : settings.instances) {
            if (auto it = c.customized.find(instance.name); it != c.customized.end()) {
                EXPECT_EQ(instance.isCustomized, it->second) << instance.name.toStdString();
            }
        }
        if (QString(c.name) == "empty key is not carried") {
            EXPECT_TRUE(freshSecrets.items.contains("gemini")); // the old item stays
            EXPECT_FALSE(fresh.apiKey(settings.instances.first()));
        }
        if (QString(c.name) == "custom former configuration") {
            EXPECT_TRUE(settings.instances.first().allowsCustomEndpoint());
            EXPECT_EQ(settings.instances.first().baseURL, QUrl("http://10.0.0.2:8080/v1"));
            EXPECT_EQ(settings.instances.first().model, "qwen");
        }
    }
}

TEST_F(ServiceStoreTest, AFormerKeyThatCannotBeMovedKeepsTheServiceWithoutIt)
{
    setLegacy(legacyOpenAI);
    secrets.items["openai"] = "sk-precious-1234";
    secrets.items["moonshot"] = "sk-moon";
    // Every copy reads back wrong.
    secrets.readThrough = [](const QString& account, const std::optional<QString>& stored) -> std::optional<QString> {
        if (account == "openai" || account == "moonshot") {
            return stored;
        }
        return stored ? std::optional<QString>(*stored + "garbled") : std::nullopt;
    };
    LogCapture log;
    const auto report = store.migrateLegacyIfNeeded();
    ASSERT_TRUE(report);
    // The user's own service stays (and is the default); the preset whose key
    // could not be verified is dropped as before.
    EXPECT_EQ(report->migrated, QStringList { "OpenAI" });
    EXPECT_EQ(report->carriedKeys, 0);
    const ServiceSettings settings = store.load();
    ASSERT_EQ(settings.instances.size(), 1);
    EXPECT_EQ(settings.routing.defaultID, settings.instances.first().id);
    secrets.readThrough = nullptr;
    EXPECT_FALSE(store.apiKey(settings.instances.first())); // no stray copy passes for the key
    EXPECT_EQ(secrets.items["openai"], "sk-precious-1234"); // the key is left where it was
    EXPECT_EQ(secrets.items["moonshot"], "sk-moon");
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().contains("OpenAI"));
    EXPECT_FALSE(log.lines().first().contains("sk-precious"));

    // A store that refuses every write: same outcome, nothing to clean up.
    UserDefaults otherDefaults;
    InMemorySecretStore refusing;
    refusing.items["openai"] = "sk-2";
    refusing.refuseSet = -25308;
    otherDefaults.setData("qelt.provider.config", legacyOpenAI);
    ServiceStore other(otherDefaults, refusing);
    EXPECT_EQ(other.migrateLegacyIfNeeded()->migrated, QStringList { "OpenAI" });
    EXPECT_EQ(refusing.items.size(), 1u);
}

TEST_F(ServiceStoreTest, LoadBringsUncustomisedInstancesBackToTheirPreset)
{
    ServiceInstance follows(*ProviderPreset::preset("openai"), json::newUuid());
    follows.model = "gpt-3.5-turbo";
    ServiceInstance own(*ProviderPreset::preset("openai"), json::newUuid(), "Mine");
    own.isCustomized = true;
    own.model = "my-model";
    ServiceInstance customPreset(*ProviderPreset::preset("custom"), json::newUuid());
    customPreset.baseURL = QUrl("http://localhost:11434/v1");
    customPreset.model = "llama";
    ServiceInstance unknownPreset(*ProviderPreset::preset("openai"), json::newUuid(), "Old");
    unknownPreset.presetID = "retired";
    unknownPreset.model = "kept";
    ASSERT_TRUE(store.save({ { follows, own, customPreset, unknownPreset }, {} }));

    const ServiceSettings loaded = store.load();
    EXPECT_EQ(loaded.instances[0].model, "gpt-4o-mini");
    EXPECT_EQ(loaded.instances[1].model, "my-model");
    EXPECT_EQ(loaded.instances[2].baseURL.toString(), "https://");
    EXPECT_EQ(loaded.instances[2].model, "");
    EXPECT_EQ(loaded.instances[3].model, "kept");
    // Written back.
    EXPECT_EQ(ServiceSettings::fromJson(*defaults.data("qelt.services")), loaded);
}

TEST_F(ServiceStoreTest, UnreadableDocumentIsLeftAloneUntilTheNextSave)
{
    defaults.setData("qelt.services", "{\"instances\":[oops");
    EXPECT_TRUE(store.hasStoredSettings());
    EXPECT_FALSE(store.migrateLegacyIfNeeded());
    EXPECT_EQ(store.load(), ServiceSettings {});
    EXPECT_EQ(defaults.data("qelt.services"), QByteArray("{\"instances\":[oops"));
}

TEST_F(ServiceStoreTest, ADocumentNestedTooDeepIsUnreadableNotACrash)
{
    const QByteArray deep = "{\"instances\":" + QByteArray(60'000, '[') + QByteArray(60'000, ']') + "}";
    defaults.setData("qelt.services", deep);
    EXPECT_EQ(store.load(), ServiceSettings {});
    EXPECT_EQ(defaults.data("qelt.services"), deep);
}

TEST_F(ServiceStoreTest, KeysAreTrimmedAndEmptyKeysRemoveTheItem)
{
    const QUuid id = json::newUuid();
    const QString account = json::uuidString(id);
    ASSERT_TRUE(store.setAPIKey(QStringLiteral("  sk-abc \n"), id));
    EXPECT_EQ(secrets.items[account], "sk-abc");
    EXPECT_EQ(store.apiKey(id), "sk-abc");
    for (const std::optional<QString>& empty :
        { std::optional<QString>(), std::optional<QString>(""), std::optional<QString>(" \n\t ") }) {
        secrets.items[account] = "x";
        ASSERT_TRUE(store.setAPIKey(empty, id));
        EXPECT_FALSE(secrets.items.contains(account));
    }
    secrets.refuseSet = -25291;
    const auto refused = store.setAPIKey(QStringLiteral("k"), id);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().secrets, KeychainError { -25291 });
}

TEST_F(ServiceStoreTest, RemovingAnInstanceRemovesItsKeyThenSaves)
{
    ServiceInstance a(*ProviderPreset::preset("openai"), json::newUuid());
    ServiceInstance b(*ProviderPreset::preset("anthropic"), json::newUuid());
    ServiceSettings settings { { a, b }, { a.id, { { ServiceChannel::translate, a.id } } } };
    ASSERT_TRUE(store.save(settings));
    secrets.items[a.secretAccount()] = "ka";

    ASSERT_TRUE(store.remove(a.id, settings));
    EXPECT_FALSE(secrets.items.contains(a.secretAccount()));
    const ServiceSettings saved = store.load();
    EXPECT_EQ(saved.routing.defaultID, b.id);
    EXPECT_TRUE(saved.routing.overrides.empty());

    // A refused key removal: the caller's settings have lost the instance, the
    // stored document has not.
    secrets.refuseRemove = -25308;
    const auto failed = store.remove(b.id, settings);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(settings.instances.isEmpty());
    EXPECT_EQ(store.load().instances.size(), 1);
}

} // namespace
