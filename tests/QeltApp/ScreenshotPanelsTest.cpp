// What the main overlay shows along the image roads (the working note, the
// streamed and final bilingual panel, failures and who owns the panel) and
// the capture sessions that gather several screens into one translation.

#include "ScreenshotFixture.h"

#include "QeltPlatform/os/KeyCodes.h"
#include "QeltPlatform/overlay/OverlayToolAction.h"

#include <QImage>

#include <atomic>

using namespace qelt;
using namespace qelt::test;
using namespace std::chrono_literals;

namespace
{

const QString kLoopback = QStringLiteral("Loopback · m1");
const QString kCopied = QStringLiteral("已复制，按 Ctrl+V 粘贴");

OverlaySection section(QString service, QString output, bool streaming = false, bool placeholder = false)
{
    OverlaySection result;
    result.service = std::move(service);
    result.output = std::move(output);
    result.isStreaming = streaming;
    result.isLoadingPlaceholder = placeholder;
    return result;
}

std::optional<OverlayBilingual> bilingualOf(const std::optional<OverlayMessage>& message)
{
    if (!message) {
        return std::nullopt;
    }
    const auto* bilingual = std::get_if<OverlayMessage::Bilingual>(&message->value);
    return bilingual ? std::optional(bilingual->bilingual) : std::nullopt;
}

// A page of the simulated screen: one colour, which the recognizer reads as
// the page's lines.
QImage page(QColor colour)
{
    QImage image(1440, 900, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

class ScreenshotPanelsTest : public ScreenshotRoadsTest
{
public:
    ScreenshotPanelsTest()
    {
        // Each page colour stands for a screen of one long text; the screens
        // overlap by two lines.
        pages = { { QColor(Qt::white).rgb(), { "Alpha one", "Bravo two", "Charlie three", "Delta four" } },
            { QColor(Qt::red).rgb(), { "Charlie three", "Delta four", "Echo five", "Foxtrot six" } },
            { QColor(Qt::green).rgb(), { "Foxtrot six", "Golf seven" } } };
        recognizer.answer = [this](const QImage& image, const QString& language) {
            std::vector<RecognitionScore::Line> lines;
            if (language != QStringLiteral("en-US")) {
                return lines;
            }
            for (const QString& text : pages.value(image.pixel(0, 0) | 0xff000000)) {
                lines.push_back({ text, 0.9f });
            }
            return lines;
        };
    }

    void showPage(QColor colour)
    {
        desktop->simCapture().contents = { page(colour) };
    }
    OverlayMessageTools tools() const
    {
        return coordinator->overlay()->surface().messageTools();
    }
    static bool isStandard(const OverlayMessageTools& tools, bool reselectable, bool appendable)
    {
        return tools.kind == OverlayMessageTools::Kind::standard && tools.reselectable == reselectable
            && tools.appendable == appendable;
    }
    std::optional<QString> shownText() const
    {
        const std::optional<OverlayMessage> message = shown();
        if (!message) {
            return std::nullopt;
        }
        if (const auto* result = std::get_if<OverlayMessage::Result>(&message->value)) {
            return result->text;
        }
        return std::nullopt;
    }
    QString sessionText(int segments) const
    {
        return QStringLiteral("已采集 %1 段 —— 滚动到下一屏，然后点「截下一段」").arg(segments);
    }
    // One more screen of the session; waits until its panel is back.
    void captureNext(int expectedSegments)
    {
        coordinator->screenshots().captureNextSegment();
        EXPECT_TRUE(waitFor([&] { return shownText() && !shownText()->contains(QStringLiteral("识别中…")); }));
        EXPECT_EQ(coordinator->screenshots().screenshotSession()->segmentCount(), expectedSegments);
    }

    // A tool button of the main overlay's panel, as its click reports it.
    void click(const QString& id)
    {
        ASSERT_TRUE(coordinator->overlay()->onAction);
        coordinator->overlay()->onAction(id);
    }

    QHash<QRgb, QStringList> pages;
};

} // namespace

TEST_F(ScreenshotPanelsTest, TheScreenshotPanelGoesFromWorkingToTheBilingualAnswerAboveTheRectangle)
{
    start();
    recognizer.hold(QSize(200, 150));
    pressHotkey();
    releaseHotkey();
    drag({ 100, 100 }, { 300, 250 });
    const QRectF rect(100, screenHeight() - 250, 200, 150);
    ASSERT_TRUE(waitFor([&] { return shown().has_value(); }));
    EXPECT_EQ(shown(), OverlayMessage::working(QStringLiteral("识别中…")));
    EXPECT_TRUE(isStandard(tools(), true, false));
    const QRectF panel = coordinator->overlay()->panelFrame();
    EXPECT_NEAR(panel.center().x(), rect.center().x(), 1);
    EXPECT_GT(panel.bottom(), rect.top()) << "the panel stands above the rectangle";

    recognizer.open();
    ASSERT_TRUE(waitFor([&] { return !linesStartingWith(QStringLiteral("截图翻译 ✅")).isEmpty(); }));
    const std::optional<OverlayBilingual> bilingual = bilingualOf(shown());
    ASSERT_TRUE(bilingual.has_value());
    EXPECT_EQ(bilingual->original, QStringLiteral("Alpha one Bravo two Charlie three Delta four"));
    EXPECT_EQ(bilingual->translations, QList<OverlaySection> { section(kLoopback, QStringLiteral("你好，世界")) });
    EXPECT_EQ(bilingual->note, kCopied);
    EXPECT_EQ(bilingual->imagePNG, coordinator->screenshots().lastScreenshotOCR()->imagePNG);
    EXPECT_TRUE(isStandard(tools(), true, true)) << "reselect and append above a rectangle";
    ASSERT_TRUE(coordinator->comparison().context().has_value());
    EXPECT_EQ(coordinator->comparison().context()->rect, rect);
    EXPECT_FALSE(coordinator->comparison().context()->anchor.has_value());
    EXPECT_EQ(coordinator->comparison().context()->usedInstanceIDs.size(), 1);
}

TEST_F(ScreenshotPanelsTest, StreamedTextRedrawsAtMostEveryTenthOfASecondAndOnlyOnScreen)
{
    std::atomic<int> written { 0 };
    server.setPieceWrittenHook([&](int) { ++written; });
    // The pieces come 400 ms apart in real time; the redraw interval runs on
    // the virtual clock, which the test moves.
    server.route("POST", "/v1/chat/completions",
        chatStream({ QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四") }, 400));
    start();
    pressHotkey();
    releaseHotkey();
    drag({ 100, 100 }, { 300, 250 });

    ASSERT_TRUE(waitFor([&] { return bilingualOf(shown()) && bilingualOf(shown())->translations.size() == 1; }));
    EXPECT_EQ(bilingualOf(shown())->translations.first(), section(kLoopback, QStringLiteral("加载中…"), true, true));
    EXPECT_EQ(tools().reselectable, true);

    auto streamed = [&] {
        const std::optional<OverlayBilingual> bilingual = bilingualOf(shown());
        return bilingual && bilingual->translations.size() == 1 && bilingual->translations.first().isStreaming
                && !bilingual->translations.first().isLoadingPlaceholder
            ? bilingual->translations.first().output
            : QString();
    };
    auto serveRealTime = [&](int pieces) {
        test::waitUntil([&] { return written >= pieces; }, 5000);
        // The client reads what was written.
        test::serveEventsFor(200);
    };
    serveRealTime(1);
    EXPECT_EQ(streamed(), QStringLiteral("一"));
    serveRealTime(2);
    EXPECT_EQ(streamed(), QStringLiteral("一")) << "no virtual time has passed: the second piece is dropped";
    advance(100ms);
    serveRealTime(3);
    EXPECT_EQ(streamed(), QStringLiteral("一二三")) << "a tenth of a second later the whole text so far";
    // Hidden, the panel takes no update; the final answer still shows.
    coordinator->overlay()->dismiss();
    advance(100ms);
    serveRealTime(4);
    EXPECT_FALSE(shown().has_value() && coordinator->overlay()->state() != OverlayState::hidden);
    ASSERT_TRUE(waitFor([&] { return !linesStartingWith(QStringLiteral("截图翻译 ✅")).isEmpty(); }));
    EXPECT_EQ(
        bilingualOf(shown())->translations, QList<OverlaySection> { section(kLoopback, QStringLiteral("一二三四")) });
    EXPECT_EQ(coordinator->overlay()->state(), OverlayState::visible);
}

TEST_F(ScreenshotPanelsTest, AFailedTranslationStaysInItsOwnPanelOrComesAsTheRoadsMessage)
{
    server.route("POST", "/v1/chat/completions", ScriptedReply::json(401, R"({"error":{"message":"bad key"}})"));
    start();
    ASSERT_TRUE(translateScreenshot());
    const QStringList failures = linesStartingWith(QStringLiteral("截图翻译失败："));
    ASSERT_EQ(failures.size(), 1);
    const QString message = failures.first().mid(QStringLiteral("截图翻译失败：").size());
    const std::optional<OverlayBilingual> bilingual = bilingualOf(shown());
    ASSERT_TRUE(bilingual.has_value()) << "the run still owns its panel";
    OverlaySection failed = section(kLoopback, QStringLiteral("失败：") + message);
    failed.isFailure = true;
    EXPECT_EQ(bilingual->translations, QList<OverlaySection> { failed });
    EXPECT_FALSE(bilingual->note.has_value());
    EXPECT_TRUE(file(QStringLiteral("last-action.txt")).isEmpty()) << "nothing is recorded after a failure";

    // Another panel took over while the answer was awaited: the road's own
    // failure message above the rectangle instead.
    server.route("POST", "/v1/chat/completions", [] {
        ScriptedReply reply = ScriptedReply::json(401, R"({"error":{"message":"bad key"}})");
        reply.headDelayMs = 300;
        return reply;
    }());
    forgetLogs();
    pressHotkey();
    releaseHotkey();
    drag({ 100, 100 }, { 300, 250 });
    ASSERT_TRUE(waitFor([&] { return coordinator->comparison().context() && bilingualOf(shown()); }));
    ComparisonContext other = *coordinator->comparison().context();
    other.rect = QRectF(0, 0, 50, 50);
    coordinator->comparison().setContext(other);
    ASSERT_TRUE(waitFor([&] { return !linesStartingWith(QStringLiteral("截图翻译失败：")).isEmpty(); }));
    ASSERT_TRUE(shown().has_value());
    EXPECT_EQ(shown(), OverlayMessage::failure(QStringLiteral("截图翻译失败：") + message, true));
    EXPECT_TRUE(isStandard(tools(), true, false));
}

TEST_F(ScreenshotPanelsTest, TheClipboardPanelStaysWhereTheMouseWasWithoutReselectOrAppend)
{
    start();
    forgetLogs();
    const QPointF mouse(640, 420);
    desktop->simInput().moveMouse(mouse);
    // Nothing on the clipboard but text.
    desktop->pasteboard().externalWrite({ os::PasteboardItem { { { os::PasteboardTypes::plainText, "hi" } } } });
    coordinator->screenshots().handleClipboardImageTranslate();
    EXPECT_EQ(shown(), OverlayMessage::failure(QStringLiteral("剪贴板里没有图片"), false));
    EXPECT_EQ(coordinator->overlay()->lastAnchor(), (Point2 { mouse.x(), mouse.y() }));
    EXPECT_TRUE(recent().isEmpty()) << "nothing is logged";

    desktop->pasteboard().externalWrite(
        { os::PasteboardItem { { { os::PasteboardTypes::png, pngOf(page(Qt::white).copy(0, 0, 300, 80)) } } } });
    coordinator->screenshots().handleClipboardImageTranslate();
    desktop->simInput().moveMouse({ 10, 10 }); // the panel stays where the command ran
    EXPECT_EQ(shown(), OverlayMessage::working(QStringLiteral("识别中…")));
    ASSERT_TRUE(waitFor([&] { return !linesStartingWith(QStringLiteral("剪贴板图片翻译 ✅")).isEmpty(); }));
    const std::optional<OverlayBilingual> bilingual = bilingualOf(shown());
    ASSERT_TRUE(bilingual.has_value());
    EXPECT_EQ(bilingual->original, QStringLiteral("Alpha one Bravo two Charlie three Delta four"));
    EXPECT_EQ(bilingual->note, kCopied);
    EXPECT_TRUE(isStandard(tools(), false, false));
    EXPECT_EQ(coordinator->comparison().context()->anchor, (Point2 { mouse.x(), mouse.y() }));
    EXPECT_FALSE(coordinator->comparison().context()->rect.has_value());

    // No session can start from it.
    coordinator->screenshots().beginCaptureSession();
    EXPECT_FALSE(coordinator->screenshots().screenshotSession().has_value());
}

TEST_F(ScreenshotPanelsTest, ThreeOverlappingScreensAreTranslatedAsOneTextWithOnePicture)
{
    start();
    ASSERT_TRUE(translateScreenshot());
    const qsizetype requests = chatRequests();
    coordinator->screenshots().beginCaptureSession();
    ASSERT_TRUE(coordinator->screenshots().screenshotSession().has_value());
    EXPECT_EQ(shownText(), sessionText(1));
    EXPECT_EQ(tools().kind, OverlayMessageTools::Kind::captureSession);
    EXPECT_TRUE(coordinator->overlay()->suspendsOutsideDismiss);

    showPage(Qt::red);
    click(OverlayToolAction::captureNextID);
    ASSERT_TRUE(waitFor([&] { return coordinator->screenshots().screenshotSession()->segmentCount() == 2; }));
    EXPECT_EQ(shownText(), sessionText(2));
    showPage(Qt::green);
    captureNext(3);
    EXPECT_EQ(recent().filter(QRegularExpression(QStringLiteral("^追加截取第 2 段：OCR \\d+ms，4 行$"))).size(), 1);
    EXPECT_EQ(recent().filter(QRegularExpression(QStringLiteral("^追加截取第 3 段：OCR \\d+ms，2 行$"))).size(), 1);

    forgetLogs();
    click(OverlayToolAction::captureDoneID);
    EXPECT_FALSE(coordinator->screenshots().screenshotSession().has_value());
    EXPECT_FALSE(coordinator->overlay()->suspendsOutsideDismiss);
    ASSERT_TRUE(waitFor([&] { return !linesStartingWith(QStringLiteral("截图翻译 ✅")).isEmpty(); }));
    const QString done = linesStartingWith(QStringLiteral("截图翻译 ✅")).first();
    EXPECT_TRUE(done.startsWith(QStringLiteral("截图翻译 ✅ Loopback · m1 / OCR 合并 3 段 / LLM ")))
        << done.toStdString();
    ASSERT_EQ(chatRequests(), requests + 1);
    const QString asked = QString::fromUtf8(server.requests().last().body);
    EXPECT_TRUE(
        asked.contains(QStringLiteral("Alpha one Bravo two Charlie three Delta four Echo five Foxtrot six Golf seven")))
        << asked.toStdString();

    // One picture: the three captures stacked.
    const std::optional<ScreenshotOCR>& last = coordinator->screenshots().lastScreenshotOCR();
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->lines.size(), 7);
    ASSERT_TRUE(last->imagePNG.has_value());
    QImage stacked;
    ASSERT_TRUE(stacked.loadFromData(*last->imagePNG, "PNG"));
    EXPECT_EQ(stacked.size(), QSize(200, 450));
    EXPECT_EQ(bilingualOf(shown())->imagePNG, last->imagePNG);
    ASSERT_TRUE(waitFor([&] { return coordinator->history()->count().value_or(0) == 2; }));
    RecordWriter::drainAll();
    const auto rows = coordinator->history()->all();
    const auto merged
        = std::find_if(rows->begin(), rows->end(), [](const HistoryEntry& row) { return row.input.contains("Golf"); });
    ASSERT_NE(merged, rows->end());
    ASSERT_TRUE(merged->imageName.has_value());
    QFile stored(QDir(coordinator->historyImages().directory).filePath(*merged->imageName));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), *last->imagePNG);
    EXPECT_TRUE(file(QStringLiteral("last-action.txt")).contains(QStringLiteral("\nOCR 合并 3 段 / LLM ")));

    // The merged panel can itself be extended.
    coordinator->screenshots().beginCaptureSession();
    ASSERT_TRUE(coordinator->screenshots().screenshotSession().has_value());
    EXPECT_EQ(coordinator->screenshots().screenshotSession()->lines.first(), last->lines);
}

TEST_F(ScreenshotPanelsTest, EndingASessionWithoutNewScreensOrByEscapeBringsBackThePanelOfBefore)
{
    struct Case {
        const char* name;
        std::function<void(ScreenshotPanelsTest&)> end;
    };
    const Case cases[] = {
        { "done right away", [](ScreenshotPanelsTest& t) { t.click(OverlayToolAction::captureDoneID); } },
        { "cancel", [](ScreenshotPanelsTest& t) { t.click(OverlayToolAction::captureCancelID); } },
        { "Escape in another application",
            [](ScreenshotPanelsTest& t) {
                t.desktop->simInput().typeKey(os::KeyCodes::escape);
                QCoreApplication::processEvents();
            } },
    };
    start();
    ASSERT_TRUE(translateScreenshot());
    const std::optional<OverlayMessage> before = shown();
    ASSERT_TRUE(bilingualOf(before));
    const int monitors = desktop->simInput().installedCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype requests = chatRequests();
        click(OverlayToolAction::appendID);
        ASSERT_TRUE(coordinator->screenshots().screenshotSession().has_value());
        EXPECT_EQ(desktop->simInput().installedCount(), monitors + 1) << "the Escape monitor";
        // Another key does nothing.
        desktop->simInput().typeKey(os::KeyCodes::returnKey);
        QCoreApplication::processEvents();
        ASSERT_TRUE(coordinator->screenshots().screenshotSession().has_value());

        c.end(*this);
        EXPECT_FALSE(coordinator->screenshots().screenshotSession().has_value());
        EXPECT_EQ(shown(), before);
        EXPECT_TRUE(isStandard(tools(), true, true));
        EXPECT_EQ(desktop->simInput().installedCount(), monitors);
        EXPECT_FALSE(coordinator->overlay()->suspendsOutsideDismiss);
        settle(50);
        EXPECT_EQ(chatRequests(), requests) << "nothing is translated again";
    }
    // Without a session Escape changes nothing.
    desktop->simInput().typeKey(os::KeyCodes::escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(), before);
}

TEST_F(ScreenshotPanelsTest, TheSessionPanelIgnoresOutsideClicksUntilTheSessionEnds)
{
    start();
    ASSERT_TRUE(translateScreenshot());
    coordinator->screenshots().beginCaptureSession();
    desktop->simInput().leftMouseDown({ 5, 5 });
    desktop->simInput().leftMouseUp({ 5, 5 });
    EXPECT_EQ(coordinator->overlay()->state(), OverlayState::visible);
    coordinator->screenshots().cancelCaptureSession();
    desktop->simInput().leftMouseDown({ 5, 5 });
    EXPECT_NE(coordinator->overlay()->state(), OverlayState::visible);
    EXPECT_FALSE(coordinator->comparison().context().has_value())
        << "dismissed from outside: the panel's answers are gone";
}

TEST_F(ScreenshotPanelsTest, AFailedScreenLeavesTheSessionAsItWasAndSaysSo)
{
    start();
    ASSERT_TRUE(translateScreenshot());
    coordinator->screenshots().beginCaptureSession();
    showPage(Qt::blue); // a screen without text
    coordinator->screenshots().captureNextSegment();
    ASSERT_TRUE(waitFor([&] { return shownText() && shownText()->contains(QStringLiteral("没截上")); }));
    EXPECT_EQ(shownText(), sessionText(1) + QStringLiteral("\n这一段没截上：没识别出文字"));
    EXPECT_EQ(coordinator->screenshots().screenshotSession()->segmentCount(), 1);
    EXPECT_TRUE(recent().filter(QStringLiteral("追加截取")).isEmpty());

    showPage(Qt::red);
    captureNext(2);
    EXPECT_EQ(shownText(), sessionText(2)) << "a good screen removes the status line";
}

TEST_F(ScreenshotPanelsTest, AScreenStillBeingCapturedIsAbandonedByCancelAndNeverRevivesTheSession)
{
    start();
    ASSERT_TRUE(translateScreenshot());
    coordinator->screenshots().beginCaptureSession();
    const std::optional<OverlayMessage> restore = coordinator->screenshots().screenshotSession()->restoreMessage;
    recognizer.hold(QSize(200, 150));
    showPage(Qt::red);
    coordinator->screenshots().captureNextSegment();
    ASSERT_TRUE(waitFor([&] { return recognizer.calls >= 4; }));
    EXPECT_EQ(shownText(), sessionText(1) + QStringLiteral("\n识别中…"));
    coordinator->screenshots().cancelCaptureSession();
    recognizer.open();
    settle(200);
    EXPECT_FALSE(coordinator->screenshots().screenshotSession().has_value());
    EXPECT_EQ(shown(), restore);
    EXPECT_TRUE(recent().filter(QStringLiteral("追加截取")).isEmpty());
}

TEST_F(ScreenshotPanelsTest, ANewScreenshotOrAPauseEndsTheSessionAndItsPanel)
{
    struct Case {
        const char* name;
        std::function<void(ScreenshotPanelsTest&)> act;
        bool selectorOpens;
    };
    const Case cases[] = {
        { "the screenshot hotkey", [](ScreenshotPanelsTest& t) { t.pressHotkey(); }, true },
        { "a pause", [](ScreenshotPanelsTest& t) { t.coordinator->setPaused(true, true); }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        ASSERT_TRUE(translateScreenshot());
        coordinator->screenshots().beginCaptureSession();
        ASSERT_TRUE(coordinator->screenshots().screenshotSession().has_value());
        c.act(*this);
        EXPECT_FALSE(coordinator->screenshots().screenshotSession().has_value());
        EXPECT_FALSE(coordinator->comparison().context().has_value());
        EXPECT_NE(coordinator->overlay()->state(), OverlayState::visible);
        EXPECT_FALSE(coordinator->overlay()->suspendsOutsideDismiss);
        EXPECT_EQ(selector().isActive(), c.selectorOpens);
        selector().cancel();
        coordinator.reset();
    }
}

TEST_F(ScreenshotPanelsTest, QuittingEndsACaptureSession)
{
    start();
    ASSERT_TRUE(translateScreenshot());
    click(OverlayToolAction::appendID);
    ASSERT_TRUE(coordinator->screenshots().screenshotSession().has_value());
    ASSERT_TRUE(coordinator->overlay()->suspendsOutsideDismiss);

    coordinator->applicationWillTerminate();
    EXPECT_FALSE(coordinator->screenshots().screenshotSession().has_value());
    EXPECT_FALSE(coordinator->overlay()->suspendsOutsideDismiss);
    // The session's Escape monitor went with every other monitor.
    EXPECT_EQ(desktop->simInput().installedCount(), 0);
    desktop->simInput().typeKey(os::KeyCodes::escape);
    settle(50);
    EXPECT_FALSE(coordinator->screenshots().screenshotSession().has_value());
    EXPECT_NE(coordinator->overlay()->state(), OverlayState::visible);
}
