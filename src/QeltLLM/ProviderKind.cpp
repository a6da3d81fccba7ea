#include "QeltLLM/ProviderKind.h"

#include "QeltCore/Strings.h"

namespace qelt
{

QString rawValue(ProviderKind kind)
{
    switch (kind) {
    case ProviderKind::openAICompatible:
        return QStringLiteral("openAICompatible");
    case ProviderKind::anthropic:
        return QStringLiteral("anthropic");
    case ProviderKind::appleTranslation:
        return QStringLiteral("appleTranslation");
    }
    return {};
}

std::optional<ProviderKind> providerKindFromRawValue(const QString& text)
{
    for (ProviderKind kind : allProviderKinds) {
        if (rawValue(kind) == text) {
            return kind;
        }
    }
    return std::nullopt;
}

QString displayName(ProviderKind kind)
{
    switch (kind) {
    case ProviderKind::openAICompatible:
        return TrLLM::tr("OpenAI 兼容");
    case ProviderKind::anthropic:
        return QStringLiteral("Anthropic");
    case ProviderKind::appleTranslation:
        return TrLLM::tr("系统翻译");
    }
    return {};
}

QString detail(ProviderKind kind)
{
    switch (kind) {
    case ProviderKind::openAICompatible:
        return TrLLM::tr("鉴权头 Authorization: Bearer · 端点 {base}/chat/completions");
    case ProviderKind::anthropic:
        return TrLLM::tr("鉴权头 x-api-key · 端点 {base}/messages");
    case ProviderKind::appleTranslation:
        return TrLLM::tr("系统本地翻译，不发任何网络请求，无需 API Key（Linux 上没有）");
    }
    return {};
}

} // namespace qelt
