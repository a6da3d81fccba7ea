#include "QeltApp/SelectionDiagnostics.h"

#include "QeltCore/Log.h"
#include "QeltCore/SafeFiles.h"
#include "QeltCore/Unicode.h"
#include "QeltCore/context/SelectionLanguage.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QStringList>

#include <cmath>
#include <limits>

namespace qelt::SelectionDiagnostics
{

namespace
{

const QString kDash = QStringLiteral("—");
const QChar kEnDash(0x2013);
constexpr qsizetype kPreviewLimit = 80;

QString span(double from, double to)
{
    return integerText(from) + kEnDash + integerText(to);
}

} // namespace

QString timeText(const QDateTime& time)
{
    QDateTime utc = time.toUTC();
    utc.setTime(QTime(utc.time().hour(), utc.time().minute(), utc.time().second()));
    return utc.toString(Qt::ISODate);
}

QString integerText(double value)
{
    // 2^63 is exactly representable; everything below it in magnitude fits.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(value) || value >= limit || value < -limit) {
        return kDash;
    }
    return QString::number(static_cast<qint64>(std::trunc(value)));
}

QString weightText(double weight)
{
    QString text = QString::number(weight, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(weight) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) {
        text += QStringLiteral(".0");
    }
    return text;
}

QString dragRectText(const QRectF& rect)
{
    const QRectF r = rect.normalized();
    return QStringLiteral("x ") + span(r.left(), r.right()) + QStringLiteral("  y ") + span(r.top(), r.bottom());
}

QString cursorText(const QPointF& point)
{
    return QStringLiteral("光标 x ") + integerText(point.x());
}

QString selectionPreview(const std::optional<SelectionInfo>& selection, bool dumpText)
{
    if (!selection) {
        return kDash;
    }
    const qsizetype count = unicode::graphemeCount(selection->text);
    if (!dumpText) {
        return QStringLiteral("（内容记录已关闭，") + QString::number(count) + QStringLiteral(" 字）");
    }
    if (count <= kPreviewLimit) {
        return selection->text;
    }
    return unicode::graphemePrefix(selection->text, kPreviewLimit) + QStringLiteral("…");
}

Point2 capsuleAnchor(const SelectionBounds::Located& located, std::optional<QPointF> cursor, double capsuleHeight)
{
    return SelectionBounds::anchor(located, cursor, anchorGap, anchorLeadingRatio, capsuleHeight * 0.5);
}

QString verticalBasis(const SelectionBounds::Located& located, std::optional<QPointF> cursor)
{
    if (!cursor) {
        return QStringLiteral("AX 行框顶边（没有光标点）");
    }
    const double glyphTop = SelectionBounds::glyphTop(located, anchorLeadingRatio);
    const double cursorLine = cursor->y() + SelectionBounds::estimatedGlyphHalfHeight;
    const double difference = std::abs(glyphTop - cursorLine);
    if (difference <= SelectionBounds::singleLineDrift) {
        return QStringLiteral("AX 行框顶边 ") + integerText(glyphTop) + QStringLiteral("（光标同行，差 ")
            + integerText(difference) + QStringLiteral("pt）");
    }
    return QStringLiteral("光标那一行 ") + integerText(cursorLine) + QStringLiteral("（与行框顶边差 ")
        + integerText(difference) + QStringLiteral("pt，判为多行选区）");
}

QString actualGeometry(
    double intendedCapsuleBottom, const std::optional<MeasuredOverlay>& overlay, double capsuleHeight)
{
    if (!overlay || !(overlay->panelFrame.width() > 0)) {
        return QStringLiteral("实际面板  : （取不到）");
    }
    const QRectF& panel = overlay->panelFrame;
    const double measuredBottom = panel.top() + (panel.height() - capsuleHeight) * 0.5;
    QStringList lines;
    lines.append(QStringLiteral("浮层收到的锚点 y: ")
        + (overlay->lastAnchor ? integerText(overlay->lastAnchor->y) : kDash)
        + QStringLiteral("（这里若与「胶囊底边 + 15」不符，是调用方算错；符合则是窗口层放歪）"));
    lines.append(QStringLiteral("实际面板  : x ") + span(panel.left(), panel.right()) + QStringLiteral("  y ")
        + span(panel.top(), panel.bottom()));
    lines.append(QStringLiteral("实际胶囊底边: ") + integerText(measuredBottom) + QStringLiteral("  → 与计算值差 ")
        + integerText(measuredBottom - intendedCapsuleBottom) + QStringLiteral("pt"));
    return lines.join(QLatin1Char('\n'));
}

QString boundsDiagnostics(const Placement& placement)
{
    if (!placement.located) {
        return QStringLiteral("（本次没弹浮层）");
    }
    const SelectionBounds::Located& located = *placement.located;
    const QRectF& rect = located.rect;
    const double glyphTop = SelectionBounds::glyphTop(located, anchorLeadingRatio);
    const Point2 anchor = capsuleAnchor(located, placement.cursor, placement.capsuleHeight);
    const double capsuleBottom = anchor.y - placement.capsuleHeight * 0.5;
    const QString midX = integerText(rect.center().x());

    QStringList lines;
    lines.append(QStringLiteral("来源      : ")
        + (located.isLineBox ? QStringLiteral("AX 行框（按行距补偿）")
                             : QStringLiteral("鼠标兜底（估算字形带，不补偿）")));
    lines.append(QStringLiteral("横向锚点  : ")
        + (placement.cursor ? cursorText(*placement.cursor) : QStringLiteral("选区中点 x ") + midX)
        + QStringLiteral("　（选区中点 x ") + midX + QStringLiteral("）"));
    lines.append(QStringLiteral("纵向依据  : ") + verticalBasis(located, placement.cursor));
    lines.append(QStringLiteral("选区矩形  : y ") + span(rect.top(), rect.bottom()) + QStringLiteral("  高 ")
        + integerText(rect.height()));
    QString glyphLine = QStringLiteral("字形顶边  : ") + integerText(glyphTop);
    if (located.isLineBox) {
        glyphLine += QStringLiteral("   （行框顶边 ") + integerText(rect.bottom()) + QStringLiteral(" 下修 ")
            + integerText(rect.bottom() - glyphTop) + QStringLiteral("pt）");
    }
    lines.append(glyphLine);
    lines.append(QStringLiteral("胶囊底边  : ") + integerText(capsuleBottom) + QStringLiteral("  → 距字形顶边 ")
        + integerText(capsuleBottom - glyphTop) + QStringLiteral("pt"));
    lines.append(QStringLiteral("── 以上是**计算值**，以下是**实测值**，两者对不上就是定位链路有 bug ──"));
    lines.append(actualGeometry(capsuleBottom, placement.overlay, placement.capsuleHeight));
    return lines.join(QLatin1Char('\n'));
}

QString failureText(const QDateTime& time, const SelectionReader::Outcome& outcome, const AppInfo& app,
    const std::optional<QString>& windowTitle, const AppProfile& profile, std::optional<QRectF> dragRect, QPointF point)
{
    const QStringList lines {
        QStringLiteral("时间     : ") + timeText(time),
        QStringLiteral("前台 app : ") + app.name + QStringLiteral("  [") + app.bundleId + QStringLiteral("]"),
        QStringLiteral("窗口标题 : ") + windowTitle.value_or(kDash),
        QString(),
        QStringLiteral("读取策略 : ") + rawValue(profile.readStrategy),
        QStringLiteral("读取路径 : ") + SelectionReader::rawValue(outcome.path) + QStringLiteral("   耗时 ")
            + QString::number(outcome.elapsedMs) + QStringLiteral(" ms"),
        QStringLiteral("读取结果 : ❌ 没有拿到可用选区，浮层未显示"),
        QStringLiteral("拖选矩形 : ") + (dragRect ? dragRectText(*dragRect) : QStringLiteral("—（双击/三击）")),
        QStringLiteral("鼠标位置 : x ") + integerText(point.x()) + QStringLiteral("  y ") + integerText(point.y()),
    };
    return lines.join(QLatin1Char('\n'));
}

QString failureLogLine(const SelectionReader::Outcome& outcome, const AppInfo& app, const AppProfile& profile)
{
    return QStringLiteral("划选取文失败：") + app.name + QStringLiteral(" [") + app.bundleId
        + QStringLiteral("] / strategy ") + rawValue(profile.readStrategy) + QStringLiteral(" / ")
        + QString::number(outcome.elapsedMs) + QStringLiteral("ms");
}

QString verdict(const std::optional<RuleMatch>& match, const Rule* silencedBy)
{
    if (silencedBy) {
        return QStringLiteral("🔇 被沉默规则短路：") + silencedBy->title;
    }
    if (match) {
        return QStringLiteral("✅ 首选动作：") + match->rule.title + QStringLiteral("（weight ")
            + weightText(match->rule.weight) + QStringLiteral("，图标 ")
            + match->rule.icon.value_or(QStringLiteral("wand.and.sparkles")) + QStringLiteral("）");
    }
    // The capsule still comes up without a match: it offers the plain actions.
    return QStringLiteral("— 无规则命中，浮层照常弹出默认动作");
}

QString selectionText(const QDateTime& time, const SelectionReader::Outcome& outcome, const ContextSnapshot& snapshot,
    const std::optional<RuleMatch>& match, const Rule* silencedBy, const QString& preview,
    const QString& placementBlock)
{
    const std::optional<SelectionInfo>& selection = snapshot.selection;
    const QStringList lines {
        QStringLiteral("时间     : ") + timeText(time),
        QStringLiteral("前台 app : ") + snapshot.app.name + QStringLiteral("  [") + snapshot.app.bundleId
            + QStringLiteral("]"),
        QStringLiteral("窗口标题 : ") + snapshot.windowTitle.value_or(kDash),
        QStringLiteral("URL host : ") + snapshot.urlHost().value_or(kDash),
        QString(),
        QStringLiteral("读取路径 : ") + SelectionReader::rawValue(outcome.path) + QStringLiteral("   耗时 ")
            + QString::number(outcome.elapsedMs) + QStringLiteral(" ms"),
        QStringLiteral("选区语言 : ") + (selection ? rawValue(selection->language) : kDash),
        QStringLiteral("选区长度 : ") + QString::number(selection ? unicode::graphemeCount(selection->text) : 0)
            + QStringLiteral(" 字"),
        QStringLiteral("可编辑   : ")
            + (selection && selection->isEditable ? QStringLiteral("是（可就地替换）")
                                                  : QStringLiteral("否（只能复制）")),
        QString(),
        verdict(match, silencedBy),
        QString(),
        QStringLiteral("选区内容 : ") + preview,
        QString(),
        QStringLiteral("── 浮层定位（调 SelectionBounds 的 gap / leadingRatio 时看这里）──"),
        placementBlock,
    };
    return lines.join(QLatin1Char('\n'));
}

QString stateText(const QDateTime& time, const StateFacts& facts)
{
    const QStringList lines {
        QStringLiteral("时间       : ") + timeText(time),
        QStringLiteral("辅助功能   : ") + (facts.trusted ? QStringLiteral("✅ 已授权") : QStringLiteral("❌ 未授权")),
        QStringLiteral("屏幕录制   : ")
            + (facts.screenRecording ? QStringLiteral("✅ 已授权") : QStringLiteral("❌ 未授权（OCR 兜底不可用）")),
        QStringLiteral("bundle id  : ") + facts.bundleIdentifier.value_or(QStringLiteral("(无)")),
        QStringLiteral("路径       : ") + facts.path,
        QStringLiteral("规则数     : ") + QString::number(facts.ruleCount),
        QStringLiteral("Liquid Glass: ")
            + (facts.liquidGlass ? QStringLiteral("可用") : QStringLiteral("降级为毛玻璃")),
    };
    return lines.join(QLatin1Char('\n'));
}

bool writeFile(const QString& folder, const QString& name, const QString& text)
{
    // The files hold selected text and window titles: the folder and they are
    // the user's alone.
    if (auto made = files::makePrivateFolder(folder); !made && !QFileInfo(folder).isDir()) {
        return false;
    }
    const QString path = QDir(folder).filePath(name);
    auto written = files::replace(path, text.toUtf8());
    // A full disk fails every write alike: the log says so once a file.
    static QSet<QString> logged;
    if (!written && !logged.contains(path)) {
        logged.insert(path);
        log::write(QStringLiteral("%1，旧文件保持不变").arg(written.error()));
    }
    if (written) {
        logged.remove(path);
    }
    return written.has_value();
}

} // namespace qelt::SelectionDiagnostics
