#include "QeltPlatform/overlay/OverlayToolAction.h"

#include "QeltCore/Strings.h"

namespace qelt
{

namespace OverlayToolAction
{

namespace
{

OverlayAction toolButton(const QString& id, const char* symbol, const QString& title)
{
    return OverlayAction { id, QString::fromLatin1(symbol), title, std::nullopt, false, false, false, std::nullopt };
}

std::optional<qint64> indexAfter(const QString& prefix, const QString& id)
{
    if (!id.startsWith(prefix) || id.size() == prefix.size()) {
        return std::nullopt;
    }
    const QString rest = id.mid(prefix.size());
    qsizetype start = 0;
    if (rest[0] == QLatin1Char('+') || rest[0] == QLatin1Char('-')) {
        start = 1;
    }
    if (start == rest.size()) {
        return std::nullopt;
    }
    for (qsizetype i = start; i < rest.size(); ++i) {
        if (rest[i] < QLatin1Char('0') || rest[i] > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    bool ok = false;
    const qint64 value = rest.toLongLong(&ok, 10);
    if (!ok) {
        return std::nullopt; // overflow
    }
    return value;
}

} // namespace

const OverlayAction& pin()
{
    static const OverlayAction action = toolButton(pinID, "pin", TrPlatform::tr("固定浮层"));
    return action;
}

const OverlayAction& copy()
{
    static const OverlayAction action = toolButton(copyID, "doc.on.doc", TrPlatform::tr("复制结果"));
    return action;
}

const OverlayAction& model()
{
    static const OverlayAction action = toolButton(modelID, "cube", TrPlatform::tr("换模型重翻"));
    return action;
}

const OverlayAction& reselect()
{
    static const OverlayAction action = toolButton(reselectID, "viewfinder", TrPlatform::tr("重新框选"));
    return action;
}

const OverlayAction& append()
{
    static const OverlayAction action = toolButton(appendID, "plus.viewfinder", TrPlatform::tr("追加截取"));
    return action;
}

const OverlayAction& captureNext()
{
    static const OverlayAction action = toolButton(captureNextID, "plus.viewfinder", TrPlatform::tr("截下一段"));
    return action;
}

const OverlayAction& captureDone()
{
    static const OverlayAction action = toolButton(captureDoneID, "checkmark.circle", TrPlatform::tr("完成翻译"));
    return action;
}

const OverlayAction& captureCancel()
{
    static const OverlayAction action = toolButton(captureCancelID, "xmark", TrPlatform::tr("取消"));
    return action;
}

OverlayAction sectionCopy(qint64 index)
{
    return toolButton(sectionCopyPrefix + QString::number(index), "doc.on.doc", TrPlatform::tr("复制这段"));
}

OverlayAction sectionRetry(qint64 index)
{
    return toolButton(sectionRetryPrefix + QString::number(index), "arrow.clockwise", TrPlatform::tr("重试"));
}

OverlayAction speak(const std::optional<QString>& region)
{
    QString title = TrPlatform::tr("朗读");
    if (region == QStringLiteral("uk")) {
        title = TrPlatform::tr("英式发音");
    } else if (region == QStringLiteral("us")) {
        title = TrPlatform::tr("美式发音");
    }
    return toolButton(speakPrefix + region.value_or(QStringLiteral("any")), "speaker.wave.2.fill", title);
}

std::optional<qint64> sectionIndex(const QString& id)
{
    return indexAfter(sectionCopyPrefix, id);
}

std::optional<qint64> retryIndex(const QString& id)
{
    return indexAfter(sectionRetryPrefix, id);
}

std::optional<SpeakRegion> speakRegion(const QString& id)
{
    if (!id.startsWith(speakPrefix)) {
        return std::nullopt;
    }
    const QString rest = id.mid(speakPrefix.size());
    if (rest == QStringLiteral("any")) {
        return SpeakRegion(SpeakAnyRegion {});
    }
    return SpeakRegion(rest);
}

} // namespace OverlayToolAction

QList<QString> OverlayMessageTools::toolIDs(bool loadingOnly) const
{
    using namespace OverlayToolAction;
    if (kind == Kind::captureSession) {
        return { captureNextID, captureDoneID, captureCancelID };
    }
    QList<QString> ids = { pinID };
    if (!loadingOnly) {
        ids.append({ copyID, modelID });
    }
    if (reselectable) {
        ids.append(reselectID);
    }
    if (appendable && !loadingOnly) {
        ids.append(appendID);
    }
    return ids;
}

} // namespace qelt
