#include "QeltApp/ScreenshotRoads.h"
#include "QeltApp/ServiceKeys.h"

#include "QeltApp/ComparisonRoad.h"
#include "QeltApp/RunReports.h"

#include "QeltApp/settings/SettingsBridge.h"
#include "QeltApp/settings/SwitchSettings.h"
#include "QeltCore/Log.h"
#include "QeltApp/StreamThrottle.h"
#include "QeltCore/Strings.h"
#include "QeltCore/text/SegmentMerger.h"
#include "QeltCore/text/TextReflow.h"
#include "QeltLLM/ServiceChannel.h"
#include "QeltPlatform/capture/ScreenOCR.h"
#include "QeltPlatform/capture/SegmentStacker.h"
#include "QeltPlatform/desktop/AppMonitor.h"
#include "QeltPlatform/engine/RewriteEngine.h"
#include "QeltPlatform/input/ModifierHoldMonitor.h"
#include "QeltPlatform/input/ModifierTapMonitor.h"
#include "QeltPlatform/os/KeyCodes.h"
#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/support/Permissions.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>

#include <charconv>
#include <cmath>

namespace qelt
{

namespace
{

// A press of the screenshot hotkey held this long makes its release cancel a
// selection that has not started; a quicker tap leaves the selector open.
constexpr auto kReleaseCancelsAfter = std::chrono::milliseconds(400);
// Between a screenshot's rectangle and the panel above it.
constexpr double kPanelGap = 8;
// The panel redraws a streamed translation at most this often.
constexpr auto kStreamInterval = std::chrono::milliseconds(100);
// A later screen's leading lines that repeat up to this many of the last ones
// gathered are dropped.
constexpr int kMaxSegmentOverlap = 12;

qint64 truncated(double value)
{
    return std::isfinite(value) ? static_cast<qint64>(std::trunc(value)) : 0;
}

// The shortest decimal text that reads back as the same float, with at least
// one digit after the point.
QString confidenceText(float value)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (error != std::errc()) {
        return QString::number(double(value));
    }
    QString text = QString::fromLatin1(buffer, end - buffer);
    if (!text.contains(QLatin1Char('.'))) {
        text += QStringLiteral(".0");
    }
    return text;
}

QString recognitionLine(const ScreenOCR::Result& result)
{
    return QStringLiteral("OCR %1ms，%2 行，采用 %3，最低置信度 %4")
        .arg(result.elapsedMs)
        .arg(result.lines.size())
        .arg(result.language, confidenceText(result.minConfidence));
}

// Capture is refused only where the session gives clients no screen to read:
// there is no setting that grants it, so the alert only says what to do.
bool runScreenRecordingAlert()
{
    QMessageBox box;
    box.setIcon(QMessageBox::Information);
    box.setText(TrApp::tr("读不到屏幕内容"));
    box.setInformativeText(TrApp::tr(
        "截图翻译要读屏幕内容，但这个桌面会话不让 Qelt 截屏。请在登录界面选择 X11（Xorg）会话，重新登录后再试。"));
    QPushButton* ok = box.addButton(TrApp::tr("知道了"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.activateWindow();
    box.raise();
    box.exec();
    return false;
}

} // namespace

ScreenshotRoads::ScreenshotRoads(RoadContext context, Gestures gestures, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_gestures(gestures)
    , m_ocrLanguages({ QStringLiteral("zh-Hans"), QStringLiteral("en-US") })
{
}

ScreenshotRoads::~ScreenshotRoads()
{
    tearDownCaptureSession();
    m_regionSelector.cancel();
}

bool ScreenshotRoads::isPaused() const
{
    return m_context.pause.manual || m_context.pause.secure;
}

void ScreenshotRoads::setOCRLanguages(const QStringList& languages)
{
    m_ocrLanguages = languages;
}

void ScreenshotRoads::cancelTask()
{
    if (m_screenshotTask) {
        m_screenshotTask->cancel();
    }
}

void ScreenshotRoads::cancelSelector()
{
    m_regionSelector.cancel();
}

void ScreenshotRoads::triggerKeyReleased()
{
    // Letting go of the held key before a drag began cancels the selection.
    if (m_regionSelector.isActive() && !m_regionSelector.isDragging()) {
        log::write(QStringLiteral("触发键松开，取消框选"));
        m_regionSelector.cancel();
    }
}

void ScreenshotRoads::screenshotHotkeyPressed()
{
    m_screenshotHotkeyPressedAt = os::current().clock().now();
}

void ScreenshotRoads::setSession(std::optional<ScreenshotSession> session)
{
    const bool wasActive = m_screenshotSession.has_value();
    m_screenshotSession = std::move(session);
    if (wasActive != m_screenshotSession.has_value()) {
        Q_EMIT captureSessionActiveChanged(m_screenshotSession.has_value());
    }
}

// ---- screenshot translation -------------------------------------------------------

void ScreenshotRoads::handleScreenshotTranslateHotkey()
{
    // Even when paused: a hold in progress must not fire a second selection.
    m_gestures.hold.cancelArming();
    if (isPaused()) {
        return;
    }
    m_gestures.tap.cancelPending();
    if (m_regionSelector.isActive()) {
        return;
    }
    endCaptureSessionAndPanel();
    m_lastScreenshotOCR.reset();
    // Just after launch the keys may still be coming in: answered once they are.
    if (m_context.keys.deferUntilRead(this, [this] { handleScreenshotTranslateHotkey(); })) {
        return;
    }
    if (!m_context.engine.isConfigured()) {
        Q_EMIT settingsNeeded();
        return;
    }
    if (!ScreenOCR::hasPermission()) {
        requestScreenRecording();
        return;
    }
    QPointer<ScreenshotRoads> self(this);
    m_regionSelector.begin([self](std::optional<QRectF> rect) {
        if (!self || !rect) {
            return;
        }
        const CancelToken token = self->restartScreenshotTask();
        self->runScreenshotTranslate(*rect, token);
    });
}

void ScreenshotRoads::handleScreenshotHotkeyRelease()
{
    if (!m_screenshotHotkeyPressedAt) {
        return;
    }
    const Duration held = os::current().clock().now() - *m_screenshotHotkeyPressedAt;
    if (held < kReleaseCancelsAfter) {
        return;
    }
    if (m_regionSelector.isActive() && !m_regionSelector.isDragging()) {
        log::write(QStringLiteral("触发键松开，取消框选"));
        m_regionSelector.cancel();
    }
}

CancelToken ScreenshotRoads::restartScreenshotTask()
{
    if (m_screenshotTask) {
        m_screenshotTask->cancel();
    }
    m_screenshotTask.emplace();
    return m_screenshotTask->token();
}

void ScreenshotRoads::endCaptureSessionAndPanel()
{
    if (!m_screenshotSession) {
        return;
    }
    tearDownCaptureSession();
    m_context.comparison.reset();
    if (m_context.overlay) {
        m_context.overlay->dismiss();
    }
}

QCoro::Task<> ScreenshotRoads::runScreenshotTranslate(QRectF rect, CancelToken token)
{
    QPointer<ScreenshotRoads> self(this);
    m_context.comparison.reset();
    log::write(QStringLiteral("截图翻译框选区域（屏幕全局坐标）%1,%2 %3×%4")
                   .arg(truncated(rect.x()))
                   .arg(truncated(rect.y()))
                   .arg(truncated(rect.width()))
                   .arg(truncated(rect.height())));
    if (m_context.overlay) {
        m_context.overlay->showMessage(OverlayMessage::working(TrApp::tr("识别中…")), rect, kPanelGap,
            OverlayMessageTools::standard(true, false), true);
    }
    std::optional<QString> dump;
    if (DiagnosticsSetting::isEnabled(m_context.defaults)) {
        QDir().mkpath(m_context.supportDirectory);
        dump = QDir(m_context.supportDirectory).filePath(QStringLiteral("last-ocr.png"));
    }
    // Our own windows (the working note) are left out of the picture.
    const ScreenOCR::Outcome outcome = co_await ScreenOCR::recognize(rect, m_ocrLanguages, true, true, dump);
    if (!self) {
        co_return;
    }
    if (!outcome) {
        if (token.isCancelled()) {
            co_return;
        }
        const QString message = outcome.error().description();
        if (m_context.overlay) {
            m_context.overlay->showMessage(OverlayMessage::failure(TrApp::tr("截图翻译失败：%1").arg(message), false),
                rect, kPanelGap, OverlayMessageTools::standard(true, false), true);
        }
        log::write(QStringLiteral("截图翻译失败：") + message);
        co_return;
    }
    log::write(recognitionLine(*outcome));
    if (token.isCancelled()) {
        co_return;
    }
    m_lastScreenshotOCR = ScreenshotOCR { rect, outcome->lines, outcome->imagePNG };
    co_await runOCRTranslate(outcome->text, outcome->imagePNG, OCRPlacement::aboveRect(rect), TrApp::tr("截图翻译"),
        QStringLiteral("OCR %1ms").arg(outcome->elapsedMs), token);
}

// ---- clipboard image translation ----------------------------------------------------

void ScreenshotRoads::handleClipboardImageTranslate(std::optional<OverlayBeside> from)
{
    if (isPaused()) {
        return;
    }
    endCaptureSessionAndPanel();
    // No capture session can start from an earlier screenshot after this.
    m_lastScreenshotOCR.reset();
    // Just after launch the keys may still be coming in: answered once they are.
    if (m_context.keys.deferUntilRead(this, [this, from] { handleClipboardImageTranslate(from); })) {
        return;
    }
    if (!m_context.engine.isConfigured()) {
        Q_EMIT settingsNeeded();
        return;
    }
    // Every message of this road stays where the mouse is now.
    const OCRPlacement at = OCRPlacement::atMouse(os::current().input().mouseLocation(), from);
    const CancelToken token = restartScreenshotTask();
    runClipboardImageTranslate(at, token);
}

void ScreenshotRoads::showAtMouse(const OCRPlacement& at, const OverlayMessage& message)
{
    const QPointF* mouse = at.point();
    if (!m_context.overlay || !mouse) {
        return;
    }
    const Point2 point { mouse->x(), mouse->y() };
    if (const std::optional<OverlayBeside> beside = at.beside()) {
        m_context.overlay->showMessageBeside(message, *beside, true);
    } else {
        m_context.overlay->showMessage(message, point, true);
    }
}

QCoro::Task<> ScreenshotRoads::runClipboardImageTranslate(OCRPlacement at, CancelToken token)
{
    QPointer<ScreenshotRoads> self(this);
    // Read while the event loop goes on: an application that holds the
    // clipboard and does not answer holds up nothing else (a quit among
    // them), and what it never hands over holds no image.
    std::optional<PasteboardImage::Loaded> loaded
        = co_await PasteboardImage::read(os::current().generalPasteboard(), token);
    if (!self || token.isCancelled()) {
        co_return;
    }
    if (!loaded) {
        showAtMouse(at, OverlayMessage::failure(TrApp::tr("剪贴板里没有图片"), false));
        co_return;
    }
    const PasteboardImage::Loaded image = std::move(*loaded);
    m_context.comparison.reset();
    showAtMouse(at, OverlayMessage::working(TrApp::tr("识别中…")));
    const ScreenOCR::Outcome outcome = co_await ScreenOCR::recognizeImage(image.image, m_ocrLanguages, image.png);
    if (!self || token.isCancelled()) {
        co_return;
    }
    if (!outcome) {
        const QString message = outcome.error().description();
        m_context.comparison.reset();
        showAtMouse(at, OverlayMessage::failure(TrApp::tr("剪贴板翻译失败：%1").arg(message), false));
        log::write(QStringLiteral("剪贴板翻译失败：") + message);
        co_return;
    }
    log::write(QStringLiteral("剪贴板 ") + recognitionLine(*outcome));
    co_await runOCRTranslate(outcome->text, outcome->imagePNG, at, TrApp::tr("剪贴板图片翻译"),
        QStringLiteral("OCR %1ms").arg(outcome->elapsedMs), token);
}

// ---- recognised-text translation ----------------------------------------------------

QCoro::Task<> ScreenshotRoads::runOCRTranslate(QString text, std::optional<QByteArray> imagePNG, OCRPlacement placement,
    QString channel, QString ocrDetail, CancelToken token)
{
    QPointer<ScreenshotRoads> self(this);
    const QRectF* rect = placement.rect();
    const QPointF* point = placement.point();
    if (token.isCancelled()) {
        co_return;
    }
    ComparisonRoad& comparison = m_context.comparison;
    const std::optional<ServiceInstance> instance = m_context.services.instance(ServiceChannel::screenshot);
    const QString label = instance ? ResultComparison::sectionLabel(instance->name, instance->model) : QString();
    const std::optional<QUuid> instanceID = instance ? std::optional(instance->id) : std::nullopt;

    // This run's panel; it replaces whatever the panel showed.
    ComparisonContext context;
    context.task = RewriteTask::translate();
    context.input = text;
    context.sourceImagePNG = imagePNG;
    if (point) {
        context.anchor = Point2 { point->x(), point->y() };
        context.beside = placement.beside();
    }
    if (rect) {
        context.rect = *rect;
    }
    comparison.setContext(context);
    ComparisonSection loading;
    loading.service = label;
    loading.output = TrApp::tr("加载中…");
    loading.instanceID = instanceID;
    loading.isLoadingPlaceholder = true;
    comparison.show(comparison.message(StreamedSection { loading, std::nullopt }), true);

    AppProfile profile = AppProfile::defaultProfile(QStringLiteral("unknown"));
    std::optional<QString> appName;
    if (const std::optional<AppInfo>& current = m_context.appMonitor.current) {
        const QString& bundleId = current->bundleId;
        profile = m_context.profiles.value(bundleId, AppProfile::defaultProfile(bundleId));
        appName = current->name;
    }

    RewriteEngine::Request request;
    request.task = RewriteTask::translate();
    request.source = RewriteEngine::Source::ocr(text);
    request.profile = profile;
    request.writeBack = true;
    request.allowsDictionary = true;
    // Each update hands the panel a whole new message: at most one every
    // 0.1 s, and one that comes sooner is dropped (the next carries all the
    // text so far, the result replaces it anyway).
    request.onDelta = [self, token, label, instanceID, throttle = std::make_shared<StreamThrottle>(kStreamInterval)](
                          const QString& partial) {
        if (!self || !self->m_context.overlay.showsPanel() || token.isCancelled()) {
            return;
        }
        if (!throttle->admit(os::current().clock().now())) {
            return;
        }
        ComparisonSection section;
        section.service = label;
        section.output = partial;
        section.instanceID = instanceID;
        ComparisonRoad& panel = self->m_context.comparison;
        panel.show(panel.message(StreamedSection { section, std::nullopt }), false);
    };
    const RewriteEngine::RunResult result = co_await m_context.engine.run(std::move(request), token);
    if (!self) {
        co_return;
    }
    if (!result) {
        const auto* error = std::get_if<RewriteEngine::EngineError>(&result.error());
        if (!error || token.isCancelled()) {
            co_return;
        }
        const QString message = error->description();
        const std::optional<ComparisonContext>& shown = comparison.context();
        const bool ownsPanel = shown
            && ((rect && shown->rect && *shown->rect == *rect)
                || (point && shown->anchor && shown->anchor->x == point->x() && shown->anchor->y == point->y()));
        if (ownsPanel) {
            const std::optional<ServiceInstance> now = m_context.services.instance(ServiceChannel::screenshot);
            ComparisonSection failed;
            failed.service = now ? ResultComparison::sectionLabel(now->name, now->model) : channel;
            failed.output = TrApp::tr("失败：") + message;
            failed.instanceID = now ? std::optional(now->id) : std::nullopt;
            failed.failed = true;
            ComparisonContext failedContext = *shown;
            failedContext.sections = { failed };
            failedContext.note.reset();
            comparison.setContext(std::move(failedContext));
            comparison.show(comparison.message(), true);
        } else if (const DeferredOverlay& overlay = m_context.overlay) {
            if (point) {
                showAtMouse(placement,
                    OverlayMessage::failure(TrApp::tr("剪贴板翻译失败：%1").arg(message), error->retryable()));
            } else if (rect) {
                overlay->showMessage(
                    OverlayMessage::failure(TrApp::tr("截图翻译失败：%1").arg(message), error->retryable()), *rect,
                    kPanelGap, OverlayMessageTools::standard(true, false), true);
            }
        }
        log::write(channel + QStringLiteral("失败：") + message);
        co_return;
    }

    ComparisonSection answer;
    answer.service = result->service;
    answer.output = result->output;
    answer.instanceID = instanceID;
    context.input = result->input;
    context.sections = { answer };
    if (instanceID) {
        context.usedInstanceIDs = { *instanceID };
    }
    context.note = TrApp::tr("已复制，按 Ctrl+V 粘贴");
    comparison.setContext(context);
    comparison.show(comparison.message(), true);
    log::write(QStringLiteral("%1 ✅ %2 / %3 / LLM %4ms").arg(channel, result->service, ocrDetail).arg(result->llmMs));
    m_context.reports.recordAction(channel, result->input, result->output, result->service, appName, result->llmMs,
        QStringLiteral("copy"), QStringLiteral("%1 / LLM %2ms").arg(ocrDetail).arg(result->llmMs), imagePNG);
}

// ---- capture sessions ----------------------------------------------------------------

void ScreenshotRoads::beginCaptureSession()
{
    // Only the panel of the last screenshot can be extended: a clipboard
    // image's panel has no rectangle.
    const std::optional<ComparisonContext>& panel = m_context.comparison.context();
    if (!m_lastScreenshotOCR || !panel || !panel->rect || *panel->rect != m_lastScreenshotOCR->rect) {
        return;
    }
    const DeferredOverlay& overlay = m_context.overlay;
    if (!overlay) {
        return;
    }
    const std::optional<OverlayMessage> shown = overlay->surface().currentMessage();
    if (!shown) {
        return;
    }
    // A translation still streaming is abandoned.
    if (m_screenshotTask) {
        m_screenshotTask->cancel();
    }
    ScreenshotSession session;
    session.rect = m_lastScreenshotOCR->rect;
    session.lines = { m_lastScreenshotOCR->lines };
    if (m_lastScreenshotOCR->imagePNG) {
        session.images = { *m_lastScreenshotOCR->imagePNG };
    }
    session.restoreMessage = settledCaptureRestoreMessage(*shown);
    setSession(std::move(session));
    // The user scrolls the page underneath between the screens.
    overlay->suspendsOutsideDismiss = true;
    installSessionEscMonitor();
    showCaptureSessionPanel(std::nullopt);
}

void ScreenshotRoads::showCaptureSessionPanel(const std::optional<QString>& status)
{
    if (!m_screenshotSession) {
        return;
    }
    QString text = TrApp::tr(
        "已采集 %n 段 —— 滚动到下一屏，然后点「截下一段」", nullptr, int(m_screenshotSession->segmentCount()));
    if (status) {
        text += QLatin1Char('\n') + *status;
    }
    if (m_context.overlay) {
        m_context.overlay->showMessage(OverlayMessage::result(text), m_screenshotSession->rect, kPanelGap,
            OverlayMessageTools::captureSession(), true);
    }
}

void ScreenshotRoads::installSessionEscMonitor()
{
    os::InputMonitor& input = os::current().input();
    if (m_sessionEscMonitor) {
        input.removeMonitor(*m_sessionEscMonitor);
        m_sessionEscMonitor.reset();
    }
    // A global monitor: the overlay never takes the keyboard, so Escape goes
    // to the application the user works in and is seen here.
    QPointer<ScreenshotRoads> self(this);
    m_sessionEscMonitor = input.addGlobalMonitor(os::EventMasks::keyDown, [self](const os::InputEvent& event) {
        if (event.keyCode != os::KeyCodes::escape || !self) {
            return;
        }
        // From the event loop; the call is dropped with the road.
        QMetaObject::invokeMethod(self.data(), &ScreenshotRoads::cancelCaptureSession, Qt::QueuedConnection);
    });
}

void ScreenshotRoads::cancelCaptureSession()
{
    if (!m_screenshotSession) {
        return;
    }
    const OverlayMessage restore = m_screenshotSession->restoreMessage;
    tearDownCaptureSession();
    m_context.comparison.show(restore, true);
}

void ScreenshotRoads::captureNextSegment()
{
    if (!m_screenshotSession) {
        return;
    }
    const CancelToken token = restartScreenshotTask();
    runCaptureSegment(token);
}

QCoro::Task<> ScreenshotRoads::runCaptureSegment(CancelToken token)
{
    QPointer<ScreenshotRoads> self(this);
    if (!m_screenshotSession) {
        co_return;
    }
    ScreenshotSession session = *m_screenshotSession;
    showCaptureSessionPanel(TrApp::tr("识别中…"));
    // The session panel is ours and stays out of the picture; no diagnostic
    // picture for a segment.
    const ScreenOCR::Outcome outcome = co_await ScreenOCR::recognize(session.rect, m_ocrLanguages, true, true);
    if (!self || token.isCancelled()) {
        co_return;
    }
    if (!outcome) {
        showCaptureSessionPanel(TrApp::tr("这一段没截上：%1").arg(outcome.error().description()));
        co_return;
    }
    session.lines.append(outcome->lines);
    if (outcome->imagePNG) {
        session.images.append(*outcome->imagePNG);
    }
    setSession(session);
    log::write(QStringLiteral("追加截取第 %1 段：OCR %2ms，%3 行")
                   .arg(session.segmentCount())
                   .arg(outcome->elapsedMs)
                   .arg(outcome->lines.size()));
    showCaptureSessionPanel(std::nullopt);
}

void ScreenshotRoads::finishCaptureSession()
{
    if (!m_screenshotSession) {
        return;
    }
    const ScreenshotSession session = *m_screenshotSession;
    tearDownCaptureSession();
    if (session.segmentCount() < 2) {
        m_context.comparison.show(session.restoreMessage, true);
        return;
    }
    // Screens that overlap repeat a few lines: each is kept once.
    const QStringList merged = SegmentMerger::merge(session.lines, kMaxSegmentOverlap);
    const QString text = TextReflow::join(merged);
    const std::optional<QByteArray> image = SegmentStacker::stackedPNG(session.images);
    // The merged capture can itself be extended further.
    m_lastScreenshotOCR = ScreenshotOCR { session.rect, merged, image };
    const CancelToken token = restartScreenshotTask();
    runOCRTranslate(text, image, OCRPlacement::aboveRect(session.rect), TrApp::tr("截图翻译"),
        QStringLiteral("OCR 合并 %1 段").arg(session.segmentCount()), token);
}

void ScreenshotRoads::tearDownCaptureSession()
{
    if (m_screenshotTask) {
        m_screenshotTask->cancel();
        m_screenshotTask.reset();
    }
    if (m_sessionEscMonitor) {
        os::current().input().removeMonitor(*m_sessionEscMonitor);
        m_sessionEscMonitor.reset();
    }
    if (OverlayController* overlay = m_context.overlay.built()) {
        overlay->suspendsOutsideDismiss = false;
    }
    setSession(std::nullopt);
}

// ---- screen-recording permission and the restored capture message ----------------

void ScreenshotRoads::requestScreenRecording()
{
    if (!m_context.defaults.boolValue(SettingsBridge::screenCaptureAskedKey).value_or(false)) {
        m_context.defaults.setBool(SettingsBridge::screenCaptureAskedKey, true);
        (void)ScreenOCR::requestPermission();
        return;
    }
    const bool openSettingsChosen = screenRecordingAlert ? screenRecordingAlert() : runScreenRecordingAlert();
    if (openSettingsChosen) {
        Permissions::openScreenRecordingSettings();
    }
}

OverlayMessage ScreenshotRoads::settledCaptureRestoreMessage(const OverlayMessage& message)
{
    OverlayMessage settled = message;
    auto settle = [](QList<OverlaySection>& sections) {
        for (OverlaySection& section : sections) {
            section.isStreaming = false;
        }
    };
    if (auto* comparison = std::get_if<OverlayMessage::Comparison>(&settled.value)) {
        settle(comparison->sections);
    } else if (auto* bilingual = std::get_if<OverlayMessage::Bilingual>(&settled.value)) {
        settle(bilingual->bilingual.translations);
    }
    return settled;
}

} // namespace qelt
