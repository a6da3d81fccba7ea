#include "QeltLLM/ProviderPreset.h"

#include "QeltCore/Strings.h"

namespace qelt
{

const QString ProviderPreset::appleTranslationID = QStringLiteral("apple-translation");

namespace
{

ProviderPreset remote(const char* id, QString name, ProviderKind kind, const char* url, QStringList models,
    std::optional<QString> note = std::nullopt)
{
    const QString defaultModel = models.isEmpty() ? QString() : models.first();
    return ProviderPreset { ProviderConfig { QString::fromLatin1(id), std::move(name), kind,
                                QUrl(QString::fromLatin1(url)), defaultModel },
        std::move(models), std::move(note) };
}

QList<ProviderPreset> builtInRemote()
{
    return {
        remote("anthropic", QStringLiteral("Anthropic"), ProviderKind::anthropic, "https://api.anthropic.com/v1",
            { QStringLiteral("claude-sonnet-4-5"), QStringLiteral("claude-haiku-4-5"),
                QStringLiteral("claude-opus-4-1") }),
        remote("openai", QStringLiteral("OpenAI"), ProviderKind::openAICompatible, "https://api.openai.com/v1",
            { QStringLiteral("gpt-4o-mini"), QStringLiteral("gpt-4o"), QStringLiteral("gpt-4.1-mini") }),
        remote("xai", TrLLM::tr("Grok（xAI）"), ProviderKind::openAICompatible, "https://api.x.ai/v1",
            { QStringLiteral("grok-4"), QStringLiteral("grok-3"), QStringLiteral("grok-3-mini") },
            QStringLiteral("OpenAI 兼容接口。模型名建议用「拉取」取真实列表")),
        remote("gemini", QStringLiteral("Gemini"), ProviderKind::openAICompatible,
            "https://generativelanguage.googleapis.com/v1beta/openai",
            { QStringLiteral("gemini-2.5-flash"), QStringLiteral("gemini-2.5-pro"),
                QStringLiteral("gemini-2.0-flash") },
            QStringLiteral("走 Google 的 OpenAI 兼容层，非原生 API")),
        remote("deepseek", QStringLiteral("DeepSeek"), ProviderKind::openAICompatible, "https://api.deepseek.com/v1",
            { QStringLiteral("deepseek-chat"), QStringLiteral("deepseek-reasoner") }),
        remote("moonshot", QStringLiteral("Moonshot"), ProviderKind::openAICompatible, "https://api.moonshot.cn/v1",
            { QStringLiteral("moonshot-v1-8k"), QStringLiteral("moonshot-v1-32k") }),
        // The free endpoint: the user types address and model. Its address is a
        // bare scheme on purpose; requests refuse it until a host is filled in.
        remote("custom", TrLLM::tr("自定义"), ProviderKind::openAICompatible, "https://", {},
            QStringLiteral("自建网关、中转站、本机服务 —— 地址与模型都自己填")),
    };
}

ProviderPreset onDeviceTranslation()
{
    return ProviderPreset { ProviderConfig { ProviderPreset::appleTranslationID, TrLLM::tr("系统翻译"),
                                ProviderKind::appleTranslation, QUrl(QStringLiteral("system://translation")),
                                QStringLiteral("apple.translation") },
        {}, QStringLiteral("系统本地翻译（Linux 上没有）：不联网、无需 key。只做翻译，别分配给改写") };
}

} // namespace

bool ProviderPreset::allowsCustomBaseURL() const
{
    return config.id == ProviderConfig::customID;
}

QList<ProviderPreset> ProviderPreset::makeAll(bool withOnDeviceTranslation)
{
    QList<ProviderPreset> presets = builtInRemote();
    if (withOnDeviceTranslation) {
        presets.prepend(onDeviceTranslation());
    }
    return presets;
}

bool ProviderPreset::systemHasOnDeviceTranslation()
{
    // The desktop has no system translator: the table is that of a system
    // without one, and the on-device preset is never offered.
    return false;
}

const QList<ProviderPreset>& ProviderPreset::all()
{
    static const QList<ProviderPreset> presets = makeAll(systemHasOnDeviceTranslation());
    return presets;
}

std::optional<ProviderPreset> ProviderPreset::preset(const QString& id)
{
    for (const ProviderPreset& candidate : all()) {
        if (candidate.config.id == id) {
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace qelt
