// The diagnostics files byte for byte: the placement block (computed and
// measured), the vertical basis, the selection preview, the number forms, the
// two forms of "last-selection.txt", "state.txt", and how the coordinator
// writes them into the support folder.

#include "AppFixture.h"

#include "QeltApp/SelectionDiagnostics.h"
#include "QeltCore/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <limits>

using namespace qelt;
using namespace qelt::test;
namespace D = qelt::SelectionDiagnostics;

namespace
{

const QDateTime kTime(QDate(2026, 3, 5), QTime(14, 7, 9, 640), Qt::UTC);

QString joined(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n'));
}

QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

Rule rule(const QString& title, double weight, std::optional<QString> icon, bool silent = false)
{
    Rule r;
    r.title = title;
    r.id = Rule::slug(title);
    r.weight = weight;
    r.icon = std::move(icon);
    r.silent = silent;
    return r;
}

} // namespace

TEST(SelectionDiagnosticsText, NumbersAreIntegerPartsAndWeightsKeepTheirPoint)
{
    struct Case {
        double value;
        const char* integer;
    };
    const Case integers[] = {
        { 512.7, "512" },
        { -3.9, "-3" },
        { -0.5, "0" },
        { 0, "0" },
        { 1e15, "1000000000000000" },
        { std::numeric_limits<double>::quiet_NaN(), "—" },
        { std::numeric_limits<double>::infinity(), "—" },
        { 1e300, "—" },
    };
    for (const Case& c : integers) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(D::integerText(c.value), QString::fromUtf8(c.integer));
    }
    struct Weight {
        double value;
        const char* text;
    };
    const Weight weights[] = { { 0, "0.0" }, { 2.5, "2.5" }, { 1, "1.0" }, { 0.1, "0.1" }, { -3, "-3.0" } };
    for (const Weight& w : weights) {
        SCOPED_TRACE(w.value);
        EXPECT_EQ(D::weightText(w.value), QString::fromUtf8(w.text));
    }
    EXPECT_EQ(D::timeText(kTime), QStringLiteral("2026-03-05T14:07:09Z"));
    EXPECT_EQ(D::timeText(kTime.toOffsetFromUtc(8 * 3600)), QStringLiteral("2026-03-05T14:07:09Z"));
}

TEST(SelectionDiagnosticsText, VerticalBasisTakesTheCursorLineBeyondFourteenPoints)
{
    // An estimated band's glyph top is its upper edge: 500 here.
    const SelectionBounds::Located band { QRectF(0, 488, 100, 12), false };
    struct Case {
        const char* name;
        std::optional<QPointF> cursor;
        const char* text;
    };
    const Case cases[] = {
        { "same line", QPointF(10, 497), "AX 行框顶边 500（光标同行，差 3pt）" },
        { "several lines", QPointF(10, 520), "光标那一行 526（与行框顶边差 26pt，判为多行选区）" },
        { "exactly fourteen is still the same line", QPointF(10, 480), "AX 行框顶边 500（光标同行，差 14pt）" },
        { "no cursor", std::nullopt, "AX 行框顶边（没有光标点）" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(D::verticalBasis(band, c.cursor), QString::fromUtf8(c.text));
    }
}

TEST(SelectionDiagnosticsText, PreviewKeepsTextOnlyWhenAllowed)
{
    const QString eighty = QString(79, QLatin1Char('a')) + QStringLiteral("👍🏽");
    struct Case {
        const char* name;
        std::optional<SelectionInfo> selection;
        bool dump;
        QString preview;
    };
    const Case cases[] = {
        { "no selection", std::nullopt, true, QStringLiteral("—") },
        { "eighty characters whole", SelectionInfo(eighty, std::nullopt), true, eighty },
        { "eighty-one cut", SelectionInfo(eighty + QStringLiteral("b"), std::nullopt), true,
            eighty + QStringLiteral("…") },
        { "switch off", SelectionInfo(QStringLiteral("hello"), std::nullopt), false,
            QStringLiteral("（内容记录已关闭，5 字）") },
        { "switch off counts characters, not units", SelectionInfo(QString(200, QLatin1Char('x')), std::nullopt), false,
            QStringLiteral("（内容记录已关闭，200 字）") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(D::selectionPreview(c.selection, c.dump), c.preview);
    }
}

TEST(SelectionDiagnosticsText, PlacementBlockPairsComputedAndMeasuredValues)
{
    struct Case {
        const char* name;
        D::Placement placement;
        QString block;
    };
    D::Placement lineBox;
    lineBox.located = SelectionBounds::Located { QRectF(100, 480, 200, 20), true };
    lineBox.cursor = QPointF(150.8, 492);
    lineBox.capsuleHeight = 30;
    D::Placement measured = lineBox;
    measured.overlay = D::MeasuredOverlay { QRectF(86, 471, 200, 86), Point2 { 150, 514 } };
    D::Placement noAnchor = lineBox;
    noAnchor.overlay = D::MeasuredOverlay { QRectF(86, 473, 200, 86), std::nullopt };
    D::Placement band;
    band.located = SelectionBounds::Located { QRectF(160, 200, 80, 12), false };
    band.capsuleHeight = 30;
    band.overlay = D::MeasuredOverlay { QRectF(0, 0, 0, 0), Point2 { 1, 2 } };
    D::Placement multiLine;
    multiLine.located = SelectionBounds::Located { QRectF(0, 400, 300, 100), true };
    multiLine.cursor = QPointF(50, 420);
    multiLine.capsuleHeight = 26;

    const QString computedLineBox = joined({
        QStringLiteral("来源      : AX 行框（按行距补偿）"),
        QStringLiteral("横向锚点  : 光标 x 150　（选区中点 x 200）"),
        QStringLiteral("纵向依据  : AX 行框顶边 497（光标同行，差 1pt）"),
        QStringLiteral("选区矩形  : y 480–500  高 20"),
        QStringLiteral("字形顶边  : 497   （行框顶边 500 下修 3pt）"),
        QStringLiteral("胶囊底边  : 499  → 距字形顶边 2pt"),
        QStringLiteral("── 以上是**计算值**，以下是**实测值**，两者对不上就是定位链路有 bug ──"),
    });
    const Case cases[] = {
        { "nothing placed", D::Placement {}, QStringLiteral("（本次没弹浮层）") },
        { "line box without an overlay", lineBox, computedLineBox + QStringLiteral("\n实际面板  : （取不到）") },
        { "line box measured", measured,
            computedLineBox + QLatin1Char('\n')
                + joined({
                    QStringLiteral(
                        "浮层收到的锚点 y: 514（这里若与「胶囊底边 + 15」不符，是调用方算错；符合则是窗口层放歪）"),
                    QStringLiteral("实际面板  : x 86–286  y 471–557"),
                    QStringLiteral("实际胶囊底边: 499  → 与计算值差 0pt"),
                }) },
        { "an overlay that never got an anchor", noAnchor,
            computedLineBox + QLatin1Char('\n')
                + joined({
                    QStringLiteral(
                        "浮层收到的锚点 y: —（这里若与「胶囊底边 + 15」不符，是调用方算错；符合则是窗口层放歪）"),
                    QStringLiteral("实际面板  : x 86–286  y 473–559"),
                    QStringLiteral("实际胶囊底边: 501  → 与计算值差 2pt"),
                }) },
        { "estimated band, panel without width", band,
            joined({
                QStringLiteral("来源      : 鼠标兜底（估算字形带，不补偿）"),
                QStringLiteral("横向锚点  : 选区中点 x 200　（选区中点 x 200）"),
                QStringLiteral("纵向依据  : AX 行框顶边（没有光标点）"),
                QStringLiteral("选区矩形  : y 200–212  高 12"),
                QStringLiteral("字形顶边  : 212"),
                QStringLiteral("胶囊底边  : 214  → 距字形顶边 2pt"),
                QStringLiteral("── 以上是**计算值**，以下是**实测值**，两者对不上就是定位链路有 bug ──"),
                QStringLiteral("实际面板  : （取不到）"),
            }) },
        { "several lines, compact capsule", multiLine,
            joined({
                QStringLiteral("来源      : AX 行框（按行距补偿）"),
                QStringLiteral("横向锚点  : 光标 x 50　（选区中点 x 150）"),
                QStringLiteral("纵向依据  : 光标那一行 426（与行框顶边差 59pt，判为多行选区）"),
                QStringLiteral("选区矩形  : y 400–500  高 100"),
                QStringLiteral("字形顶边  : 485   （行框顶边 500 下修 15pt）"),
                QStringLiteral("胶囊底边  : 428  → 距字形顶边 -57pt"),
                QStringLiteral("── 以上是**计算值**，以下是**实测值**，两者对不上就是定位链路有 bug ──"),
                QStringLiteral("实际面板  : （取不到）"),
            }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(D::boundsDiagnostics(c.placement), c.block);
    }
}

TEST(SelectionDiagnosticsText, FailureFormHasNineLinesAndTheLogLineNamesNoPath)
{
    SelectionReader::Outcome outcome;
    outcome.path = SelectionReader::Path::clipboard;
    outcome.elapsedMs = 412;
    AppProfile profile = AppProfile::defaultProfile(QStringLiteral("mousepad"));
    profile.readStrategy = ReadStrategy::clipboard;
    const AppInfo app { QStringLiteral("mousepad"), QStringLiteral("Mousepad") };

    EXPECT_EQ(D::failureText(kTime, outcome, app, QStringLiteral("笔记.txt - Mousepad"), profile,
                  QRectF(94.5, 94, 212, 112), QPointF(305.9, 205.2)),
        joined({
            QStringLiteral("时间     : 2026-03-05T14:07:09Z"),
            QStringLiteral("前台 app : Mousepad  [mousepad]"),
            QStringLiteral("窗口标题 : 笔记.txt - Mousepad"),
            QString(),
            QStringLiteral("读取策略 : clipboard"),
            QStringLiteral("读取路径 : clipboard   耗时 412 ms"),
            QStringLiteral("读取结果 : ❌ 没有拿到可用选区，浮层未显示"),
            QStringLiteral("拖选矩形 : x 94–306  y 94–206"),
            QStringLiteral("鼠标位置 : x 305  y 205"),
        }));
    const QString click = D::failureText(kTime, outcome, app, std::nullopt, profile, std::nullopt, QPointF(500, 300));
    EXPECT_TRUE(click.contains(QStringLiteral("\n窗口标题 : —\n")));
    EXPECT_TRUE(click.contains(QStringLiteral("\n拖选矩形 : —（双击/三击）\n")));
    EXPECT_EQ(D::failureLogLine(outcome, app, profile),
        QStringLiteral("划选取文失败：Mousepad [mousepad] / strategy clipboard / 412ms"));
}

TEST(SelectionDiagnosticsText, SelectionFormAndItsVerdicts)
{
    SelectionReader::Outcome outcome;
    outcome.path = SelectionReader::Path::axRange;
    outcome.elapsedMs = 7;
    ContextSnapshot snapshot;
    snapshot.app = { QStringLiteral("firefox"), QStringLiteral("Firefox") };
    snapshot.windowTitle = QStringLiteral("Docs");
    snapshot.url = QStringLiteral("https://Docs.Example.com:8443/a?b");
    snapshot.selection = SelectionInfo(QStringLiteral("Hello world"), SelectionLanguage::en, true);

    RuleMatch match;
    match.rule = rule(QStringLiteral("邮件润色"), 0, std::nullopt);
    const QString shown = D::selectionText(kTime, outcome, snapshot, match, nullptr,
        QStringLiteral("（内容记录已关闭，11 字）"), QStringLiteral("（本次没弹浮层）"));
    EXPECT_EQ(shown,
        joined({
            QStringLiteral("时间     : 2026-03-05T14:07:09Z"),
            QStringLiteral("前台 app : Firefox  [firefox]"),
            QStringLiteral("窗口标题 : Docs"),
            QStringLiteral("URL host : Docs.Example.com"),
            QString(),
            QStringLiteral("读取路径 : axRange   耗时 7 ms"),
            QStringLiteral("选区语言 : en"),
            QStringLiteral("选区长度 : 11 字"),
            QStringLiteral("可编辑   : 是（可就地替换）"),
            QString(),
            QStringLiteral("✅ 首选动作：邮件润色（weight 0.0，图标 wand.and.sparkles）"),
            QString(),
            QStringLiteral("选区内容 : （内容记录已关闭，11 字）"),
            QString(),
            QStringLiteral("── 浮层定位（调 SelectionBounds 的 gap / leadingRatio 时看这里）──"),
            QStringLiteral("（本次没弹浮层）"),
        }));

    const Rule quiet = rule(QStringLiteral("终端静音"), 5, QStringLiteral("terminal"), true);
    struct Case {
        const char* name;
        std::optional<RuleMatch> match;
        const Rule* silencedBy;
        const char* verdict;
    };
    RuleMatch weighted;
    weighted.rule = rule(QStringLiteral("翻译"), 2.5, QStringLiteral("globe"));
    const Case cases[] = {
        { "silenced", std::nullopt, &quiet, "🔇 被沉默规则短路：终端静音" },
        { "matched with icon", weighted, nullptr, "✅ 首选动作：翻译（weight 2.5，图标 globe）" },
        { "no rule matched: the capsule offers the plain actions", std::nullopt, nullptr,
            "— 无规则命中，浮层照常弹出默认动作" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(D::verdict(c.match, c.silencedBy), QString::fromUtf8(c.verdict));
    }

    // Without a title, an address or a selection.
    ContextSnapshot bare;
    bare.app = snapshot.app;
    const QStringList lines = D::selectionText(
        kTime, outcome, bare, std::nullopt, nullptr, QStringLiteral("—"), QStringLiteral("（本次没弹浮层）"))
                                  .split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 16);
    EXPECT_EQ(lines[2], QStringLiteral("窗口标题 : —"));
    EXPECT_EQ(lines[3], QStringLiteral("URL host : —"));
    EXPECT_EQ(lines[6], QStringLiteral("选区语言 : —"));
    EXPECT_EQ(lines[7], QStringLiteral("选区长度 : 0 字"));
    EXPECT_EQ(lines[8], QStringLiteral("可编辑   : 否（只能复制）"));
}

TEST(SelectionDiagnosticsText, StateForm)
{
    D::StateFacts facts;
    facts.trusted = false;
    facts.screenRecording = false;
    facts.path = QStringLiteral("/usr/bin/qelt");
    facts.ruleCount = 12;
    EXPECT_EQ(D::stateText(kTime, facts),
        joined({
            QStringLiteral("时间       : 2026-03-05T14:07:09Z"),
            QStringLiteral("辅助功能   : ❌ 未授权"),
            QStringLiteral("屏幕录制   : ❌ 未授权（OCR 兜底不可用）"),
            QStringLiteral("bundle id  : (无)"),
            QStringLiteral("路径       : /usr/bin/qelt"),
            QStringLiteral("规则数     : 12"),
            QStringLiteral("Liquid Glass: 降级为毛玻璃"),
        }));
}

class SelectionDiagnosticsFiles : public AppFixture
{
protected:
    QString file(const QString& name) const
    {
        RecordWriter::drainAll();
        return readFile(QDir(support).filePath(name));
    }
    // The first line's time, replaced so whole texts can be compared.
    static QString withoutTime(QString text)
    {
        static const QRegularExpression stamp(
            QStringLiteral("^(\\S+ +: )\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\\n"));
        EXPECT_TRUE(stamp.match(text).hasMatch()) << text.toStdString();
        return text.replace(stamp, QStringLiteral("\\1T\n"));
    }
};

TEST_F(SelectionDiagnosticsFiles, CoordinatorWritesTheFilesAndTheFailureLine)
{
    auto app = launch();
    // Launch wrote the state file: trusted, the X11 facts, the loaded rules.
    const QStringList state = file(QStringLiteral("state.txt")).split(QLatin1Char('\n'));
    ASSERT_EQ(state.size(), 7);
    EXPECT_EQ(state[1], QStringLiteral("辅助功能   : ✅ 已授权"));
    EXPECT_EQ(state[2], QStringLiteral("屏幕录制   : ✅ 已授权"));
    EXPECT_EQ(state[3], QStringLiteral("bundle id  : org.qelt.Qelt"));
    EXPECT_EQ(state[5], QStringLiteral("规则数     : %1").arg(app->rules().size()));
    EXPECT_EQ(state[6], QStringLiteral("Liquid Glass: 降级为毛玻璃"));

    SelectionReader::Outcome outcome;
    outcome.path = SelectionReader::Path::none;
    outcome.elapsedMs = 3;
    const AppInfo front { QStringLiteral("org.example.Notes"), QStringLiteral("Notes") };
    app->selection().recordSelectionFailure(outcome, front, std::nullopt, AppProfile::defaultProfile(front.bundleId),
        SelectionGestureMonitor::Gesture { std::nullopt, QPointF(500.6, 300.2) });
    EXPECT_EQ(withoutTime(file(QStringLiteral("last-selection.txt"))),
        joined({
            QStringLiteral("时间     : T"),
            QStringLiteral("前台 app : Notes  [org.example.Notes]"),
            QStringLiteral("窗口标题 : —"),
            QString(),
            QStringLiteral("读取策略 : ax"),
            QStringLiteral("读取路径 : none   耗时 3 ms"),
            QStringLiteral("读取结果 : ❌ 没有拿到可用选区，浮层未显示"),
            QStringLiteral("拖选矩形 : —（双击/三击）"),
            QStringLiteral("鼠标位置 : x 500  y 300"),
        }));
    EXPECT_EQ(lines().last(), QStringLiteral("划选取文失败：Notes [org.example.Notes] / strategy ax / 3ms"));

    // The shown form, with the user's permission to keep the text.
    defaults.setBool(QStringLiteral("qelt.diagnostics.dumpText"), true);
    ContextSnapshot snapshot;
    snapshot.app = front;
    snapshot.selection = SelectionInfo(QStringLiteral("第一行\n第二行"), std::nullopt);
    app->selection().recordLastSelection(outcome, snapshot, std::nullopt, std::nullopt);
    const QString shown = file(QStringLiteral("last-selection.txt"));
    EXPECT_TRUE(shown.contains(QStringLiteral("\n选区语言 : zh\n选区长度 : 7 字\n")));
    EXPECT_TRUE(shown.contains(QStringLiteral("\n选区内容 : 第一行\n第二行\n\n──")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("看这里）──\n（本次没弹浮层）")));
}

TEST_F(SelectionDiagnosticsFiles, FailedWritesChangeNothing)
{
    const SelectionReader::Outcome outcome;
    const AppInfo front { QStringLiteral("a"), QStringLiteral("A") };
    const SelectionGestureMonitor::Gesture gesture { std::nullopt, QPointF() };

    // A support folder that cannot be made (a file stands in its way).
    QFile blocker(QDir(home.path()).filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto env = environment();
    env.supportDirectory = QDir(blocker.fileName()).filePath(QStringLiteral("Qelt"));
    auto blocked = std::make_unique<Coordinator>(std::move(env));
    blocked->applicationDidFinishLaunching();
    blocked->selection().recordSelectionFailure(
        outcome, front, std::nullopt, AppProfile::defaultProfile(front.bundleId), gesture);
    EXPECT_TRUE(QFileInfo(blocker.fileName()).isFile());

    // A file that cannot be replaced keeps what it was; the other files go on.
    auto app = launch();
    ASSERT_TRUE(QDir(support).mkdir(QStringLiteral("last-selection.txt")));
    app->selection().recordSelectionFailure(
        outcome, front, std::nullopt, AppProfile::defaultProfile(front.bundleId), gesture);
    RecordWriter::drainAll();
    EXPECT_TRUE(QFileInfo(QDir(support).filePath(QStringLiteral("last-selection.txt"))).isDir());
    QFile::remove(QDir(support).filePath(QStringLiteral("state.txt")));
    app->writeDiagnostics(false);
    EXPECT_TRUE(file(QStringLiteral("state.txt")).contains(QStringLiteral("辅助功能   : ❌ 未授权")));
}
