#pragma once

// The roads that start from an image: a rectangle dragged on the screen after
// the screenshot hotkey or the held modifier, an image on the clipboard, and a
// capture session that gathers several screens of one long page. Each ends in
// the same translation of the recognised text. All of them share one task
// (starting any of them, or ending a session, cancels the running one), and a
// cancelled step never reports anything.

#include "QeltApp/RoadContext.h"
#include "QeltApp/ScreenshotSession.h"
#include "QeltCore/time/Cancellation.h"
#include "QeltCore/time/Clock.h"
#include "QeltPlatform/capture/RegionSelector.h"
#include "QeltPlatform/desktop/PasteboardImage.h"
#include "QeltPlatform/os/InputMonitor.h"

#include <QByteArray>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace qelt
{

class ModifierHoldMonitor;
class ModifierTapMonitor;

class ScreenshotRoads final : public QObject
{
    Q_OBJECT

public:
    // The gesture monitors whose pending gestures the screenshot hotkey ends.
    struct Gestures {
        ModifierHoldMonitor& hold;
        ModifierTapMonitor& tap;
    };

    ScreenshotRoads(RoadContext context, Gestures gestures, QObject* parent = nullptr);
    ~ScreenshotRoads() override;

    // The screenshot hotkey (or the held modifier): the region selector.
    void handleScreenshotTranslateHotkey();
    // The hotkey's press was handled now: a long press's release cancels a
    // selection not yet begun.
    void screenshotHotkeyPressed();
    void handleScreenshotHotkeyRelease();
    // The held modifier was let go: a selection not yet dragged is cancelled.
    void triggerKeyReleased();
    // The tray menu's clipboard command; from a window of ours (the settings
    // window where there is no tray), its messages and panel go beside that
    // window, clear of it and of its commands.
    void handleClipboardImageTranslate(std::optional<OverlayBeside> from = std::nullopt);
    // The languages text is recognised in.
    void setOCRLanguages(const QStringList& languages);
    const QStringList& ocrLanguages() const
    {
        return m_ocrLanguages;
    }

    // Asks for screen capture: the desktop's own request the first time, an
    // explanation with a way to the settings afterwards.
    void requestScreenRecording();
    // The message a capture session restores: the same, with no section still
    // marked as receiving text.
    static OverlayMessage settledCaptureRestoreMessage(const OverlayMessage& message);
    // The alert shown when screen capture is refused again; true when the user
    // chose to open the settings (replaced by tests).
    std::function<bool()> screenRecordingAlert;

    // A capture session gathers further screens of the last screenshot's
    // rectangle into one translation: begun from that screenshot's panel
    // ("tool.append"), one more screen ("tool.capture.next"), all of them
    // translated as one ("tool.capture.done"), or the panel of before brought
    // back ("tool.capture.cancel" and Escape).
    void beginCaptureSession();
    void captureNextSegment();
    void finishCaptureSession();
    void cancelCaptureSession();
    // Ends a session without touching the panel.
    void tearDownCaptureSession();
    // A new road ends a capture session and its panel first.
    void endCaptureSessionAndPanel();
    // Stops what runs: the task, the session, the selector (pause, quitting).
    void cancelTask();
    void cancelSelector();

    const std::optional<ScreenshotOCR>& lastScreenshotOCR() const
    {
        return m_lastScreenshotOCR;
    }
    const std::optional<ScreenshotSession>& screenshotSession() const
    {
        return m_screenshotSession;
    }
    std::optional<TimePoint> screenshotHotkeyPressedAt() const
    {
        return m_screenshotHotkeyPressedAt;
    }
    RegionSelector& regionSelector()
    {
        return m_regionSelector;
    }

Q_SIGNALS:
    // A road needs a service and none is configured.
    void settingsNeeded();
    // A capture session began or ended.
    void captureSessionActiveChanged(bool active);

private:
    bool isPaused() const;
    CancelToken restartScreenshotTask();
    QCoro::Task<> runScreenshotTranslate(QRectF rect, CancelToken token);
    QCoro::Task<> runClipboardImageTranslate(OCRPlacement at, CancelToken token);
    // A message of the clipboard's road where its placement puts it.
    void showAtMouse(const OCRPlacement& at, const OverlayMessage& message);
    QCoro::Task<> runOCRTranslate(QString text, std::optional<QByteArray> imagePNG, OCRPlacement placement,
        QString channel, QString ocrDetail, CancelToken token);
    QCoro::Task<> runCaptureSegment(CancelToken token);
    void showCaptureSessionPanel(const std::optional<QString>& status);
    void installSessionEscMonitor();
    void setSession(std::optional<ScreenshotSession> session);

    RoadContext m_context;
    Gestures m_gestures;
    RegionSelector m_regionSelector;
    QStringList m_ocrLanguages;
    std::optional<CancelSource> m_screenshotTask;
    std::optional<TimePoint> m_screenshotHotkeyPressedAt;
    std::optional<ScreenshotOCR> m_lastScreenshotOCR;
    std::optional<ScreenshotSession> m_screenshotSession;
    std::optional<os::MonitorToken> m_sessionEscMonitor;
};

} // namespace qelt
