#include "QeltLLM/ProviderPreset.h"
#include "QeltLLM/ServiceSettings.h"

#include "QeltCore/Json.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace
{

ServiceInstance makeInstance(const char* uuid, const QString& name, ProviderKind kind = ProviderKind::openAICompatible,
    std::optional<QString> presetID = std::nullopt)
{
    return ServiceInstance(QUuid::fromString(QLatin1String(uuid)), name, std::move(presetID), true, kind,
        QUrl("https://h.example/v1"), "m");
}

const char* idA = "AAAAAAAA-0000-0000-0000-000000000001";
const char* idB = "BBBBBBBB-0000-0000-0000-000000000002";
const char* idC = "CCCCCCCC-0000-0000-0000-000000000003";
const char* idGone = "DDDDDDDD-0000-0000-0000-000000000004";

QUuid uuid(const char* text)
{
    return QUuid::fromString(QLatin1String(text));
}

TEST(ServiceSettingsTest, ChannelLookupFallsBackFromOverrideToDefaultToFirst)
{
    ServiceSettings settings { { makeInstance(idA, "A"), makeInstance(idB, "B"), makeInstance(idC, "C") }, {} };
    struct Case {
        const char* name;
        ServiceRouting routing;
        ServiceChannel channel;
        std::optional<QUuid> expected;
    };
    const QList<Case> cases = {
        { "override", { uuid(idB), { { ServiceChannel::translate, uuid(idC) } } }, ServiceChannel::translate,
            uuid(idC) },
        { "default when no override", { uuid(idB), { { ServiceChannel::translate, uuid(idC) } } },
            ServiceChannel::rewrite, uuid(idB) },
        { "override naming a removed instance", { uuid(idB), { { ServiceChannel::screenshot, uuid(idGone) } } },
            ServiceChannel::screenshot, uuid(idB) },
        { "default naming a removed instance", { uuid(idGone), {} }, ServiceChannel::rewrite, uuid(idA) },
        { "no routing at all", {}, ServiceChannel::translate, uuid(idA) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.routing = c.routing;
        const auto found = settings.instance(c.channel);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->id, *c.expected);
    }
    settings.routing = { uuid(idGone), {} };
    EXPECT_EQ(settings.defaultInstance()->id, uuid(idA));
    EXPECT_FALSE(settings.instance(std::optional<QUuid>()));

    const ServiceSettings empty;
    for (ServiceChannel channel : allServiceChannels) {
        EXPECT_FALSE(empty.instance(channel));
    }
    EXPECT_FALSE(empty.defaultInstance());
}

TEST(ServiceSettingsTest, OnDeviceDefaultServesRewriteButTheChannelRefusesIt)
{
    ServiceSettings settings { { makeInstance(idA, "系统翻译", ProviderKind::appleTranslation) }, { uuid(idA), {} } };
    EXPECT_EQ(settings.instance(ServiceChannel::rewrite)->kind, ProviderKind::appleTranslation);
    EXPECT_FALSE(accepts(ServiceChannel::rewrite, ProviderKind::appleTranslation));
    EXPECT_TRUE(accepts(ServiceChannel::translate, ProviderKind::appleTranslation));
    EXPECT_TRUE(accepts(ServiceChannel::screenshot, ProviderKind::appleTranslation));
    EXPECT_FALSE(canBeDefault(ProviderKind::appleTranslation));
    EXPECT_TRUE(canBeDefault(ProviderKind::openAICompatible));
    EXPECT_TRUE(canBeDefault(ProviderKind::anthropic));
    EXPECT_EQ(displayName(ServiceChannel::screenshot), "截图翻译");
    EXPECT_EQ(note(ServiceChannel::translate), "划选后点「翻译」");
    EXPECT_EQ(serviceChannelFromRawValue("screenshot"), ServiceChannel::screenshot);
    EXPECT_FALSE(serviceChannelFromRawValue("Rewrite"));
}

TEST(ServiceSettingsTest, RemovalRepairsDefaultAndOverrides)
{
    ServiceSettings settings { { makeInstance(idA, "A"), makeInstance(idB, "B") },
        { uuid(idA), { { ServiceChannel::translate, uuid(idA) }, { ServiceChannel::rewrite, uuid(idB) } } } };
    settings.remove(uuid(idA));
    EXPECT_EQ(settings.instances.size(), 1);
    EXPECT_EQ(settings.routing.defaultID, uuid(idB));
    EXPECT_EQ(settings.routing.overrides, (std::map<ServiceChannel, QUuid> { { ServiceChannel::rewrite, uuid(idB) } }));
    settings.remove(uuid(idB));
    EXPECT_TRUE(settings.instances.isEmpty());
    EXPECT_FALSE(settings.routing.defaultID);
    EXPECT_TRUE(settings.routing.overrides.empty());
}

TEST(ServiceSettingsTest, RemovingTheDefaultNeverHandsItToTheOnDeviceTranslator)
{
    ServiceSettings settings { { makeInstance(idA, "A"), makeInstance(idB, "系统翻译", ProviderKind::appleTranslation),
                                   makeInstance(idC, "C") },
        { uuid(idA), {} } };
    settings.remove(uuid(idA));
    EXPECT_EQ(settings.routing.defaultID, uuid(idC));
    settings.remove(uuid(idC));
    // Only the translate-only service is left: no stored default at all.
    EXPECT_FALSE(settings.routing.defaultID);
    EXPECT_EQ(settings.defaultInstance()->id, uuid(idB));
}

TEST(ServiceSettingsTest, UniqueNames)
{
    ServiceSettings settings;
    EXPECT_EQ(settings.uniqueName("OpenAI"), "OpenAI");
    settings.instances = { makeInstance(idA, "OpenAI") };
    EXPECT_EQ(settings.uniqueName("OpenAI"), "OpenAI 2");
    EXPECT_EQ(settings.uniqueName("openai"), "openai"); // case matters
    settings.instances.append(makeInstance(idB, "OpenAI 2"));
    EXPECT_EQ(settings.uniqueName("OpenAI"), "OpenAI 3");
    // Canonically equivalent names are the same name.
    settings.instances = { makeInstance(idC, QString::fromUtf8("Cafe\xCC\x81")) };
    EXPECT_EQ(settings.uniqueName(QString::fromUtf8("Caf\xC3\xA9")), QString::fromUtf8("Caf\xC3\xA9 2"));
}

TEST(ServiceSettingsTest, InstancesFromPresetsAndTheirEndpoints)
{
    const ProviderPreset openai = *ProviderPreset::preset("openai");
    const ServiceInstance instance(openai, uuid(idA));
    EXPECT_EQ(instance.name, "OpenAI");
    EXPECT_EQ(instance.presetID, "openai");
    EXPECT_FALSE(instance.isCustomized);
    EXPECT_EQ(instance.baseURL, openai.config.baseURL);
    EXPECT_FALSE(instance.allowsCustomEndpoint());
    EXPECT_EQ(ServiceInstance(openai, uuid(idA), "Mine").name, "Mine");

    const ProviderConfig config = instance.config();
    EXPECT_EQ(config.id, "AAAAAAAA-0000-0000-0000-000000000001");
    EXPECT_EQ(instance.secretAccount(), config.id);
    EXPECT_EQ(config.displayName, "OpenAI");

    EXPECT_TRUE(ServiceInstance(*ProviderPreset::preset("custom"), uuid(idA)).allowsCustomEndpoint());
    EXPECT_TRUE(makeInstance(idA, "x", ProviderKind::openAICompatible, "gone-preset").allowsCustomEndpoint());
    EXPECT_TRUE(makeInstance(idA, "x").allowsCustomEndpoint());
    EXPECT_FALSE(ServiceInstance(ProviderPreset::makeAll(true).first(), uuid(idA)).allowsCustomEndpoint()
        && ProviderPreset::preset("apple-translation"));
}

TEST(ServiceSettingsTest, DocumentRoundTripKeepsTheStoredForm)
{
    ServiceSettings settings { { makeInstance(idA, "A", ProviderKind::anthropic, "anthropic"), makeInstance(idB, "B") },
        { uuid(idB), { { ServiceChannel::translate, uuid(idA) }, { ServiceChannel::rewrite, uuid(idB) } } } };
    const QByteArray json = settings.toJson();
    EXPECT_EQ(json,
        R"({"instances":[{"id":"AAAAAAAA-0000-0000-0000-000000000001","name":"A","presetID":"anthropic",)"
        R"("isCustomized":true,"kind":"anthropic","baseURL":"https://h.example/v1","model":"m"},)"
        R"({"id":"BBBBBBBB-0000-0000-0000-000000000002","name":"B","isCustomized":true,)"
        R"("kind":"openAICompatible","baseURL":"https://h.example/v1","model":"m"}],)"
        R"("routing":{"defaultID":"BBBBBBBB-0000-0000-0000-000000000002","overrides":["rewrite",)"
        R"("BBBBBBBB-0000-0000-0000-000000000002","translate","AAAAAAAA-0000-0000-0000-000000000001"]}})");
    EXPECT_EQ(ServiceSettings::fromJson(json), settings);

    // Absent optionals stay absent both ways; the bare-scheme address survives.
    ServiceSettings bare { { ServiceInstance(*ProviderPreset::preset("custom"), uuid(idC)) }, {} };
    bare.instances.first().presetID.reset();
    const QByteArray bareJson = bare.toJson();
    EXPECT_FALSE(bareJson.contains("presetID"));
    EXPECT_FALSE(bareJson.contains("defaultID"));
    EXPECT_TRUE(bareJson.contains(R"("overrides":[])"));
    EXPECT_TRUE(bareJson.contains(R"("baseURL":"https://")"));
    EXPECT_EQ(ServiceSettings::fromJson(bareJson), bare);
}

TEST(ServiceSettingsTest, DocumentReadingIsAllOrNothing)
{
    const QByteArray instance
        = R"({"id":"AAAAAAAA-0000-0000-0000-000000000001","name":"A","isCustomized":false,"kind":"openAICompatible","baseURL":"https://h/v1","model":"m","extra":1})";
    auto doc = [&](const QByteArray& overrides, const QByteArray& inst = QByteArray()) {
        return R"({"instances":[)" + (inst.isNull() ? instance : inst) + R"(],"routing":{"overrides":)" + overrides
            + "}}";
    };
    const QByteArray twice
        = R"(["translate","AAAAAAAA-0000-0000-0000-000000000001","translate","BBBBBBBB-0000-0000-0000-000000000002"])";
    const auto read = ServiceSettings::fromJson(doc(twice));
    ASSERT_TRUE(read.has_value()); // unknown keys are ignored, a repeated channel keeps the later pair
    EXPECT_EQ(read->routing.overrides.at(ServiceChannel::translate), uuid(idB));
    EXPECT_FALSE(read->routing.defaultID);
    EXPECT_FALSE(read->instances.first().presetID);
    ASSERT_TRUE(ServiceSettings::fromJson(
        R"({"instances":[],"routing":{"defaultID":"aaaaaaaa-0000-0000-0000-000000000001","overrides":[]}})"));

    struct Case {
        const char* name;
        QByteArray json;
    };
    const QList<Case> bad = {
        { "odd overrides", doc(R"(["translate"])") },
        { "unknown channel", doc(R"(["summary","AAAAAAAA-0000-0000-0000-000000000001"])") },
        { "override not a UUID", doc(R"(["translate","nope"])") },
        { "braced UUID", doc(R"(["translate","{AAAAAAAA-0000-0000-0000-000000000001}"])") },
        { "overrides as object", doc(R"({"translate":"AAAAAAAA-0000-0000-0000-000000000001"})") },
        { "unknown kind", doc("[]", QByteArray(instance).replace("openAICompatible", "openai")) },
        { "empty address", doc("[]", QByteArray(instance).replace("https://h/v1", "")) },
        { "address with blanks", doc("[]", QByteArray(instance).replace("https://h/v1", "https://h/a b")) },
        { "missing model", doc("[]", QByteArray(instance).replace(R"("model":"m",)", "")) },
        { "flag of the wrong type", doc("[]", QByteArray(instance).replace("false", "\"false\"")) },
        { "missing routing", R"({"instances":[]})" },
        { "missing instances", R"({"routing":{"overrides":[]}})" },
        { "not JSON", "{{" },
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ServiceSettings::fromJson(c.json).has_value());
    }
}

} // namespace
