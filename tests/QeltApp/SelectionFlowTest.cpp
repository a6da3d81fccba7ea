// The selection road on the scripted desktop with the virtual clock: the
// guards, one selection at a time, nothing read, the capsule's place and
// buttons, the pinned main overlay, and the clicks that follow (translate
// streaming into the panel, a rewrite written back only into editable text,
// the dictionary short-cut) with the local model service answering over
// real HTTP.

#include "AppFixture.h"

#include "QeltCore/actions/ActionCatalog.h"
#include "QeltCore/rules/DisabledAppsSetting.h"
#include "QeltLLM/support/LoopbackServer.h"
#include "QeltPlatform/os/AXNames.h"
#include "QeltPlatform/overlay/OverlayGeometry.h"
#include "QeltStore/HistoryRepository.h"
#include "common/WaitUntil.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace qelt;
using namespace qelt::test;
using namespace std::chrono_literals;
using Gesture = SelectionGestureMonitor::Gesture;

namespace
{

const QByteArray chatPath = QByteArrayLiteral("/v1/chat/completions");
const QString sentence = QStringLiteral("Please send the report by Friday.");

QByteArray chatEvent(const QString& content)
{
    const QJsonObject delta { { QStringLiteral("content"), content } };
    const QJsonObject choice { { QStringLiteral("delta"), delta } };
    const QJsonObject event { { QStringLiteral("choices"), QJsonArray { choice } } };
    return "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n\n";
}

ScriptedReply chatStream(const QStringList& contents, int pauseMs = 0)
{
    ScriptedReply reply = ScriptedReply::events(QByteArray());
    reply.pieces.clear();
    for (const QString& content : contents) {
        reply.pieces.append({ chatEvent(content), reply.pieces.isEmpty() ? 0 : pauseMs });
    }
    reply.pieces.append({ QByteArrayLiteral("data: [DONE]\n\n"), pauseMs });
    return reply;
}

const Gesture drag { QRectF(94, 94, 212, 112), QPointF(300, 110) };
const Gesture click { std::nullopt, QPointF(500, 300) };

} // namespace

class SelectionFlowTest : public AppFixture
{
protected:
    void SetUp() override
    {
        server.route("POST", chatPath, chatStream({ QStringLiteral("请在周五前"), QStringLiteral("发送报告。") }));
        ServiceSettings settings;
        ServiceInstance instance(QUuid::createUuid(), QStringLiteral("Loopback"), std::nullopt, true,
            ProviderKind::openAICompatible, server.url(QStringLiteral("/v1")), QStringLiteral("m1"));
        settings.instances = { instance };
        settings.routing.defaultID = instance.id;
        secrets.items[instance.id.toString(QUuid::WithoutBraces).toUpper()] = QStringLiteral("sk-test");
        (void)ServiceStore(defaults, secrets).save(settings);
    }

    std::unique_ptr<Coordinator> start()
    {
        Coordinator::Environment env = environment();
        env.showAlert = [this](const QString& text) { alerts.append(text); };
        auto coordinator = std::make_unique<Coordinator>(std::move(env));
        coordinator->settingsPresenter = [this] { ++settingsShown; };
        coordinator->applicationDidFinishLaunching();
        return coordinator;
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

    bool pumpUntil(const std::function<bool()>& condition, int realLimitMs = 5000)
    {
        return waitUntil(desktop->simClock(), condition, realLimitMs);
    }
    void settle(int realMs = 30)
    {
        serveEventsFor(desktop->simClock(), realMs);
    }
    // Hands the gesture to the road and waits until it is handled.
    void select(Coordinator& coordinator, const Gesture& gesture)
    {
        coordinator.enqueueSelectionGesture(gesture);
        ASSERT_TRUE(pumpUntil([&] { return !coordinator.isHandlingSelection(); }));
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
    QString file(const QString& name) const
    {
        QFile f(QDir(support).filePath(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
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

    LoopbackServer server;
    os::sim::SimAppPtr app;
    int apps = 0;
    QStringList alerts;
    int settingsShown = 0;
};

TEST_F(SelectionFlowTest, ASelectionShowsTheCapsuleBesideIt)
{
    auto field = editor(sentence, QStringLiteral("the report"));
    auto coordinator = start();
    select(*coordinator, drag);

    OverlayController* overlay = coordinator->overlay();
    ASSERT_TRUE(onScreen(overlay));
    EXPECT_EQ(coordinator->selectionEpoch(), 1);
    EXPECT_EQ(coordinator->currentSelectionText(), QStringLiteral("the report"));
    ASSERT_TRUE(coordinator->currentSnapshot().has_value());
    EXPECT_EQ(coordinator->currentSnapshot()->app.bundleId, QStringLiteral("org.example.notes"));
    EXPECT_TRUE(coordinator->currentSnapshot()->selection->isEditable);
    // No accessibility bounds: the estimated band on the drag's upper edge.
    EXPECT_EQ(coordinator->lastLocated(), (SelectionBounds::Located { QRectF(160, 200, 80, 12), false }));
    EXPECT_EQ(coordinator->lastCursor(), drag.point);
    const double lift = OverlayGeometry::capsuleHeight() / 2;
    // The pointer is 100 points below the band: the anchor follows the pointer's line.
    EXPECT_EQ(overlay->lastAnchor(), (Point2 { 300, 2 + 116 + lift }));
    EXPECT_EQ(buttonIDs(coordinator->overlayActions()),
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
    EXPECT_EQ(coordinator->lastLocated(), (SelectionBounds::Located { QRectF(460, 294, 80, 12), false }));
    EXPECT_EQ(coordinator->selectionEpoch(), 2);

    // With accessibility bounds the line box is used.
    field->rangeBounds = QRectF(100, 500, 120, 20);
    select(*coordinator, click);
    ASSERT_TRUE(coordinator->lastLocated().has_value());
    EXPECT_TRUE(coordinator->lastLocated()->isLineBox);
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
        QFile::remove(QDir(support).filePath(QStringLiteral("last-selection.txt")));
        editor(sentence, QStringLiteral("report"));
        auto coordinator = start();
        c.arrange(*coordinator);
        const qsizetype logged = lines().size();
        select(*coordinator, drag);
        EXPECT_EQ(coordinator->selectionEpoch(), 0);
        EXPECT_FALSE(onScreen(coordinator->overlay()));
        EXPECT_FALSE(coordinator->currentSelectionText().has_value());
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
    EXPECT_FALSE(coordinator->currentSelectionText().has_value());
    EXPECT_TRUE(coordinator->currentSnapshot().has_value()) << "the last snapshot read stays";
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
    coordinator->enqueueSelectionGesture(drag);
    settle();
    ASSERT_TRUE(coordinator->isHandlingSelection());
    EXPECT_EQ(coordinator->selectionEpoch(), 1);

    field->select(sentence.indexOf(QStringLiteral("report")), 6);
    coordinator->enqueueSelectionGesture(click);
    ASSERT_TRUE(pumpUntil([&] { return !coordinator->isHandlingSelection(); }));
    settle();
    // The first ended silently; only the second shows its capsule.
    EXPECT_EQ(coordinator->selectionEpoch(), 2);
    EXPECT_EQ(coordinator->lastCursor(), click.point);
    EXPECT_EQ(coordinator->currentSelectionText(), QStringLiteral("report"));
    EXPECT_TRUE(onScreen(coordinator->overlay()));
    EXPECT_FALSE(logs.contains(QStringLiteral("划选取文失败")));
}

TEST_F(SelectionFlowTest, APinnedPanelKeepsItsPlaceWhileNewSelectionsUseTheSecondOverlay)
{
    editor(sentence, QStringLiteral("report"));
    auto coordinator = start();
    select(*coordinator, drag);
    OverlayController* main = coordinator->overlay();
    ASSERT_TRUE(main->togglePinned());

    select(*coordinator, click);
    ASSERT_NE(coordinator->selectionOverlay(), nullptr);
    EXPECT_TRUE(onScreen(coordinator->selectionOverlay()));
    EXPECT_TRUE(main->isPinned());
    EXPECT_TRUE(onScreen(main));

    // Unpinning through the tool hides the second overlay at once.
    coordinator->performOverlayAction(QStringLiteral("tool.pin"), std::nullopt, main);
    EXPECT_FALSE(main->isPinned());
    EXPECT_FALSE(onScreen(coordinator->selectionOverlay()));
    select(*coordinator, drag);
    EXPECT_FALSE(onScreen(coordinator->selectionOverlay()));
    EXPECT_TRUE(onScreen(main));
}

TEST_F(SelectionFlowTest, TranslateStreamsIntoThePanelAndLeavesItsRecords)
{
    server.route("POST", chatPath, chatStream({ QStringLiteral("请在周五前"), QStringLiteral("发送报告。") }, 150));
    auto field = editor(sentence, sentence);
    auto coordinator = start();
    select(*coordinator, drag);
    const qint64 epoch = coordinator->selectionEpoch();

    coordinator->performOverlayAction(actionID(*coordinator, BuiltinAction::translate), std::nullopt, nullptr);
    EXPECT_EQ(coordinator->selectionEpoch(), epoch + 1);
    EXPECT_FALSE(coordinator->pendingWritesBack());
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

    const auto rows = coordinator->history()->all();
    EXPECT_EQ(rows->front().channel, QStringLiteral("划选翻译"));
    EXPECT_EQ(rows->front().output, QStringLiteral("请在周五前发送报告。"));
    EXPECT_EQ(rows->front().writePath, QStringLiteral("displayOnly"));
    EXPECT_EQ(rows->front().appName, QStringLiteral("Notes"));
    EXPECT_TRUE(file(QStringLiteral("last-action.txt")).contains(QStringLiteral("\n通道   : 划选翻译\n")));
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
        const qint64 epoch = coordinator->selectionEpoch();

        // The capsule's rewrite button opens the profile panel first.
        coordinator->performOverlayAction(actionID(*coordinator, BuiltinAction::rewrite), std::nullopt, nullptr);
        EXPECT_EQ(coordinator->selectionEpoch(), epoch + 1);
        EXPECT_EQ(server.requestCount("POST", chatPath), 0);
        coordinator->performOverlayAction(QStringLiteral("rewrite.profile.manager"), std::nullopt, nullptr);
        EXPECT_EQ(coordinator->pendingWritesBack(), editable);
        ASSERT_TRUE(pumpUntil(
            [&] { return !coordinator->pendingWritesBack() && coordinator->history()->count().value_or(0) == 1; }));
        if (editable) {
            EXPECT_EQ(field->text, QStringLiteral("Kindly send the report by Friday."));
            EXPECT_FALSE(onScreen(coordinator->overlay())) << "a write without a note closes the working message";
            EXPECT_FALSE(coordinator->comparison().has_value());
        } else {
            EXPECT_EQ(field->text, sentence);
            EXPECT_EQ(shownMessage(*coordinator),
                OverlayMessage::result(QStringLiteral("Kindly send the report by Friday.")));
        }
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
    coordinator->performOverlayAction(actionID(*coordinator, BuiltinAction::translate), std::nullopt, nullptr);
    settle();
    EXPECT_EQ(server.requestCount("POST", chatPath), 0);
    const auto message = shownMessage(*coordinator);
    ASSERT_TRUE(message.has_value());
    const auto* bilingual = std::get_if<OverlayMessage::Bilingual>(&message->value);
    ASSERT_NE(bilingual, nullptr);
    ASSERT_EQ(bilingual->bilingual.translations.size(), 1);
    EXPECT_TRUE(bilingual->bilingual.translations[0].isDictionary);
    ASSERT_TRUE(coordinator->comparison().has_value());
    EXPECT_FALSE(coordinator->comparison()->sections[0].instanceID.has_value());
}

TEST_F(SelectionFlowTest, NavigationAndClicksThatDoNothing)
{
    editor(sentence, QStringLiteral("report"));
    auto coordinator = start();
    select(*coordinator, drag);
    const qint64 epoch = coordinator->selectionEpoch();
    // Unknown identifiers and a capture cancel without a session change nothing.
    for (const char* id : { "3F2504E0-4F89-11D3-9A0C-0305E82C3301", "not-an-id", "tool.capture.cancel" }) {
        SCOPED_TRACE(id);
        coordinator->performOverlayAction(QString::fromUtf8(id), std::nullopt, nullptr);
        EXPECT_EQ(coordinator->selectionEpoch(), epoch);
        EXPECT_TRUE(onScreen(coordinator->overlay()));
    }
    EXPECT_EQ(server.requestCount("POST", chatPath), 0);

    // Without a usable service a click opens the settings instead.
    coordinator->applyServices(ServiceSettings());
    coordinator->performOverlayAction(actionID(*coordinator, BuiltinAction::translate), std::nullopt, nullptr);
    EXPECT_EQ(settingsShown, 1);
    EXPECT_FALSE(onScreen(coordinator->overlay()));
}
