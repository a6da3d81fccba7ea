// The roads that start from an image: a rectangle dragged on the screen after
// the screenshot hotkey or the held modifier, an image on the clipboard, and a
// capture session that gathers several screens of one long page. Each ends in
// the same translation of the recognised text. All of them share one task
// (starting any of them, or ending a session, cancels the running one), and a
// cancelled step never reports anything.

#include "QeltApp/Coordinator.h"

#include "QeltApp/settings/SettingsBridge.h"
#include "QeltApp/settings/SwitchSettings.h"
#include "QeltCore/Log.h"
#include "QeltCore/Strings.h"
#include "QeltPlatform/capture/ScreenOCR.h"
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

bool runScreenRecordingAlert()
{
    QMessageBox box;
    box.setIcon(QMessageBox::Information);
    box.setText(TrApp::tr("需要屏幕录制权限"));
    box.setInformativeText(
        TrApp::tr("截图翻译要读屏幕内容。请在「隐私与安全性 → 录屏与系统录音」里勾选 Qelt，然后重新启动 Qelt —— "
                  "屏幕录制授权对已经在跑的进程不生效，勾完直接按快捷键仍然会看到这条提示。"));
    QPushButton* open = box.addButton(TrApp::tr("打开系统设置"), QMessageBox::AcceptRole);
    box.addButton(TrApp::tr("稍后"), QMessageBox::RejectRole);
    box.setDefaultButton(open);
    box.activateWindow();
    box.raise();
    box.exec();
    return box.clickedButton() == open;
}

} // namespace

// ---- screenshot translation -------------------------------------------------------

void Coordinator::handleScreenshotTranslateHotkey()
{
    // Even when paused: a hold in progress must not fire a second selection.
    m_modifierHold.cancelArming();
    if (isPaused()) {
        return;
    }
    m_modifierTap.cancelPending();
    if (m_regionSelector.isActive()) {
        return;
    }
    m_lastScreenshotOCR.reset();
    if (!m_engine.isConfigured()) {
        openSettings();
        return;
    }
    if (!ScreenOCR::hasPermission()) {
        requestScreenRecording();
        return;
    }
    QPointer<Coordinator> self(this);
    m_regionSelector.begin([self](std::optional<QRectF> rect) {
        if (!self || !rect) {
            return;
        }
        const CancelToken token = self->restartScreenshotTask();
        self->runScreenshotTranslate(*rect, token);
    });
}

void Coordinator::handleScreenshotHotkeyRelease()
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

CancelToken Coordinator::restartScreenshotTask()
{
    if (m_screenshotTask) {
        m_screenshotTask->cancel();
    }
    m_screenshotTask.emplace();
    return m_screenshotTask->token();
}

QCoro::Task<> Coordinator::runScreenshotTranslate(QRectF rect, CancelToken token)
{
    QPointer<Coordinator> self(this);
    log::write(QStringLiteral("截图翻译框选区域（AppKit 全局坐标）%1,%2 %3×%4")
                   .arg(truncated(rect.x()))
                   .arg(truncated(rect.y()))
                   .arg(truncated(rect.width()))
                   .arg(truncated(rect.height())));
    std::optional<QString> dump;
    if (DiagnosticsSetting::isEnabled(*m_defaults)) {
        QDir().mkpath(m_supportDirectory);
        dump = QDir(m_supportDirectory).filePath(QStringLiteral("last-ocr.png"));
    }
    const ScreenOCR::Outcome outcome = co_await ScreenOCR::recognize(rect, m_ocrLanguages, true, true, dump);
    if (!self) {
        co_return;
    }
    if (!outcome) {
        if (token.isCancelled()) {
            co_return;
        }
        const QString message = outcome.error().description();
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

void Coordinator::handleClipboardImageTranslate()
{
    if (isPaused()) {
        return;
    }
    // No capture session can start from an earlier screenshot after this.
    m_lastScreenshotOCR.reset();
    if (!m_engine.isConfigured()) {
        openSettings();
        return;
    }
    const QPointF mouse = os::current().input().mouseLocation();
    std::optional<PasteboardImage::Loaded> image = PasteboardImage::read(os::current().generalPasteboard());
    if (!image) {
        return;
    }
    const CancelToken token = restartScreenshotTask();
    runClipboardImageTranslate(mouse, std::move(*image), token);
}

QCoro::Task<> Coordinator::runClipboardImageTranslate(QPointF mouse, PasteboardImage::Loaded image, CancelToken token)
{
    QPointer<Coordinator> self(this);
    const ScreenOCR::Outcome outcome = co_await ScreenOCR::recognizeImage(image.image, m_ocrLanguages, image.png);
    if (!self || token.isCancelled()) {
        co_return;
    }
    if (!outcome) {
        const QString message = outcome.error().description();
        log::write(QStringLiteral("剪贴板翻译失败：") + message);
        co_return;
    }
    log::write(QStringLiteral("剪贴板 ") + recognitionLine(*outcome));
    co_await runOCRTranslate(outcome->text, outcome->imagePNG, OCRPlacement::atMouse(mouse),
        TrApp::tr("剪贴板图片翻译"), QStringLiteral("OCR %1ms").arg(outcome->elapsedMs), token);
}

// ---- recognised-text translation ----------------------------------------------------

QCoro::Task<> Coordinator::runOCRTranslate(QString text, std::optional<QByteArray> imagePNG,
    [[maybe_unused]] OCRPlacement placement, QString channel, QString ocrDetail, CancelToken token)
{
    QPointer<Coordinator> self(this);
    if (token.isCancelled()) {
        co_return;
    }
    AppProfile profile = AppProfile::defaultProfile(QStringLiteral("unknown"));
    std::optional<QString> appName;
    if (const std::optional<os::RunningApp> front = os::current().workspace().frontmostApplication()) {
        profile = m_profiles.value(front->bundleId, AppProfile::defaultProfile(front->bundleId));
        appName = front->name;
    }

    RewriteEngine::Request request;
    request.task = RewriteTask::translate();
    request.source = RewriteEngine::Source::ocr(text);
    request.profile = profile;
    request.writeBack = true;
    request.allowsDictionary = true;
    const RewriteEngine::RunResult result = co_await m_engine.run(std::move(request), token);
    if (!self) {
        co_return;
    }
    if (!result) {
        const auto* error = std::get_if<RewriteEngine::EngineError>(&result.error());
        if (!error || token.isCancelled()) {
            co_return;
        }
        log::write(channel + QStringLiteral("失败：") + error->description());
        co_return;
    }
    log::write(QStringLiteral("%1 ✅ %2 / %3 / LLM %4ms").arg(channel, result->service, ocrDetail).arg(result->llmMs));
    recordAction(channel, result->input, result->output, result->service, appName, result->llmMs,
        QStringLiteral("copy"), QStringLiteral("%1 / LLM %2ms").arg(ocrDetail).arg(result->llmMs), imagePNG);
}

// ---- screen-recording permission and the restored capture message ----------------

void Coordinator::requestScreenRecording()
{
    if (!m_defaults->boolValue(SettingsBridge::screenCaptureAskedKey).value_or(false)) {
        m_defaults->setBool(SettingsBridge::screenCaptureAskedKey, true);
        (void)ScreenOCR::requestPermission();
        return;
    }
    const bool openSettingsChosen = screenRecordingAlert ? screenRecordingAlert() : runScreenRecordingAlert();
    if (openSettingsChosen) {
        Permissions::openScreenRecordingSettings();
    }
}

OverlayMessage Coordinator::settledCaptureRestoreMessage(const OverlayMessage& message)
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
