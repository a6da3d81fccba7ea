// The selection road on the scripted desktop with the virtual clock: the
// guards, one selection at a time, nothing read, the capsule's place and
// buttons, the pinned main overlay, and the clicks that follow (translate
// streaming into the panel, a rewrite written back only into editable text,
// the dictionary short-cut) with the local model service answering over
// real HTTP.

#include "LoopbackAppFixture.h"

#include "QeltApp/SelectionDiagnostics.h"
#include "QeltCore/actions/ActionCatalog.h"
#include "QeltCore/actions/RewriteProfileStore.h"
#include "QeltCore/rules/DisabledAppsSetting.h"
#include "QeltPlatform/capture/ScreenOCR.h"
#include "QeltPlatform/capture/TextRecognizer.h"
#include "QeltPlatform/os/AXNames.h"
#include "QeltPlatform/os/KeyCodes.h"
#include "QeltPlatform/overlay/BlurSurface.h"
#include "QeltPlatform/overlay/OverlayActionBar.h"
#include "QeltPlatform/overlay/OverlayActionButton.h"
#include "QeltPlatform/overlay/OverlayGeometry.h"
#include "QeltPlatform/speech/WordSpeaker.h"
#include "QeltStore/HistoryRepository.h"
#include "QeltStore/QeltDatabase.h"
#include "QeltStore/SettingsRepository.h"

#include <QFile>

#include <future>
#include <mutex>

using namespace qelt;
using namespace qelt::test;
using namespace std::chrono_literals;
using Gesture = SelectionGestureMonitor::Gesture;

namespace
{

const QString sentence = QStringLiteral("Please send the report by Friday.");

// Finds the same line in every picture and remembers the languages of each
// pass (the passes run on worker threads).
class OneLineRecognizer final : public TextRecognizer
{
public:
    explicit OneLineRecognizer(QString text)
        : m_text(std::move(text))
    {
    }
    QStringList supportedLanguages() const override
    {
        return { QStringLiteral("zh-Hans"), QStringLiteral("en-US") };
    }
    std::expected<std::vector<RecognitionScore::Line>, QString> recognize(
        const QImage&, const QStringList& languages) override
    {
        std::lock_guard lock(m_mutex);
        m_asked.append(languages.join(QLatin1Char(',')));
        return std::vector<RecognitionScore::Line> { { m_text, 0.9f } };
    }
    QStringList asked()
    {
        std::lock_guard lock(m_mutex);
        QStringList sorted = m_asked;
        sorted.sort();
        m_asked.clear();
        return sorted;
    }

private:
    QString m_text;
    std::mutex m_mutex;
    QStringList m_asked;
};

// Hands every event a widget gets to a function first.
class FunctionFilter final : public QObject
{
public:
    explicit FunctionFilter(std::function<void(QObject*, QEvent*)> function)
        : m_function(std::move(function))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        m_function(watched, event);
        return false;
    }

private:
    std::function<void(QObject*, QEvent*)> m_function;
};

const Gesture drag { QRectF(94, 94, 212, 112), QPointF(300, 110) };
const Gesture click { std::nullopt, QPointF(500, 300) };

} // namespace

class SelectionFlowTest : public LoopbackAppFixture
{
protected:
    void SetUp() override
    {
        server.route("POST", chatPath, chatStream({ QStringLiteral("请在周五前"), QStringLiteral("发送报告。") }));
    }

    // A front editor whose field holds `text` with `selected` selected.
    std::shared_ptr<os::sim::SimTextField> editor(
        const QString& text, const QString& selected, const QString& bundleId = QStringLiteral("org.example.notes"))
    {
        app = desktop->addApp(bundleId, QStringLiteral("Notes"), 500 + ++apps);
        auto field = desktop->focusTextField(app, text, AXRole::textArea);
        field->select(text.indexOf(selected), selected.size());
        desktop->activate(app);
        return field;
    }

    // Hands the gesture to the road and waits until it is handled.
    void select(Coordinator& coordinator, const Gesture& gesture)
    {
        coordinator.selection().enqueueGesture(gesture);
        ASSERT_TRUE(pumpUntil([&] { return !coordinator.selection().isHandling(); }));
        settle();
    }

    static bool onScreen(const OverlayController* overlay)
    {
        if (!overlay) {
            return false;
        }
        const OverlayState state = overlay->state();
        return state == OverlayState::visible || state == OverlayState::menuOpen || state == OverlayState::working;
    }
    static QStringList buttonIDs(const QList<OverlayAction>& actions)
    {
        QStringList ids;
        for (const OverlayAction& action : actions) {
            ids.append(action.id);
        }
        return ids;
    }
    static QString actionID(const Coordinator& coordinator, BuiltinAction builtin)
    {
        for (const ActionDefinition& action : coordinator.actions()) {
            if (action.builtin() == builtin) {
                return action.id.toString(QUuid::WithoutBraces).toUpper();
            }
        }
        return {};
    }
    static std::optional<OverlayMessage> shownMessage(const Coordinator& coordinator)
    {
        return coordinator.overlay()->surface().currentMessage();
    }
    // A YAML file in the user's rules folder, read at launch.
    void writeRule(const QString& name, const QByteArray& yaml)
    {
        const QString folder = QDir(support).filePath(QStringLiteral("rules"));
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile rule(QDir(folder).filePath(name));
        ASSERT_TRUE(rule.open(QIODevice::WriteOnly));
        rule.write(yaml);
    }
    // The stored feedback events of one kind, by rule, once the application's
    // writes are done: a row is handed to the records thread after the frame
    // that shows (or hides) the overlay.
    static QStringList feedbackRules(const Coordinator& coordinator, const QString& event)
    {
        RecordWriter::drainAll();
        const auto rows = coordinator.database()->queue().read([&](Connection& db) {
            return db.fetchAll(
                QStringLiteral("SELECT rule_id FROM feedback WHERE event = ? ORDER BY id"), { sql::value(event) });
        });
        QStringList rules;
        for (const SqlRow& row : rows.value_or(std::vector<SqlRow> {})) {
            rules.append(row.text(QStringLiteral("rule_id")).value_or(QString()));
        }
        return rules;
    }
    // The computed lines of the placement block (the measured ones follow the window).
    static QString computedPlacement(const QString& record)
    {
        const qsizetype from = record.indexOf(QStringLiteral("── 浮层定位"));
        const qsizetype to = record.indexOf(QStringLiteral("── 以上是"));
        return from < 0 || to < from ? QString() : record.mid(from, to - from);
    }
    static OverlayActionBar* actionBar(const OverlayController* overlay)
    {
        auto* surface = dynamic_cast<BlurSurface*>(&overlay->surface());
        return surface ? surface->bar() : nullptr;
    }
    static bool confirming(const OverlayController* overlay, const QString& id)
    {
        for (const auto* button : overlay->surface().widget()->findChildren<OverlayActionButton*>()) {
            if (button->action().id == id && button->isConfirming()) {
                return true;
            }
        }
        return false;
    }
    static ActionDefinition promptAction(const QString& title, std::optional<QUuid> serviceID = std::nullopt)
    {
        ActionDefinition action;
        action.id = QUuid::createUuid();
        action.title = title;
        action.icon = ActionIcon::symbol(QStringLiteral("text.bubble"));
        action.kind
            = ActionDefinition::Kind::prompt(PromptSpec { QStringLiteral("Summarise the text."), std::nullopt });
        action.serviceID = serviceID;
        return action;
    }
    static QString idText(const QUuid& id)
    {
        return id.toString(QUuid::WithoutBraces).toUpper();
    }
};

TEST_F(SelectionFlowTest, ASelectionShowsTheCapsuleBesideIt)
{
    auto field = editor(sentence, QStringLiteral("the report"));
    auto coordinator = start();
    select(*coordinator, drag);

    OverlayController* overlay = coordinator->overlay();
    ASSERT_TRUE(onScreen(overlay));
    EXPECT_EQ(coordinator->selection().selectionEpoch(), 1);
    EXPECT_EQ(coordinator->selection().currentSelectionText(), QStringLiteral("the report"));
    ASSERT_TRUE(coordinator->selection().currentSnapshot().has_value());
    EXPECT_EQ(coordinator->selection().currentSnapshot()->app.bundleId, QStringLiteral("org.example.notes"));
    EXPECT_TRUE(coordinator->selection().currentSnapshot()->selection->isEditable);
    // No accessibility bounds: the estimated band on the drag's upper edge.
    EXPECT_EQ(coordinator->selection().lastLocated(), (SelectionBounds::Located { QRectF(160, 200, 80, 12), false }));
    EXPECT_EQ(coordinator->selection().lastCursor(), drag.point);
    const double lift = OverlayGeometry::capsuleHeight() / 2;
    // The pointer is 100 points below the band: the anchor follows the pointer's line.
    EXPECT_EQ(overlay->lastAnchor(), (Point2 { 300, 2 + 116 + lift }));
    EXPECT_EQ(buttonIDs(coordinator->selection().overlayActions()),
        (QStringList {
            actionID(*coordinator, BuiltinAction::translate), actionID(*coordinator, BuiltinAction::rewrite) }));

    // The record of the selection: the placement block of this capsule.
    const QString record = file(QStringLiteral("last-selection.txt"));
    EXPECT_TRUE(record.contains(QStringLiteral("\n读取路径 : ax   耗时 ")));
    EXPECT_TRUE(record.contains(QStringLiteral("\n可编辑   : 是（可就地替换）\n")));
    EXPECT_TRUE(record.contains(QStringLiteral("\n选区内容 : （内容记录已关闭，10 字）\n")));
    EXPECT_TRUE(record.contains(QStringLiteral("\n来源      : 鼠标兜底（估算字形带，不补偿）\n")));
    EXPECT_TRUE(record.contains(QStringLiteral("\n浮层收到的锚点 y: %1（").arg(int(118 + lift))))
        << record.toStdString();

    // A double click without bounds is placed on the release point.
    select(*coordinator, click);
    EXPECT_EQ(coordinator->selection().lastLocated(), (SelectionBounds::Located { QRectF(460, 294, 80, 12), false }));
    EXPECT_EQ(coordinator->selection().selectionEpoch(), 2);

    // With accessibility bounds on the pointer's line, the line box is used.
    field->rangeBounds = QRectF(100, 590, 120, 20);
    select(*coordinator, click);
    ASSERT_TRUE(coordinator->selection().lastLocated().has_value());
    EXPECT_TRUE(coordinator->selection().lastLocated()->isLineBox);
}

// An application whose boxes are not where its text is (KWrite reports a
// word 0 px tall and a line 88 px tall far above it) is treated as one
// without boxes: the capsule is placed from the pointer.
TEST_F(SelectionFlowTest, ABoxAwayFromThePointersLineIsNotTrusted)
{
    auto field = editor(sentence, QStringLiteral("the report"));
    auto coordinator = start();
    // The click's line, (500, 300) in the global space, is at y 600 in
    // accessibility's top-left space of the 900-point screen.
    const SelectionBounds::Located fromThePointer { QRectF(460, 294, 80, 12), false };
    struct Case {
        const char* name;
        QRectF box;
        std::optional<SelectionBounds::Located> located;
    };
    const Case cases[] = {
        { "a word's box with no height", QRectF(480, 600, 40, 0), fromThePointer },
        { "a line's box far above the text", QRectF(100, 400, 600, 88), fromThePointer },
        { "a box ending just above the pointer's line", QRectF(100, 570, 600, 20), fromThePointer },
        { "the box of the pointer's line", QRectF(100, 590, 600, 20),
            SelectionBounds::Located { QRectF(100, 290, 600, 20), true } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        field->rangeBounds = c.box;
        select(*coordinator, click);
        EXPECT_EQ(coordinator->selection().lastLocated(), c.located);
    }
}

// Nothing reaches the disk between a selection and the capsule's first frame:
// the selection's record is written after that frame, off the main thread.
TEST_F(SelectionFlowTest, TheCapsulesFirstFrameComesBeforeTheSelectionsRecord)
{
    editor(sentence, QStringLiteral("the report"));
    auto coordinator = start();
    QWidget* capsule = coordinator->overlay()->surface().widget();
    ASSERT_NE(capsule, nullptr);
    const QString record = QDir(support).filePath(QStringLiteral("last-selection.txt"));
    // Whether the record was on disk when the capsule first painted.
    std::optional<bool> writtenAtFirstFrame;
    FunctionFilter firstFrame([&](QObject* watched, QEvent* event) {
        if (event->type() == QEvent::Paint && !writtenAtFirstFrame && watched == capsule) {
            writtenAtFirstFrame = QFile::exists(record);
        }
    });
    capsule->installEventFilter(&firstFrame);
    select(*coordinator, drag);
    ASSERT_TRUE(onScreen(coordinator->overlay()));
    ASSERT_TRUE(pumpUntil([&] { return writtenAtFirstFrame.has_value(); }));
    EXPECT_FALSE(*writtenAtFirstFrame);
    EXPECT_TRUE(file(QStringLiteral("last-selection.txt")).contains(QStringLiteral("\n读取路径 : ax   耗时 ")));
}

TEST_F(SelectionFlowTest, GuardsIgnoreTheGestureWithoutATrace)
{
    struct Case {
        const char* name;
        std::function<void(Coordinator&)> arrange;
    };
    const Case cases[] = {
        { "paused by the user", [](Coordinator& c) { c.setPaused(true, true); } },
        { "paused by secure input", [](Coordinator& c) { c.setPaused(true, false); } },
        { "secure input seen by the watcher", [](Coordinator& c) { c.secureInput().isActive = true; } },
        { "no front application", [](Coordinator& c) { c.appMonitor().current.reset(); } },
        { "no front process", [](Coordinator& c) { c.appMonitor().currentPID.reset(); } },
        { "a disabled application",
            [this](Coordinator&) {
                DisabledAppsSetting::save(
                    { { QStringLiteral("org.example.notes"), QStringLiteral("Notes") } }, defaults);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.remove(QStringLiteral("qelt.disabledApps"));
        RecordWriter::drainAll(); // what the case before wrote
        QFile::remove(QDir(support).filePath(QStringLiteral("last-selection.txt")));
        editor(sentence, QStringLiteral("report"));
        auto coordinator = start();
        c.arrange(*coordinator);
        const qsizetype logged = lines().size();
        select(*coordinator, drag);
        EXPECT_EQ(coordinator->selection().selectionEpoch(), 0);
        EXPECT_FALSE(onScreen(coordinator->overlay()));
        EXPECT_FALSE(coordinator->selection().currentSelectionText().has_value());
        RecordWriter::drainAll();
        EXPECT_FALSE(QFile::exists(QDir(support).filePath(QStringLiteral("last-selection.txt"))));
        EXPECT_EQ(lines().size(), logged);
    }
}

TEST_F(SelectionFlowTest, NothingReadHidesTheCapsuleAndSaysWhy)
{
    auto field = editor(sentence, QStringLiteral("report"));
    auto coordinator = start();
    select(*coordinator, drag);
    ASSERT_TRUE(onScreen(coordinator->overlay()));

    field->select(0, 0);
    app->onChord = [](os::Chord) {}; // the copy brings nothing either
    select(*coordinator, click);
    EXPECT_FALSE(onScreen(coordinator->overlay()));
    EXPECT_FALSE(coordinator->selection().currentSelectionText().has_value());
    EXPECT_TRUE(coordinator->selection().currentSnapshot().has_value()) << "the last snapshot read stays";
    EXPECT_TRUE(lines().last().startsWith(QStringLiteral("划选取文失败：Notes [org.example.notes] / strategy ax / ")));
    const QStringList record = file(QStringLiteral("last-selection.txt")).split(QLatin1Char('\n'));
    ASSERT_EQ(record.size(), 9);
    EXPECT_EQ(record[7], QStringLiteral("拖选矩形 : —（双击/三击）"));
    EXPECT_EQ(record[8], QStringLiteral("鼠标位置 : x 500  y 300"));
}

TEST_F(SelectionFlowTest, ANewerGestureCancelsTheOneBeingRead)
{
    auto field = editor(sentence, QStringLiteral("report"));
    field->select(0, 0);
    app->onChord = [](os::Chord) {}; // the first read waits for a copy in vain
    auto coordinator = start();
    coordinator->selection().enqueueGesture(drag);
    settle();
    ASSERT_TRUE(coordinator->selection().isHandling());
    EXPECT_EQ(coordinator->selection().selectionEpoch(), 1);

    field->select(sentence.indexOf(QStringLiteral("report")), 6);
    coordinator->selection().enqueueGesture(click);
    ASSERT_TRUE(pumpUntil([&] { return !coordinator->selection().isHandling(); }));
    settle();
    // The first ended silently; only the second shows its capsule.
    EXPECT_EQ(coordinator->selection().selectionEpoch(), 2);
    EXPECT_EQ(coordinator->selection().lastCursor(), click.point);
    EXPECT_EQ(coordinator->selection().currentSelectionText(), QStringLiteral("report"));
    EXPECT_TRUE(onScreen(coordinator->overlay()));
    EXPECT_FALSE(logs.contains(QStringLiteral("划选取文失败")));
}

// A double click is reported once it has settled; its selection is read
// meanwhile and serves that gesture where the application's selection still
// reads so once it has settled: a browser selects a triple click's line a
// moment after the click, showing the double click's word until then, and
// publishes it. A gesture elsewhere reads afresh. Only accessibility is asked
// before the click settles: no copy is typed while a third click may still
// come.
TEST_F(SelectionFlowTest, AClicksSelectionIsReadWhileItSettles)
{
    auto field = editor(sentence, QStringLiteral("report"));
    auto coordinator = start();
    SelectionRoad& road = coordinator->selection();
    const auto settlesIn = [&] { return desktop->simClock().now() + 60ms; };
    const qint32 pid = app->info.pid;

    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        QString read;
    };
    const Case cases[] = {
        { "nothing changed", [] {}, QStringLiteral("report") },
        { "the field's selection grew", [&] { field->select(sentence.indexOf(QStringLiteral("the report")), 10); },
            QStringLiteral("the report") },
        { "the application published a new selection",
            [&] { desktop->primary().select(pid, QStringLiteral("the report by Friday")); },
            QStringLiteral("the report by Friday") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field->select(sentence.indexOf(QStringLiteral("report")), 6);
        const qint64 epoch = road.selectionEpoch();
        road.readAhead(click, settlesIn());
        settle();
        EXPECT_EQ(road.selectionEpoch(), epoch);
        c.meanwhile();
        advance(60ms);
        select(*coordinator, click);
        EXPECT_TRUE(onScreen(coordinator->overlay()));
        EXPECT_EQ(road.currentSelectionText(), c.read);
        desktop->primary().ownerPid = 0;
    }

    // Read at one point, reported at another: read again.
    road.readAhead(click, settlesIn());
    settle();
    field->select(sentence.indexOf(QStringLiteral("Friday")), 6);
    select(*coordinator, Gesture { std::nullopt, QPointF(520, 300) });
    EXPECT_EQ(road.currentSelectionText(), QStringLiteral("Friday"));

    // Nothing for accessibility to read (a selection it cannot place): the
    // copy waits until the click has settled.
    field->select(0, 0);
    field->placesItsSelection = false;
    int copies = 0;
    app->onChord = [&](os::Chord) { ++copies; };
    road.readAhead(click, desktop->simClock().now() + 200ms);
    settle();
    advance(199ms);
    settle();
    EXPECT_EQ(copies, 0);
    for (int step = 0; step < 20 && copies == 0; ++step) {
        advance(10ms);
        settle();
    }
    EXPECT_EQ(copies, 1);
}

// A busy browser may select a triple click's line only after the click has
// settled and been read: a change of the selection it publishes within a
// second of the capsule reads the click again, once. A change after that, of
// another application's selection, after the user pressed again or closed
// the capsule, or once a run has begun, is left alone.
TEST_F(SelectionFlowTest, AClicksSelectionPublishedLateIsReadAgain)
{
    auto field = editor(sentence, QStringLiteral("report"));
    auto coordinator = start();
    SelectionRoad& road = coordinator->selection();
    const qint32 pid = app->info.pid;
    auto other = desktop->addApp(QStringLiteral("org.example.other"), QStringLiteral("Other"), 77);

    struct Case {
        const char* name;
        std::function<void()> before;
        qint32 publisher;
        QString read;
    };
    const Case cases[] = {
        { "published late", [] {}, pid, QStringLiteral("the report") },
        { "published after the second", [&] { advance(1100ms); }, pid, QStringLiteral("report") },
        { "published by another application", [] {}, 77, QStringLiteral("report") },
        { "the user pressed again", [&] { road.prepareForSelection(); }, pid, QStringLiteral("report") },
        { "the capsule was closed", [&] { coordinator->overlay()->dismiss(); }, pid, QStringLiteral("report") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field->select(sentence.indexOf(QStringLiteral("report")), 6);
        select(*coordinator, click);
        ASSERT_EQ(road.currentSelectionText(), QStringLiteral("report"));
        const qint64 epoch = road.selectionEpoch();
        c.before();
        settle();
        field->select(sentence.indexOf(QStringLiteral("the report")), 10);
        desktop->primary().select(c.publisher, QStringLiteral("the report"));
        for (int step = 0; step < 10; ++step) {
            advance(20ms);
            settle();
        }
        ASSERT_TRUE(pumpUntil([&] { return !road.isHandling(); }));
        EXPECT_EQ(road.currentSelectionText().value_or(QString()), c.read);
        EXPECT_EQ(road.selectionEpoch(), c.read == QStringLiteral("the report") ? epoch + 1 : epoch);
        desktop->primary().ownerPid = 0;
    }

    // Read again once only: a further change is left alone.
    field->select(sentence.indexOf(QStringLiteral("report")), 6);
    select(*coordinator, click);
    field->select(sentence.indexOf(QStringLiteral("the report")), 10);
    desktop->primary().select(pid, QStringLiteral("the report"));
    ASSERT_TRUE(pumpUntil([&] {
        advance(20ms);
        return road.currentSelectionText() == QStringLiteral("the report") && !road.isHandling();
    }));
    const qint64 epoch = road.selectionEpoch();
    field->select(sentence.indexOf(QStringLiteral("the report by")), 13);
    desktop->primary().select(pid, QStringLiteral("the report by"));
    for (int step = 0; step < 10; ++step) {
        advance(20ms);
        settle();
    }
    EXPECT_EQ(road.selectionEpoch(), epoch);
    EXPECT_EQ(road.currentSelectionText(), QStringLiteral("the report"));
    Q_UNUSED(other);
}

TEST_F(SelectionFlowTest, APinnedPanelKeepsItsPlaceWhileNewSelectionsUseTheSecondOverlay)
{
    editor(sentence, QStringLiteral("report"));
    auto coordinator = start();
    select(*coordinator, drag);
    OverlayController* main = coordinator->overlay();
    ASSERT_TRUE(main->togglePinned());

    select(*coordinator, click);
    ASSERT_NE(coordinator->selection().selectionOverlay(), nullptr);
    EXPECT_TRUE(onScreen(coordinator->selection().selectionOverlay()));
    EXPECT_TRUE(main->isPinned());
    EXPECT_TRUE(onScreen(main));

    // Unpinning through the tool hides the second overlay at once.
    coordinator->selection().performOverlayAction(QStringLiteral("tool.pin"), std::nullopt, main);
    EXPECT_FALSE(main->isPinned());
    EXPECT_FALSE(onScreen(coordinator->selection().selectionOverlay()));
    select(*coordinator, drag);
    EXPECT_FALSE(onScreen(coordinator->selection().selectionOverlay()));
    EXPECT_TRUE(onScreen(main));
}

TEST_F(SelectionFlowTest, TranslateStreamsIntoThePanelAndLeavesItsRecords)
{
    server.route("POST", chatPath, chatPair(QStringLiteral("请在周五前"), QStringLiteral("发送报告。"), 150));
    auto field = editor(sentence, sentence);
    auto coordinator = start();
    select(*coordinator, drag);
    const qint64 epoch = coordinator->selection().selectionEpoch();

    coordinator->selection().performOverlayAction(
        actionID(*coordinator, BuiltinAction::translate), std::nullopt, nullptr);
    EXPECT_EQ(coordinator->selection().selectionEpoch(), epoch + 1);
    EXPECT_FALSE(coordinator->selection().pendingWritesBack());
    auto message = shownMessage(*coordinator);
    ASSERT_TRUE(message.has_value());
    EXPECT_TRUE(message->isLoadingOnly());

    // The first piece streams in before the answer is complete.
    ASSERT_TRUE(pumpUntil([&] {
        const auto m = shownMessage(*coordinator);
        return m && m->text().contains(QStringLiteral("请在周五前")) && !m->text().contains(QStringLiteral("发送"));
    }));
    ASSERT_TRUE(pumpUntil([&] { return coordinator->history()->count().value_or(0) == 1; }));
    const auto final = shownMessage(*coordinator);
    ASSERT_TRUE(final.has_value());
    EXPECT_EQ(final->text(), QStringLiteral("请在周五前发送报告。"));
    const auto* bilingual = std::get_if<OverlayMessage::Bilingual>(&final->value);
    ASSERT_NE(bilingual, nullptr);
    EXPECT_EQ(bilingual->bilingual.original, sentence);
    EXPECT_FALSE(bilingual->bilingual.translations.value(0).isStreaming);
    EXPECT_EQ(field->text, sentence) << "a translation is never written back";

    RecordWriter::drainAll();
    const auto rows = coordinator->history()->all();
    EXPECT_EQ(rows->front().channel, QStringLiteral("划选翻译"));
    EXPECT_EQ(rows->front().output, QStringLiteral("请在周五前发送报告。"));
    EXPECT_EQ(rows->front().writePath, QStringLiteral("displayOnly"));
    EXPECT_EQ(rows->front().appName, QStringLiteral("Notes"));
    EXPECT_TRUE(file(QStringLiteral("last-action.txt")).contains(QStringLiteral("\n通道   : 划选翻译\n")));
}

TEST_F(SelectionFlowTest, ClosingTheTranslatePanelCancelsItsRequest)
{
    // The answer's second half comes a second and a half after the first.
    server.route("POST", chatPath, chatPair(QStringLiteral("请在周五前"), QStringLiteral("发送报告。"), 1500));
    editor(sentence, sentence);
    auto coordinator = start();
    select(*coordinator, drag);
    coordinator->selection().performOverlayAction(
        actionID(*coordinator, BuiltinAction::translate), std::nullopt, nullptr);
    ASSERT_TRUE(pumpUntil([&] {
        const auto m = shownMessage(*coordinator);
        return m && m->text().contains(QStringLiteral("请在周五前"));
    }));

    // Escape (or a click outside): the panel goes, and with it its request.
    desktop->simInput().typeKey(os::KeyCodes::escape);
    EXPECT_EQ(coordinator->overlay()->state(), OverlayState::hidden);
    test::serveEventsFor(2500);
    EXPECT_EQ(coordinator->overlay()->state(), OverlayState::hidden) << "the answer brought the panel back";
    RecordWriter::drainAll();
    EXPECT_EQ(coordinator->history()->count().value_or(-1), 0) << "the abandoned answer went into the history";
}

TEST_F(SelectionFlowTest, ARewriteGoesBackOnlyIntoEditableText)
{
    server.route("POST", chatPath, chatStream({ QStringLiteral("Kindly send the report by Friday.") }));
    for (const bool editable : { true, false }) {
        SCOPED_TRACE(editable ? "editable" : "read-only");
        auto field = editor(sentence, sentence);
        field->editable = editable;
        auto coordinator = start();
        ASSERT_TRUE(coordinator->history()->clear());
        server.clearRequests();
        select(*coordinator, drag);
        const qint64 epoch = coordinator->selection().selectionEpoch();

        // The capsule's rewrite button opens the profile panel first.
        coordinator->selection().performOverlayAction(
            actionID(*coordinator, BuiltinAction::rewrite), std::nullopt, nullptr);
        EXPECT_EQ(coordinator->selection().selectionEpoch(), epoch + 1);
        EXPECT_EQ(server.requestCount("POST", chatPath), 0);
        coordinator->selection().performOverlayAction(QStringLiteral("rewrite.profile.manager"), std::nullopt, nullptr);
        EXPECT_EQ(coordinator->selection().pendingWritesBack(), editable);
        ASSERT_TRUE(pumpUntil([&] {
            return !coordinator->selection().pendingWritesBack() && coordinator->history()->count().value_or(0) == 1;
        }));
        if (editable) {
            EXPECT_EQ(field->text, QStringLiteral("Kindly send the report by Friday."));
            EXPECT_FALSE(onScreen(coordinator->overlay())) << "a write without a note closes the working message";
            EXPECT_FALSE(coordinator->comparison().context().has_value());
        } else {
            EXPECT_EQ(field->text, sentence);
            EXPECT_EQ(shownMessage(*coordinator),
                OverlayMessage::result(QStringLiteral("Kindly send the report by Friday.")));
        }
        RecordWriter::drainAll();
        const auto rows = coordinator->history()->all();
        EXPECT_EQ(rows->front().channel, QStringLiteral("划选改写"));
        EXPECT_EQ(rows->front().writePath, editable ? QStringLiteral("ax") : QStringLiteral("displayOnly"));
    }
}

TEST_F(SelectionFlowTest, AWordTheDictionaryKnowsNeedsNoModel)
{
    editor(QStringLiteral("hello there"), QStringLiteral("hello"));
    auto coordinator = start();
    select(*coordinator, click);
    coordinator->selection().performOverlayAction(
        actionID(*coordinator, BuiltinAction::translate), std::nullopt, nullptr);
    settle();
    EXPECT_EQ(server.requestCount("POST", chatPath), 0);
    const auto message = shownMessage(*coordinator);
    ASSERT_TRUE(message.has_value());
    const auto* bilingual = std::get_if<OverlayMessage::Bilingual>(&message->value);
    ASSERT_NE(bilingual, nullptr);
    ASSERT_EQ(bilingual->bilingual.translations.size(), 1);
    EXPECT_TRUE(bilingual->bilingual.translations[0].isDictionary);
    ASSERT_TRUE(coordinator->comparison().context().has_value());
    EXPECT_FALSE(coordinator->comparison().context()->sections[0].instanceID.has_value());
}

TEST_F(SelectionFlowTest, NavigationAndClicksThatDoNothing)
{
    editor(sentence, QStringLiteral("report"));
    auto coordinator = start();
    select(*coordinator, drag);
    const qint64 epoch = coordinator->selection().selectionEpoch();
    // Unknown identifiers and a capture cancel without a session change nothing.
    for (const char* id : { "3F2504E0-4F89-11D3-9A0C-0305E82C3301", "not-an-id", "tool.capture.cancel" }) {
        SCOPED_TRACE(id);
        coordinator->selection().performOverlayAction(QString::fromUtf8(id), std::nullopt, nullptr);
        EXPECT_EQ(coordinator->selection().selectionEpoch(), epoch);
        EXPECT_TRUE(onScreen(coordinator->overlay()));
    }
    EXPECT_EQ(server.requestCount("POST", chatPath), 0);

    // Without a usable service a click opens the settings instead.
    coordinator->applyServices(ServiceSettings());
    coordinator->selection().performOverlayAction(
        actionID(*coordinator, BuiltinAction::translate), std::nullopt, nullptr);
    EXPECT_EQ(settingsShown, 1);
    EXPECT_FALSE(onScreen(coordinator->overlay()));
}

TEST_F(SelectionFlowTest, AnApplicationReadFromTheScreenGivesTheRecognisedText)
{
    // The user's own profile for the application, stored before the launch.
    AppProfile scans = AppProfile::defaultProfile(QStringLiteral("org.example.scans"));
    scans.readStrategy = ReadStrategy::ocr;
    {
        ASSERT_TRUE(QDir().mkpath(support));
        auto database = QeltDatabase::open(QDir(support).filePath(QStringLiteral("qelt.db")));
        ASSERT_TRUE(database.has_value());
        ASSERT_TRUE(SettingsRepository(*database).saveAppProfileOverride(scans).has_value());
    }
    // Neither accessibility nor a copy brings anything: only the screen does.
    app = desktop->addApp(scans.bundleId, QStringLiteral("Scans"), 900);
    app->onChord = [](os::Chord) {};
    desktop->activate(app);
    OneLineRecognizer recognizer(QStringLiteral("Quarterly figures are due on Monday."));
    ScreenOCR::setRecognizer(&recognizer);
    struct Restore {
        ~Restore()
        {
            ScreenOCR::setRecognizer(nullptr);
        }
    } restore;
    auto coordinator = start();

    select(*coordinator, drag);
    EXPECT_EQ(coordinator->selection().currentSelectionText(), QStringLiteral("Quarterly figures are due on Monday."));
    ASSERT_TRUE(coordinator->selection().currentSnapshot().has_value());
    EXPECT_FALSE(coordinator->selection().currentSnapshot()->selection->isEditable)
        << "text on the screen cannot be replaced";
    EXPECT_TRUE(onScreen(coordinator->overlay()));
    ASSERT_FALSE(desktop->simCapture().grabs.isEmpty());
    EXPECT_TRUE(desktop->simCapture().grabs.last().excludingOwnWindows);
    EXPECT_EQ(recognizer.asked(), (QStringList { QStringLiteral("en-US,zh-Hans"), QStringLiteral("zh-Hans,en-US") }));
    const QString record = file(QStringLiteral("last-selection.txt"));
    EXPECT_TRUE(record.contains(QStringLiteral("\n读取路径 : ocr   耗时 "))) << record.toStdString();

    // Languages chosen in the settings reach the next read.
    coordinator->applyOCRLanguages({ QStringLiteral("en-US") });
    select(*coordinator, drag);
    EXPECT_EQ(recognizer.asked(), QStringList { QStringLiteral("en-US") });

    // A double click leaves no rectangle to recognise.
    select(*coordinator, click);
    EXPECT_FALSE(coordinator->selection().currentSelectionText().has_value());
    EXPECT_TRUE(lines().last().startsWith(QStringLiteral("划选取文失败：Scans [org.example.scans] / strategy ocr / ")))
        << lines().last().toStdString();
    EXPECT_TRUE(recognizer.asked().isEmpty());
}

TEST_F(SelectionFlowTest, ASilencingRuleHidesTheCapsuleAndKeepsTheLastPlacement)
{
    writeRule(QStringLiteral("quiet.yaml"),
        "id: quiet-chat\ntitle: 聊天里不打扰\nrequiredApps: [org.example.chat]\nsilent: true\n");
    editor(sentence, QStringLiteral("the report"));
    auto coordinator = start();
    select(*coordinator, drag);
    ASSERT_TRUE(onScreen(coordinator->overlay()));
    const auto shownAt = coordinator->selection().lastLocated();
    const QString placement = computedPlacement(file(QStringLiteral("last-selection.txt")));
    ASSERT_FALSE(placement.isEmpty());

    editor(sentence, QStringLiteral("Friday"), QStringLiteral("org.example.chat"));
    const qsizetype logged = lines().size();
    select(*coordinator, click);
    EXPECT_FALSE(onScreen(coordinator->overlay()));
    EXPECT_EQ(coordinator->selection().selectionEpoch(), 2);
    EXPECT_FALSE(coordinator->selection().currentSelectionText().has_value());
    EXPECT_FALSE(coordinator->selection().currentMatch().has_value());
    ASSERT_TRUE(coordinator->selection().currentSnapshot().has_value());
    EXPECT_EQ(coordinator->selection().currentSnapshot()->app.bundleId, QStringLiteral("org.example.chat"));
    EXPECT_EQ(coordinator->selection().lastLocated(), shownAt) << "the placement stays the last shown capsule's";
    EXPECT_EQ(coordinator->selection().lastCursor(), drag.point);
    EXPECT_EQ(feedbackRules(*coordinator, QStringLiteral("silent")), QStringList { QStringLiteral("quiet-chat") });

    const QString record = file(QStringLiteral("last-selection.txt"));
    EXPECT_TRUE(record.contains(QStringLiteral("\n\n🔇 被沉默规则短路：聊天里不打扰\n\n"))) << record.toStdString();
    EXPECT_TRUE(record.contains(QStringLiteral("前台 app : Notes  [org.example.chat]")));
    EXPECT_EQ(computedPlacement(record), placement);
    EXPECT_EQ(lines().size(), logged) << "silence is not logged";
}

TEST_F(SelectionFlowTest, TheLateAddressAsksTheRulesAgainUnlessTheSelectionMoved)
{
    writeRule(QStringLiteral("intranet.yaml"),
        "id: quiet-intranet\ntitle: 内网不打扰\nurlMatches: 'intranet\\.example'\nsilent: true\n");
    writeRule(QStringLiteral("docs.yaml"), "id: docs\ntitle: 文档站\nurlMatches: 'docs\\.example'\nweight: 3\n");
    enum class Moves { never, duringTheWait, duringTheFetch };
    struct Case {
        const char* name;
        QString address;
        Moves moves;
    };
    const Case cases[] = {
        { "an address a rule silences", QStringLiteral("https://intranet.example/wiki"), Moves::never },
        { "an address a rule matches", QStringLiteral("https://docs.example/page"), Moves::never },
        { "a newer selection while the refresh waits", QStringLiteral("https://intranet.example/wiki"),
            Moves::duringTheWait },
        { "a newer selection while the browser answers", QStringLiteral("https://intranet.example/wiki"),
            Moves::duringTheFetch },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop->browser().asked.clear();
        desktop->browser().whileAnswering = {};
        desktop->browser().answers.insert(QStringLiteral("firefox"), { c.address, std::nullopt });
        editor(sentence, QStringLiteral("the report"), QStringLiteral("firefox"));
        auto coordinator = start();
        const qsizetype silencedBefore = feedbackRules(*coordinator, QStringLiteral("silent")).size();
        auto silencedSince = [&] { return feedbackRules(*coordinator, QStringLiteral("silent")).mid(silencedBefore); };
        select(*coordinator, drag);
        ASSERT_TRUE(onScreen(coordinator->overlay()));
        EXPECT_TRUE(desktop->browser().asked.isEmpty()) << "the capsule does not wait for the browser";
        const QList<OverlayAction> buttons = coordinator->selection().overlayActions();
        const QString record = file(QStringLiteral("last-selection.txt"));

        // The newer selection is made in an editor, which has no address to fetch.
        auto selectElsewhere = [&] {
            editor(sentence, QStringLiteral("Friday"));
            coordinator->selection().enqueueGesture(click);
        };
        if (c.moves == Moves::duringTheWait) {
            selectElsewhere();
        } else if (c.moves == Moves::duringTheFetch) {
            desktop->browser().whileAnswering = [&](const QString&) { selectElsewhere(); };
        }
        advance(79ms);
        settle();
        EXPECT_TRUE(desktop->browser().asked.isEmpty());
        advance(1ms);
        ASSERT_TRUE(pumpUntil([&] { return !coordinator->selection().isHandling(); }));
        settle();

        switch (c.moves) {
        case Moves::never:
            EXPECT_EQ(desktop->browser().asked, QStringList { QStringLiteral("firefox") });
            ASSERT_TRUE(coordinator->selection().currentSnapshot().has_value());
            EXPECT_EQ(coordinator->selection().currentSnapshot()->url, c.address);
            if (c.address.contains(QStringLiteral("intranet"))) {
                EXPECT_FALSE(onScreen(coordinator->overlay()));
                EXPECT_FALSE(coordinator->selection().currentSelectionText().has_value());
                EXPECT_FALSE(coordinator->selection().currentMatch().has_value());
                EXPECT_EQ(silencedSince(), QStringList { QStringLiteral("quiet-intranet") });
            } else {
                EXPECT_TRUE(onScreen(coordinator->overlay()));
                ASSERT_TRUE(coordinator->selection().currentMatch().has_value());
                EXPECT_EQ(coordinator->selection().currentMatch()->rule.id, QStringLiteral("docs"));
                EXPECT_EQ(coordinator->selection().overlayActions(), buttons);
                EXPECT_TRUE(silencedSince().isEmpty());
            }
            EXPECT_EQ(file(QStringLiteral("last-selection.txt")), record) << "the refresh writes no record";
            break;
        case Moves::duringTheWait:
        case Moves::duringTheFetch:
            EXPECT_EQ(desktop->browser().asked.size(), c.moves == Moves::duringTheFetch ? 1 : 0);
            // The newer selection's capsule stands, untouched by the older address.
            EXPECT_TRUE(onScreen(coordinator->overlay()));
            EXPECT_EQ(coordinator->selection().currentSelectionText(), QStringLiteral("Friday"));
            ASSERT_TRUE(coordinator->selection().currentSnapshot().has_value());
            EXPECT_EQ(coordinator->selection().currentSnapshot()->app.bundleId, QStringLiteral("org.example.notes"));
            EXPECT_FALSE(coordinator->selection().currentSnapshot()->url.has_value());
            EXPECT_TRUE(silencedSince().isEmpty());
            break;
        }
        desktop->browser().whileAnswering = {};
    }
}

TEST_F(SelectionFlowTest, EnhancedAccessibilityIsSwitchedOnOnceAndRemembered)
{
    // An application whose text accessibility cannot reach even in the
    // enhanced mode, and whose copy brings nothing.
    app = desktop->addApp(QStringLiteral("md.obsidian"), QStringLiteral("Obsidian"), 950);
    app->element->acceptsSet[AXAttribute::enhancedUserInterface] = true;
    app->onChord = [](os::Chord) {};
    desktop->activate(app);
    auto switchedOn = [&] { return app->element->setLog.count(AXAttribute::enhancedUserInterface); };
    auto coordinator = start();
    ASSERT_EQ(coordinator->profiles().value(QStringLiteral("md.obsidian")).readStrategy, ReadStrategy::axEnhanced);
    ASSERT_FALSE(coordinator->profiles().value(QStringLiteral("md.obsidian")).enhancedAXApplied);

    select(*coordinator, drag);
    EXPECT_EQ(switchedOn(), 1);
    EXPECT_TRUE(coordinator->profiles().value(QStringLiteral("md.obsidian")).enhancedAXApplied);
    RecordWriter::drainAll();
    const auto stored = SettingsRepository(coordinator->database()).appProfiles();
    ASSERT_TRUE(stored.has_value());
    const auto obsidian = std::find_if(stored->begin(), stored->end(),
        [](const AppProfile& profile) { return profile.bundleId == QStringLiteral("md.obsidian"); });
    ASSERT_NE(obsidian, stored->end());
    EXPECT_TRUE(obsidian->enhancedAXApplied);
    EXPECT_EQ(obsidian->readStrategy, ReadStrategy::axEnhanced);
    // The record names the profile the read was made with.
    EXPECT_TRUE(
        lines().last().startsWith(QStringLiteral("划选取文失败：Obsidian [md.obsidian] / strategy axEnhanced / ")));

    select(*coordinator, click);
    EXPECT_EQ(switchedOn(), 1) << "the mode is switched on once";

    // The next run of the program starts from the stored profile.
    coordinator.reset();
    auto again = start();
    EXPECT_TRUE(again->profiles().value(QStringLiteral("md.obsidian")).enhancedAXApplied);
    select(*again, drag);
    EXPECT_EQ(switchedOn(), 1);
}

// The learned profile is written by the records' writer, behind the writes
// handed over before it, never by the main thread; its row carries the
// platform's time.
TEST_F(SelectionFlowTest, ALearnedProfileIsStoredOnTheWritersThread)
{
    app = desktop->addApp(QStringLiteral("md.obsidian"), QStringLiteral("Obsidian"), 950);
    app->element->acceptsSet[AXAttribute::enhancedUserInterface] = true;
    app->onChord = [](os::Chord) {};
    desktop->activate(app);
    auto coordinator = start();
    auto learned = [&] {
        const auto stored = SettingsRepository(coordinator->database()).appProfiles();
        EXPECT_TRUE(stored.has_value());
        for (const AppProfile& profile : stored.value_or(std::vector<AppProfile> {})) {
            if (profile.bundleId == QStringLiteral("md.obsidian")) {
                return profile.enhancedAXApplied;
            }
        }
        return false;
    };
    ASSERT_FALSE(learned());

    // The writer is busy with an earlier write until the gate opens.
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    coordinator->reports().records().post([opened] { opened.wait(); });
    const QDateTime before = desktop->simClock().utcNow();
    select(*coordinator, drag);
    EXPECT_TRUE(coordinator->profiles().value(QStringLiteral("md.obsidian")).enhancedAXApplied);
    settle(int(3 * RecordWriter::frameWait.count()));
    EXPECT_FALSE(learned()) << "stored before the writes handed over earlier";

    gate.set_value();
    RecordWriter::drainAll();
    const QDateTime after = desktop->simClock().utcNow();
    EXPECT_TRUE(learned());
    const auto stamp = coordinator->database()->queue().read([](Connection& db) {
        return db.fetchOne(QStringLiteral("SELECT updated_at FROM settings WHERE key = ?"),
            { sql::value(SettingsRepository::appProfilesKey) });
    });
    ASSERT_TRUE(stamp.has_value() && stamp->has_value());
    const auto* text = std::get_if<QString>(&**stamp);
    ASSERT_NE(text, nullptr);
    const std::optional<QDateTime> stampedAt = sql::parseDate(*text);
    ASSERT_TRUE(stampedAt.has_value()) << text->toStdString();
    EXPECT_GE(*stampedAt, before.addMSecs(-1)) << text->toStdString();
    EXPECT_LE(*stampedAt, after.addMSecs(1)) << text->toStdString();
}

TEST_F(SelectionFlowTest, SixActionsAndAPinnedProfileFillTheCapsuleAndTheRestWaitBehindMore)
{
    QList<RewriteProfile> profiles = RewriteProfileStore(defaults).load();
    for (RewriteProfile& profile : profiles) {
        profile.isPinnedToPrimary = profile.id == QStringLiteral("email");
    }
    RewriteProfileStore(defaults).save(profiles);
    editor(sentence, QStringLiteral("report"));
    auto coordinator = start();
    // The shipped prompt actions stay switched off: four of the user's own
    // make six enabled actions.
    QList<ActionDefinition> actions = coordinator->actions();
    ASSERT_EQ(ActionList::enabled(actions).size(), 2);
    QStringList custom;
    for (const char* title : { "摘要", "要点", "语气", "标题" }) {
        actions.append(promptAction(QString::fromUtf8(title)));
        custom.append(idText(actions.last().id));
    }
    coordinator->applyActions(actions);
    select(*coordinator, drag);

    const QString translate = actionID(*coordinator, BuiltinAction::translate);
    const QString rewrite = actionID(*coordinator, BuiltinAction::rewrite);
    // The pinned profile follows the rewrite button.
    const QStringList capsule = buttonIDs(coordinator->selection().overlayActions());
    EXPECT_EQ(capsule,
        (QStringList { translate, rewrite, QStringLiteral("rewrite.profile.email"), custom[0], custom[1],
            QStringLiteral("tool.more") }));
    const OverlayAction email = coordinator->selection().overlayActions()[2];
    EXPECT_EQ(email.title, QStringLiteral("商务邮件"));
    EXPECT_FALSE(email.expandsToSubmenu);
    EXPECT_TRUE(coordinator->selection().overlayActions()[1].expandsToSubmenu) << "rewrite opens its profile panel";

    // "more" lays out every slot, the shown ones first.
    coordinator->selection().performOverlayAction(QStringLiteral("tool.more"), std::nullopt, nullptr);
    OverlayActionBar* bar = actionBar(coordinator->overlay());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(buttonIDs(bar->gridActions()),
        (QStringList {
            translate, rewrite, QStringLiteral("rewrite.profile.email"), custom[0], custom[1], custom[2], custom[3] }));
    coordinator->selection().performOverlayAction(QStringLiteral("tool.back"), std::nullopt, nullptr);
    EXPECT_TRUE(bar->gridActions().isEmpty());
    EXPECT_TRUE(coordinator->overlay()->surface().action(QStringLiteral("tool.more")).has_value());
}

TEST_F(SelectionFlowTest, APromptRoutedToOnDeviceTranslationIsRefusedWithoutARequest)
{
    const ServiceInstance loopback = ServiceStore(defaults, secrets).load().instances.value(0);
    const ServiceInstance onDevice(QUuid::createUuid(), QStringLiteral("系统翻译"), std::nullopt, false,
        ProviderKind::appleTranslation, QUrl(), QString());
    struct Case {
        const char* name;
        bool ownService; // else the default service
    };
    for (const Case c : { Case { "its own service", true }, Case { "the default service", false } }) {
        SCOPED_TRACE(c.name);
        editor(sentence, sentence);
        auto coordinator = start();
        ServiceSettings services;
        services.instances = { loopback, onDevice };
        services.routing.defaultID = c.ownService ? loopback.id : onDevice.id;
        services.routing.overrides[ServiceChannel::translate] = loopback.id;
        services.routing.overrides[ServiceChannel::rewrite] = loopback.id;
        coordinator->applyServices(services);
        const ActionDefinition poem
            = promptAction(QStringLiteral("写成诗"), c.ownService ? std::optional(onDevice.id) : std::nullopt);
        coordinator->applyActions(coordinator->actions() + QList<ActionDefinition> { poem });
        ASSERT_TRUE(coordinator->history()->clear());
        RecordWriter::drainAll(); // what the case before wrote
        QFile::remove(QDir(support).filePath(QStringLiteral("last-action.txt")));
        server.clearRequests();
        select(*coordinator, drag);
        const qint64 epoch = coordinator->selection().selectionEpoch();

        coordinator->selection().performOverlayAction(idText(poem.id), std::nullopt, nullptr);
        EXPECT_EQ(shownMessage(*coordinator),
            OverlayMessage::failure(
                QStringLiteral(
                    "「写成诗」指定的是系统翻译，它只会翻译、看不懂自定义提示词。到设置 → 动作里换一个模型。"),
                true));
        EXPECT_TRUE(onScreen(coordinator->overlay()));
        EXPECT_EQ(coordinator->overlay()->lastAnchor(),
            SelectionDiagnostics::capsuleAnchor(*coordinator->selection().lastLocated(),
                coordinator->selection().lastCursor(), OverlayGeometry::capsuleHeight()));
        EXPECT_EQ(coordinator->selection().selectionEpoch(), epoch + 1);
        EXPECT_FALSE(coordinator->selection().pendingWritesBack());
        settle(100);
        EXPECT_EQ(server.requestCount("POST", chatPath), 0);
        RecordWriter::drainAll();
        EXPECT_EQ(coordinator->history()->count().value_or(-1), 0);
        EXPECT_FALSE(QFile::exists(QDir(support).filePath(QStringLiteral("last-action.txt"))));
    }
}

TEST_F(SelectionFlowTest, ResultToolsCopyOneSectionAndSpeakOnlyTheCardsWord)
{
    editor(sentence, sentence);
    auto coordinator = start();
    select(*coordinator, drag);
    coordinator->selection().performOverlayAction(
        actionID(*coordinator, BuiltinAction::translate), std::nullopt, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return coordinator->history()->count().value_or(0) == 1; }));
    settle();
    OverlayController* overlay = coordinator->overlay();
    os::sim::SimPasteboard& pasteboard = desktop->pasteboard();
    pasteboard.externalWrite({ os::PasteboardItem { { { os::PasteboardTypes::plainText, QByteArray("earlier") } } } });

    // One past the last section: nothing copied, nothing confirmed.
    coordinator->selection().performOverlayAction(QStringLiteral("tool.copy.section.1"), std::nullopt, nullptr);
    EXPECT_EQ(pasteboard.plainText(), QStringLiteral("earlier"));
    EXPECT_FALSE(confirming(overlay, QStringLiteral("tool.copy.section.1")));
    // The first section of the bilingual panel is the translation, not the source.
    coordinator->selection().performOverlayAction(QStringLiteral("tool.copy.section.0"), std::nullopt, nullptr);
    EXPECT_EQ(pasteboard.plainText(), QStringLiteral("请在周五前发送报告。"));
    ASSERT_EQ(pasteboard.items().size(), 1);
    EXPECT_EQ(pasteboard.items()[0].data.size(), 1) << "plain text only";
    EXPECT_TRUE(confirming(overlay, QStringLiteral("tool.copy.section.0")));

    // A panel without a dictionary card has no word to speak.
    WordSpeaker& speaker = WordSpeaker::shared();
    const quint64 generation = speaker.playbackGeneration();
    coordinator->selection().performOverlayAction(QStringLiteral("tool.speak.us"), std::nullopt, nullptr);
    EXPECT_EQ(speaker.playbackGeneration(), generation);

    // The card's headword, in the accent of the button.
    editor(QStringLiteral("hello there"), QStringLiteral("hello"));
    select(*coordinator, click);
    coordinator->selection().performOverlayAction(
        actionID(*coordinator, BuiltinAction::translate), std::nullopt, nullptr);
    const WordSpeaker::CacheKey british = speaker.cacheKey(QStringLiteral("hello"), QStringLiteral("uk"));
    ASSERT_FALSE(speaker.recency().contains(british));
    coordinator->selection().performOverlayAction(QStringLiteral("tool.speak.uk"), std::nullopt, nullptr);
    EXPECT_GT(speaker.playbackGeneration(), generation);
    EXPECT_TRUE(speaker.isRendering(british) || speaker.recency().contains(british));
    EXPECT_EQ(server.requestCount("POST", chatPath), 1) << "the card needed no model";
}

TEST_F(SelectionFlowTest, QuittingCancelsTheGestureBeingRead)
{
    auto field = editor(sentence, QStringLiteral("report"));
    field->select(0, 0);
    app->onChord = [](os::Chord) {}; // the read waits for a copy in vain
    auto coordinator = start();
    coordinator->selection().enqueueGesture(drag);
    settle();
    ASSERT_TRUE(coordinator->selection().isHandling());

    coordinator->applicationWillTerminate();
    ASSERT_TRUE(pumpUntil([&] { return !coordinator->selection().isHandling(); }));
    settle();
    // It ended silently: no failure reported, no capsule, no record.
    EXPECT_FALSE(logs.contains(QStringLiteral("划选取文失败")));
    EXPECT_FALSE(coordinator->overlayBuilt() && onScreen(coordinator->overlay()));
    EXPECT_FALSE(coordinator->selection().currentSelectionText().has_value());
}
