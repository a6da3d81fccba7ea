// Triggers, guards, recognition and records of the screenshot and clipboard
// roads on the simulated desktop.

#include "ScreenshotFixture.h"

#include "QeltPlatform/capture/RegionSelector.h"

#include <QImage>

using namespace qelt;
using namespace qelt::test;
using namespace std::chrono_literals;

namespace
{

// Moves the virtual clock on while a selector window is being shown, as a
// slow machine does.
class SlowShow final : public QObject
{
public:
    SlowShow(os::sim::SimDesktop& desktop, std::chrono::milliseconds duration)
        : m_desktop(desktop)
        , m_duration(duration)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && dynamic_cast<RegionSelectorWindow*>(watched) != nullptr) {
            m_desktop.simClock().advance(m_duration);
        }
        return false;
    }

private:
    os::sim::SimDesktop& m_desktop;
    std::chrono::milliseconds m_duration;
};

} // namespace

TEST_F(ScreenshotRoadsTest, ADraggedRectangleIsRecognisedTranslatedCopiedAndRecorded)
{
    defaults.setBool(QStringLiteral("qelt.diagnostics.dumpText"), true);
    start();
    pressHotkey();
    releaseHotkey(); // a quick tap: the selector stays open for the drag
    ASSERT_TRUE(selector().isActive());
    drag({ 100, 100 }, { 300, 250 });
    EXPECT_FALSE(selector().isActive());

    ASSERT_TRUE(waitFor([&] { return !linesStartingWith(QStringLiteral("截图翻译 ✅")).isEmpty(); }));
    const QString height = QString::number(qint64(screenHeight()) - 250);
    EXPECT_TRUE(logged(QStringLiteral("截图翻译框选区域（屏幕全局坐标）100,%1 200×150").arg(height)));
    // The recognition's time runs on the virtual clock: whatever it is, the
    // same figure stands in the recognition line, the result line and the record.
    const QStringList ocr = recent().filter(QRegularExpression(QStringLiteral("^OCR \\d")));
    ASSERT_EQ(ocr.size(), 1);
    const auto match
        = QRegularExpression(QStringLiteral("^OCR (\\d+)ms，1 行，采用 en-US，最低置信度 0\\.9$")).match(ocr[0]);
    ASSERT_TRUE(match.hasMatch()) << ocr[0].toStdString();
    const QString detail = QStringLiteral("OCR %1ms").arg(match.captured(1));
    const QString done = linesStartingWith(QStringLiteral("截图翻译 ✅")).first();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^截图翻译 ✅ Loopback · m1 / %1 / LLM \\d+ms$").arg(detail))
                    .match(done)
                    .hasMatch())
        << done.toStdString();

    // The model was asked to translate the recognised text.
    ASSERT_EQ(chatRequests(), 1);
    EXPECT_TRUE(server.requests().first().body.contains("Hello world"));
    // The translation is on the clipboard.
    EXPECT_EQ(desktop->pasteboard().plainText(), QStringLiteral("你好，世界"));
    // The capture that was recognised, kept for a capture session.
    ASSERT_TRUE(coordinator->screenshots().lastScreenshotOCR().has_value());
    EXPECT_EQ(coordinator->screenshots().lastScreenshotOCR()->lines, QStringList { QStringLiteral("Hello world") });
    EXPECT_EQ(coordinator->screenshots().lastScreenshotOCR()->rect, QRectF(100, screenHeight() - 250, 200, 150));
    ASSERT_TRUE(coordinator->screenshots().lastScreenshotOCR()->imagePNG.has_value());
    // The picture written for diagnostics is the one that was recognised.
    QFile dump(QDir(support).filePath(QStringLiteral("last-ocr.png")));
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    EXPECT_EQ(dump.readAll(), *coordinator->screenshots().lastScreenshotOCR()->imagePNG);

    // The record: the file of the last run and a history row with the picture.
    const QStringList record = file(QStringLiteral("last-action.txt")).split(QLatin1Char('\n'));
    ASSERT_GE(record.size(), 8);
    EXPECT_TRUE(record[0].startsWith(QStringLiteral("时间   : ")));
    EXPECT_TRUE(record[0].endsWith(QLatin1Char('Z')));
    EXPECT_EQ(record[1], QStringLiteral("通道   : 截图翻译"));
    EXPECT_TRUE(record[2].startsWith(detail + QStringLiteral(" / LLM "))) << record[2].toStdString();
    EXPECT_EQ(record.mid(3), (QStringList { "", "── 输入 ──", "Hello world", "", "── 输出 ──", "你好，世界" }));
    ASSERT_TRUE(waitFor([&] { return coordinator->history() && coordinator->history()->count().value_or(0) == 1; }));
    RecordWriter::drainAll();
    const auto rows = coordinator->history()->all();
    ASSERT_TRUE(rows && rows->size() == 1);
    const HistoryEntry& row = rows->front();
    EXPECT_EQ(row.channel, QStringLiteral("截图翻译"));
    EXPECT_EQ(row.input, QStringLiteral("Hello world"));
    EXPECT_EQ(row.output, QStringLiteral("你好，世界"));
    EXPECT_EQ(row.service, QStringLiteral("Loopback · m1"));
    EXPECT_EQ(row.writePath, QStringLiteral("copy"));
    ASSERT_TRUE(row.imageName.has_value());
    EXPECT_EQ(coordinator->historyImages().names(), QSet<QString> { *row.imageName });
}

TEST_F(ScreenshotRoadsTest, ReleasingTheHotkeyClosesTheSelectorOnlyAfterAHoldAndBeforeADrag)
{
    struct Case {
        const char* name;
        std::chrono::milliseconds held;
        bool dragBegun;
        bool staysOpen;
    };
    const Case cases[] = {
        { "a tap of 0.1 s", 100ms, false, true },
        { "0.399 s", 399ms, false, true },
        { "exactly 0.4 s", 400ms, false, false },
        { "held 2 s", 2000ms, false, false },
        { "held 1 s, released during the drag", 1000ms, true, true },
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forgetLogs();
        pressHotkey();
        ASSERT_TRUE(selector().isActive());
        advance(c.held);
        if (c.dragBegun) {
            mouse(selectorWindow(), QEvent::MouseButtonPress, { 50, 50 });
        }
        releaseHotkey();
        EXPECT_EQ(selector().isActive(), c.staysOpen);
        EXPECT_EQ(logged(QStringLiteral("触发键松开，取消框选")), !c.staysOpen);
        selector().cancel();
    }
    settle();
    EXPECT_EQ(recognizer.calls, 0) << "a cancelled selection recognises nothing";
    EXPECT_EQ(chatRequests(), 0);
}

// On a busy machine the selector takes its time to open (it photographs
// every screen first), and the release of a quick tap waits behind it: the
// hold is timed from the moment the selector is up, not from the press.
TEST_F(ScreenshotRoadsTest, ASlowOpeningSelectorDoesNotTurnATapIntoAHold)
{
    struct Case {
        const char* name;
        std::chrono::milliseconds heldAfterOpening;
        bool staysOpen;
    };
    const Case cases[] = {
        { "released as soon as the selector is up", 0ms, true },
        { "held 0.399 s more", 399ms, true },
        { "held 0.4 s more", 400ms, false },
    };
    start();
    // Opening the selector takes 0.6 s of the virtual clock.
    SlowShow slowShow(*desktop, 600ms);
    qApp->installEventFilter(&slowShow);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forgetLogs();
        pressHotkey();
        ASSERT_TRUE(selector().isActive());
        advance(c.heldAfterOpening);
        releaseHotkey();
        EXPECT_EQ(selector().isActive(), c.staysOpen);
        EXPECT_EQ(logged(QStringLiteral("触发键松开，取消框选")), !c.staysOpen);
        selector().cancel();
    }
    qApp->removeEventFilter(&slowShow);
}

TEST_F(ScreenshotRoadsTest, TheHeldModifierOpensTheSelectorAndItsReleaseAlwaysClosesIt)
{
    start();
    desktop->simInput().pressModifier(os::ModifierFlags::control);
    advance(500ms);
    ASSERT_TRUE(selector().isActive()) << "held alone for 0.5 s";
    EXPECT_FALSE(coordinator->screenshots().screenshotHotkeyPressedAt().has_value())
        << "the hold is not a hotkey press";
    advance(5s);
    desktop->simInput().releaseModifier(os::ModifierFlags::control);
    EXPECT_FALSE(selector().isActive()) << "however long it was held";
    EXPECT_TRUE(logged(QStringLiteral("触发键松开，取消框选")));

    // Let go during the drag: the drag finishes and is translated.
    desktop->simInput().pressModifier(os::ModifierFlags::control);
    advance(500ms);
    ASSERT_TRUE(selector().isActive());
    mouse(selectorWindow(), QEvent::MouseButtonPress, { 100, 100 });
    desktop->simInput().releaseModifier(os::ModifierFlags::control);
    ASSERT_TRUE(selector().isActive());
    mouse(selectorWindow(), QEvent::MouseMove, { 300, 200 });
    mouse(selectorWindow(), QEvent::MouseButtonRelease, { 300, 200 });
    EXPECT_TRUE(waitFor([&] { return !linesStartingWith(QStringLiteral("截图翻译 ✅")).isEmpty(); }));
}

TEST_F(ScreenshotRoadsTest, GuardsEndTheTriggerBeforeTheSelectorOpens)
{
    struct Case {
        const char* name;
        bool service;
        std::function<void(ScreenshotRoadsTest&)> arrange;
        bool opens;
        int settings;
        int permissionRequests;
        int alerts;
    };
    // Nothing is configured until the first case that needs a service.
    const Case cases[] = {
        { "no service", false, [](ScreenshotRoadsTest&) {}, false, 1, 0, 0 },
        { "paused by the user", true, [](ScreenshotRoadsTest& t) { t.coordinator->setPaused(true, true); }, false, 0, 0,
            0 },
        { "paused by secure input", true, [](ScreenshotRoadsTest& t) { t.coordinator->setPaused(true, false); }, false,
            0, 0, 0 },
        { "screen capture refused, first time", true,
            [](ScreenshotRoadsTest& t) { t.desktop->simCapture().permitted = false; }, false, 0, 1, 0 },
        { "screen capture refused after the request", true,
            [](ScreenshotRoadsTest& t) {
                t.desktop->simCapture().permitted = false;
                t.defaults.setBool(QStringLiteral("qelt.permissions.screenCaptureAsked"), true);
            },
            false, 0, 0, 1 },
        { "everything in place", true, [](ScreenshotRoadsTest&) {}, true, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.remove(QStringLiteral("qelt.permissions.screenCaptureAsked"));
        desktop->simCapture().permitted = true;
        desktop->simCapture().permissionRequests = 0;
        settingsShown = 0;
        alerts = 0;
        start(c.service);
        c.arrange(*this);
        pressHotkey();
        EXPECT_EQ(selector().isActive(), c.opens);
        EXPECT_EQ(settingsShown, c.settings);
        EXPECT_EQ(desktop->simCapture().permissionRequests, c.permissionRequests);
        EXPECT_EQ(alerts, c.alerts);
        if (c.permissionRequests > 0) {
            EXPECT_EQ(defaults.boolValue(QStringLiteral("qelt.permissions.screenCaptureAsked")), true);
        }
        releaseHotkey();
        coordinator.reset();
    }
}

TEST_F(ScreenshotRoadsTest, APressDuringASelectionLeavesItAsItIs)
{
    start();
    pressHotkey();
    releaseHotkey();
    mouse(selectorWindow(), QEvent::MouseButtonPress, { 100, 100 });
    QPointer<QWidget> window = selectorWindow();
    pressHotkey();
    EXPECT_TRUE(selector().isActive());
    EXPECT_EQ(selectorWindow(), window.data()) << "no second selection";
    releaseHotkey();
    mouse(selectorWindow(), QEvent::MouseMove, { 300, 200 });
    mouse(selectorWindow(), QEvent::MouseButtonRelease, { 300, 200 });
    EXPECT_TRUE(waitFor([&] { return !linesStartingWith(QStringLiteral("截图翻译 ✅")).isEmpty(); }));
}

TEST_F(ScreenshotRoadsTest, ANewerRectangleSilentlyReplacesARecognitionStillRunning)
{
    start();
    recognizer.hold(QSize(200, 150));
    pressHotkey();
    releaseHotkey();
    drag({ 100, 100 }, { 300, 250 });
    ASSERT_TRUE(waitFor([&] { return recognizer.calls >= 1; }));

    pressHotkey();
    releaseHotkey();
    drag({ 100, 100 }, { 400, 200 });
    ASSERT_TRUE(waitFor([&] { return !linesStartingWith(QStringLiteral("截图翻译 ✅")).isEmpty(); }));
    recognizer.open();
    settle(300);

    EXPECT_EQ(chatRequests(), 1);
    EXPECT_EQ(linesStartingWith(QStringLiteral("截图翻译 ✅")).size(), 1);
    EXPECT_TRUE(linesStartingWith(QStringLiteral("截图翻译失败")).isEmpty());
    ASSERT_TRUE(coordinator->screenshots().lastScreenshotOCR().has_value());
    EXPECT_EQ(coordinator->screenshots().lastScreenshotOCR()->rect.size(), QSizeF(300, 100));
}

TEST_F(ScreenshotRoadsTest, RecognitionFailuresAreLoggedAndKeepNothing)
{
    struct Case {
        const char* name;
        std::function<void(ScreenshotRoadsTest&)> arrange;
        QString line;
    };
    const Case cases[] = {
        { "no text in the rectangle",
            [](ScreenshotRoadsTest& t) {
                t.recognizer.answer
                    = [](const QImage&, const QString&) { return std::vector<RecognitionScore::Line> {}; };
            },
            QStringLiteral("截图翻译失败：没识别出文字") },
        { "the capture fails", [](ScreenshotRoadsTest& t) { t.desktop->simCapture().failure = QStringLiteral("坏了"); },
            QStringLiteral("截图翻译失败：截图失败：坏了") },
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forgetLogs();
        c.arrange(*this);
        pressHotkey();
        releaseHotkey();
        drag({ 100, 100 }, { 300, 250 });
        ASSERT_TRUE(waitFor([&] { return logged(c.line); })) << lines().join('\n').toStdString();
        EXPECT_FALSE(coordinator->screenshots().lastScreenshotOCR().has_value());
    }
    EXPECT_EQ(chatRequests(), 0);
}

TEST_F(ScreenshotRoadsTest, ARectangleLeftOfAndBelowTheMainScreenLogsNegativeIntegers)
{
    start();
    const double below = screenHeight() + 100.7;
    // Waits for the road to end too, so that no recognition outlives the test.
    ASSERT_TRUE(translateScreenshot({ 100, 100 }, { -50.6, below }));
    EXPECT_EQ(linesStartingWith(QStringLiteral("截图翻译框选区域")).first(),
        QStringLiteral("截图翻译框选区域（屏幕全局坐标）-50,-100 150×%1").arg(qint64(below - 100)));
}

TEST_F(ScreenshotRoadsTest, AClipboardImageIsRecognisedAndTranslatedWithoutCapturingTheScreen)
{
    start();
    QImage image(240, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QByteArray png = pngOf(image);
    desktop->pasteboard().externalWrite({ os::PasteboardItem { { { os::PasteboardTypes::png, png } } } });
    coordinator->statusItem()->perform(StatusItemController::Command::translateClipboardImage);
    ASSERT_TRUE(waitFor([&] { return !linesStartingWith(QStringLiteral("剪贴板图片翻译 ✅")).isEmpty(); }));

    EXPECT_TRUE(desktop->simCapture().grabs.isEmpty());
    const QStringList ocr = linesStartingWith(QStringLiteral("剪贴板 OCR "));
    ASSERT_EQ(ocr.size(), 1);
    EXPECT_TRUE(ocr[0].endsWith(QStringLiteral("，1 行，采用 en-US，最低置信度 0.9"))) << ocr[0].toStdString();
    EXPECT_EQ(desktop->pasteboard().plainText(), QStringLiteral("你好，世界"));
    EXPECT_FALSE(coordinator->screenshots().lastScreenshotOCR().has_value())
        << "no capture session starts from a clipboard image";
    ASSERT_TRUE(waitFor([&] { return coordinator->history()->count().value_or(0) == 1; }));
    RecordWriter::drainAll();
    const auto rows = coordinator->history()->all();
    EXPECT_EQ(rows->front().channel, QStringLiteral("剪贴板图片翻译"));
    EXPECT_EQ(rows->front().writePath, QStringLiteral("copy"));
    ASSERT_TRUE(rows->front().imageName.has_value());
    QFile stored(QDir(coordinator->historyImages().directory).filePath(*rows->front().imageName));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), png) << "the copied picture itself is kept";
}

TEST_F(ScreenshotRoadsTest, TheClipboardCommandEndsQuietlyWithoutAnImageOrWhenPaused)
{
    struct Case {
        const char* name;
        std::function<void(ScreenshotRoadsTest&)> arrange;
        std::optional<QString> line;
    };
    const Case cases[] = {
        { "only text on the clipboard",
            [](ScreenshotRoadsTest& t) {
                t.desktop->pasteboard().externalWrite(
                    { os::PasteboardItem { { { os::PasteboardTypes::plainText, "hello" } } } });
            },
            std::nullopt },
        { "paused",
            [](ScreenshotRoadsTest& t) {
                t.desktop->pasteboard().externalWrite({ os::PasteboardItem {
                    { { os::PasteboardTypes::png, pngOf(QImage(40, 40, QImage::Format_RGB32)) } } } });
                t.coordinator->setPaused(true, true);
            },
            std::nullopt },
        { "an image without text",
            [](ScreenshotRoadsTest& t) {
                t.recognizer.answer
                    = [](const QImage&, const QString&) { return std::vector<RecognitionScore::Line> {}; };
                t.desktop->pasteboard().externalWrite({ os::PasteboardItem {
                    { { os::PasteboardTypes::png, pngOf(QImage(40, 40, QImage::Format_RGB32)) } } } });
            },
            QStringLiteral("剪贴板翻译失败：没识别出文字") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        forgetLogs();
        recognizer.calls = 0;
        c.arrange(*this);
        coordinator->screenshots().handleClipboardImageTranslate();
        settle();
        if (c.line) {
            EXPECT_TRUE(waitFor([&] { return logged(*c.line); })) << lines().join('\n').toStdString();
        } else {
            EXPECT_EQ(recognizer.calls, 0);
            EXPECT_TRUE(recent().isEmpty()) << recent().join('\n').toStdString();
        }
        EXPECT_EQ(chatRequests(), 0);
        coordinator.reset();
    }
}

TEST_F(ScreenshotRoadsTest, TheClipboardCommandCancelsAScreenshotStillBeingRecognised)
{
    start();
    recognizer.hold(QSize(200, 150));
    pressHotkey();
    releaseHotkey();
    drag({ 100, 100 }, { 300, 250 });
    ASSERT_TRUE(waitFor([&] { return recognizer.calls >= 1; }));

    desktop->pasteboard().externalWrite(
        { os::PasteboardItem { { { os::PasteboardTypes::png, pngOf(QImage(240, 60, QImage::Format_RGB32)) } } } });
    coordinator->screenshots().handleClipboardImageTranslate();
    ASSERT_TRUE(waitFor([&] { return !linesStartingWith(QStringLiteral("剪贴板图片翻译 ✅")).isEmpty(); }));
    recognizer.open();
    settle(300);
    EXPECT_TRUE(linesStartingWith(QStringLiteral("截图翻译")).filter(QStringLiteral("✅")).isEmpty());
    EXPECT_EQ(chatRequests(), 1);
}

TEST_F(ScreenshotRoadsTest, RestoredCaptureMessagesShowNothingStillStreaming)
{
    OverlaySection streaming { QStringLiteral("A · m"), QStringLiteral("部分"), false, false, std::nullopt, true,
        false };
    OverlaySection done { QStringLiteral("B · m"), QStringLiteral("全部"), false, false, std::nullopt, false, false };
    auto settledOf = [](OverlaySection section) {
        section.isStreaming = false;
        return section;
    };
    struct Case {
        const char* name;
        OverlayMessage given;
        OverlayMessage expected;
    };
    const Case cases[] = {
        { "a comparison with two streaming sections", OverlayMessage::comparison({ streaming, streaming }),
            OverlayMessage::comparison({ settledOf(streaming), settledOf(streaming) }) },
        { "a bilingual panel keeps its original, note and picture",
            OverlayMessage::bilingual(
                OverlayBilingual(QStringLiteral("原文"), QByteArray("png"), { done, streaming }, QStringLiteral("注"))),
            OverlayMessage::bilingual(OverlayBilingual(
                QStringLiteral("原文"), QByteArray("png"), { done, settledOf(streaming) }, QStringLiteral("注"))) },
        { "a plain result", OverlayMessage::result(QStringLiteral("结果")),
            OverlayMessage::result(QStringLiteral("结果")) },
        { "a working note", OverlayMessage::working(QStringLiteral("识别中…")),
            OverlayMessage::working(QStringLiteral("识别中…")) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScreenshotRoads::settledCaptureRestoreMessage(c.given), c.expected);
    }
}

TEST_F(ScreenshotRoadsTest, RecordsFollowTheDiagnosticsAndHistorySettings)
{
    struct Case {
        const char* name;
        bool dumpText;
        bool history;
        bool images;
        bool withImage;
        bool row;
        bool rowHasImage;
    };
    const Case cases[] = {
        { "texts kept out of the file", false, true, true, true, true, true },
        { "history off", true, false, true, true, false, false },
        { "history without pictures", true, true, false, true, true, false },
        { "a run without a picture", true, true, true, false, true, false },
    };
    start(false);
    const QByteArray png = pngOf(QImage(20, 20, QImage::Format_RGB32));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(coordinator->history()->clear());
        coordinator->historyImages().removeAll();
        defaults.setBool(QStringLiteral("qelt.diagnostics.dumpText"), c.dumpText);
        defaults.setBool(QStringLiteral("qelt.history.enabled"), c.history);
        defaults.setBool(QStringLiteral("qelt.history.images"), c.images);
        coordinator->reports().recordAction(QStringLiteral("截图翻译"), QStringLiteral("in"), QStringLiteral("out"),
            QStringLiteral("S · m"), QStringLiteral("Editor"), 42, QStringLiteral("copy"),
            QStringLiteral("OCR 5ms / LLM 42ms"), c.withImage ? std::optional(png) : std::nullopt);
        settle(50);

        const QString text = file(QStringLiteral("last-action.txt"));
        EXPECT_TRUE(text.contains(QStringLiteral("\n通道   : 截图翻译\nOCR 5ms / LLM 42ms\n\n")));
        if (c.dumpText) {
            EXPECT_TRUE(text.endsWith(QStringLiteral("── 输入 ──\nin\n\n── 输出 ──\nout")));
        } else {
            EXPECT_TRUE(text.endsWith(QStringLiteral("\n\n（内容记录已关闭 —— 设置 → 通用 → 诊断）")));
            EXPECT_FALSE(text.contains(QStringLiteral("in\n")));
        }
        RecordWriter::drainAll();
        const auto rows = coordinator->history()->all();
        ASSERT_TRUE(rows.has_value());
        ASSERT_EQ(rows->size(), c.row ? 1u : 0u);
        if (c.row) {
            const HistoryEntry& row = rows->front();
            EXPECT_EQ(row.appName, QStringLiteral("Editor"));
            EXPECT_EQ(row.llmMs, 42);
            EXPECT_EQ(row.imageName.has_value(), c.rowHasImage);
        }
        EXPECT_EQ(coordinator->historyImages().names().size(), c.rowHasImage ? 1 : 0);
    }
}
