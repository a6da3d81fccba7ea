#include "QeltLLM/ServiceChannel.h"

#include "QeltCore/Strings.h"

namespace qelt
{

QString rawValue(ServiceChannel channel)
{
    switch (channel) {
    case ServiceChannel::rewrite:
        return QStringLiteral("rewrite");
    case ServiceChannel::translate:
        return QStringLiteral("translate");
    case ServiceChannel::screenshot:
        return QStringLiteral("screenshot");
    }
    return {};
}

std::optional<ServiceChannel> serviceChannelFromRawValue(const QString& text)
{
    for (ServiceChannel channel : allServiceChannels) {
        if (rawValue(channel) == text) {
            return channel;
        }
    }
    return std::nullopt;
}

QString displayName(ServiceChannel channel)
{
    switch (channel) {
    case ServiceChannel::rewrite:
        return TrLLM::tr("改写");
    case ServiceChannel::translate:
        return TrLLM::tr("翻译");
    case ServiceChannel::screenshot:
        return TrLLM::tr("截图翻译");
    }
    return {};
}

QString note(ServiceChannel channel)
{
    switch (channel) {
    case ServiceChannel::rewrite:
        return TrLLM::tr("快捷键输入框改写、划选后点「改写」");
    case ServiceChannel::translate:
        return TrLLM::tr("划选后点「翻译」");
    case ServiceChannel::screenshot:
        return TrLLM::tr("快捷键框选屏幕后 OCR 翻译");
    }
    return {};
}

bool accepts(ServiceChannel channel, ProviderKind kind)
{
    return !(channel == ServiceChannel::rewrite && kind == ProviderKind::appleTranslation);
}

bool canBeDefault(ProviderKind kind)
{
    for (ServiceChannel channel : allServiceChannels) {
        if (!accepts(channel, kind)) {
            return false;
        }
    }
    return true;
}

} // namespace qelt
