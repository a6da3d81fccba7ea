#include "QeltLLM/ProviderConfig.h"
#include "QeltLLM/ProviderFactory.h"
#include "QeltLLM/ProviderPreset.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace
{

QStringList ids(const QList<ProviderPreset>& presets)
{
    QStringList result;
    for (const ProviderPreset& preset : presets) {
        result.append(preset.config.id);
    }
    return result;
}

TEST(ProviderPresetTest, TableOrderWithAndWithoutOnDeviceTranslation)
{
    const QStringList remote = { "anthropic", "openai", "xai", "gemini", "deepseek", "moonshot", "custom" };
    EXPECT_EQ(ids(ProviderPreset::makeAll(false)), remote);
    EXPECT_EQ(ids(ProviderPreset::makeAll(true)), QStringList { "apple-translation" } + remote);
    // This desktop has no system translator.
    EXPECT_EQ(ids(ProviderPreset::all()), remote);
    EXPECT_FALSE(ProviderPreset::preset(ProviderPreset::appleTranslationID));
    EXPECT_EQ(ProviderConfig::presets().size(), 7);
}

TEST(ProviderPresetTest, PresetsAndTheirDefaults)
{
    const ProviderPreset anthropic = *ProviderPreset::preset("anthropic");
    EXPECT_EQ(anthropic.config.displayName, "Anthropic");
    EXPECT_EQ(anthropic.config.kind, ProviderKind::anthropic);
    EXPECT_EQ(anthropic.config.baseURL.path(), "/v1");
    EXPECT_EQ(anthropic.config.baseURL.scheme(), "https");
    EXPECT_EQ(anthropic.config.model, "claude-sonnet-4-5");

    const ProviderPreset gemini = *ProviderPreset::preset("gemini");
    EXPECT_EQ(gemini.config.baseURL.path(), "/v1beta/openai");
    EXPECT_EQ(gemini.config.model, gemini.models.first());
    EXPECT_EQ(gemini.note, "走 Google 的 OpenAI 兼容层，非原生 API");
    EXPECT_FALSE(ProviderPreset::preset("openai")->note);

    const ProviderPreset custom = *ProviderPreset::preset("custom");
    EXPECT_TRUE(custom.config.model.isEmpty());
    EXPECT_TRUE(custom.models.isEmpty());
    EXPECT_EQ(custom.config.baseURL.toString(), "https://");
    EXPECT_TRUE(custom.config.baseURL.host().isEmpty());
    EXPECT_TRUE(custom.allowsCustomBaseURL());
    EXPECT_FALSE(anthropic.allowsCustomBaseURL());

    EXPECT_FALSE(ProviderPreset::preset("Custom"));
    EXPECT_FALSE(ProviderPreset::preset("nope"));

    const ProviderPreset onDevice = ProviderPreset::makeAll(true).first();
    EXPECT_EQ(onDevice.config.baseURL.toString(), "system://translation");
    EXPECT_EQ(onDevice.config.model, "apple.translation");
    EXPECT_FALSE(onDevice.config.requiresAPIKey());
    EXPECT_TRUE(anthropic.config.requiresAPIKey());
}

TEST(ProviderPresetTest, KindsNamesAndTexts)
{
    EXPECT_EQ(displayName(ProviderKind::openAICompatible), "OpenAI 兼容");
    EXPECT_EQ(displayName(ProviderKind::anthropic), "Anthropic");
    EXPECT_EQ(displayName(ProviderKind::appleTranslation), "系统翻译");
    EXPECT_EQ(detail(ProviderKind::openAICompatible), "鉴权头 Authorization: Bearer · 端点 {base}/chat/completions");
    for (ProviderKind kind : allProviderKinds) {
        EXPECT_EQ(providerKindFromRawValue(rawValue(kind)), kind);
    }
    EXPECT_FALSE(providerKindFromRawValue("openai"));
    EXPECT_FALSE(providerKindFromRawValue("Anthropic"));
}

TEST(ProviderPresetTest, LegacyConfigurationDecoding)
{
    const auto ok = ProviderConfig::fromJson(
        R"({"id":"openai","displayName":"OpenAI","kind":"openAICompatible","baseURL":"https://api.openai.com/v1","model":"gpt-4o-mini"})");
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(*ok, ProviderPreset::preset("openai")->config);

    for (const char* bad : {
             R"({"id":"x","displayName":"X","kind":"openai","baseURL":"https://h/v1","model":"m"})",
             R"({"id":"x","displayName":"X","kind":"anthropic","baseURL":"https://h/v1"})",
             R"({"id":"x","displayName":"X","kind":"anthropic","baseURL":"","model":"m"})",
             R"({"id":"x","displayName":"X","kind":"anthropic","baseURL":"https://h/v1","model":null})",
             R"(["not an object"])",
             "garbage",
         }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ProviderConfig::fromJson(bad).has_value());
    }
}

TEST(ProviderPresetTest, FactoryPicksTheProviderByKind)
{
    ProviderConfig config = ProviderPreset::preset("openai")->config;
    EXPECT_EQ(ProviderFactory::make(config, "k")->config(), config);
    config.kind = ProviderKind::appleTranslation;
    EXPECT_EQ(ProviderFactory::make(config, "")->config().kind, ProviderKind::appleTranslation);
}

} // namespace
