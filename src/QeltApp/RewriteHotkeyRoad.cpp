#include "QeltApp/RewriteHotkeyRoad.h"
#include "QeltApp/ServiceKeys.h"

#include "QeltApp/RunReports.h"
#include "QeltCore/Log.h"
#include "QeltCore/Strings.h"
#include "QeltCore/actions/RewriteProfileCatalog.h"
#include "QeltCore/rules/MailApplications.h"
#include "QeltPlatform/desktop/AX.h"
#include "QeltPlatform/desktop/FocusAnchor.h"
#include "QeltPlatform/os/AXNames.h"
#include "QeltPlatform/desktop/AppMonitor.h"
#include "QeltPlatform/desktop/TextCapture.h"
#include "QeltPlatform/engine/RewriteEngine.h"
#include "QeltPlatform/input/ModifierHoldMonitor.h"
#include "QeltPlatform/input/ModifierTapMonitor.h"
#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/overlay/OverlayController.h"

#include <QPointer>

#include <memory>

namespace qelt
{

RewriteHotkeyRoad::RewriteHotkeyRoad(
    RoadContext context, SecureInputWatcher& secureInput, Gestures gestures, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_secureInput(secureInput)
    , m_gestures(gestures)
{
}

RewriteHotkeyRoad::~RewriteHotkeyRoad()
{
    stop();
}

void RewriteHotkeyRoad::stop()
{
    m_interrupts.stop();
}

namespace
{
// Whether a terminal has the focus: its element says so, or the front
// application is one.
QCoro::Task<bool> focusIsTerminal()
{
    const auto role = co_await os::current().accessibility().run([] { return AX::role(AX::focusedElement()); });
    if (role == AXRole::terminal) {
        co_return true;
    }
    const auto front = os::current().workspace().frontmostApplication();
    co_return front && front->isTerminal;
}
} // namespace

void RewriteHotkeyRoad::trigger()
{
    m_run.emplace(run());
}

QCoro::Task<> RewriteHotkeyRoad::run()
{
    QPointer<RewriteHotkeyRoad> self(this);
    m_gestures.hold.cancelArming();
    m_gestures.tap.cancelPending();
    if (m_context.pause.manual) {
        co_return;
    }
    // Secure input pauses everything silently, except that a password field
    // with the focus is told why nothing happens (below). A locked screen has
    // no field to tell.
    const bool secure = m_context.pause.secure || m_secureInput.isActive;
    // (No co_await inside a condition: GCC 12 destroys the temporaries of a
    // short-circuited one wrongly.)
    if (secure) {
        const bool inPassword = co_await os::current().accessibility().run([] { return AX::focusIsSecure(); });
        if (!inPassword) {
            co_return;
        }
    }
    if (!self) {
        co_return;
    }
    // Just after launch the keys may still be coming in: the hotkey is
    // answered once they are.
    if (m_context.keys.deferUntilRead(this, [this] { trigger(); })) {
        co_return;
    }
    Q_EMIT started();
    if (!m_context.engine.isConfigured()) {
        Q_EMIT settingsNeeded();
        co_return;
    }
    // The field captured and written is the one in front now: the window
    // manager is asked which application that is. An activation is noted only
    // a moment after it is announced, and can pass unseen when the window
    // could not be described then (a window just mapped); a hotkey pressed
    // right after a switch would otherwise name the application before, and
    // the write-back would take the result for one whose focus has moved.
    AppMonitor& appMonitor = m_context.appMonitor;
    appMonitor.refreshFrontmost();
    if (!appMonitor.current) {
        co_return;
    }
    const AppInfo app = *appMonitor.current;
    const std::optional<qint32> pid = appMonitor.currentPID;
    const AppProfile appProfile = m_context.profiles.value(app.bundleId, AppProfile::defaultProfile(app.bundleId));
    const RewriteProfile profile = RewriteProfileCatalog::resolve(
        std::nullopt, std::nullopt, MailApplications::defaultRewriteProfile(app.bundleId));
    // Taken before anything is typed: the select-all may move the caret.
    const FocusAnchor::Located anchor = co_await FocusAnchor::locateAsync(pid);
    if (!self) {
        co_return;
    }
    const QString channel = TrApp::tr("输入框改写");
    auto presented = std::make_shared<bool>(false);
    auto presentAbove = [self, anchor, presented](const OverlayMessage& message) {
        *presented = true;
        if (self) {
            self->m_context.reports.present(message, anchor);
        }
    };

    // A terminal takes Ctrl+C as an interrupt and Ctrl+A as the whole screen,
    // and a password field is never read: neither gets a key, whatever its
    // application's profile says.
    bool refused = secure;
    if (!refused) {
        refused = co_await focusIsTerminal();
    }
    if (refused) {
        if (self) {
            m_context.reports.reportRewrite(std::unexpected(RewriteEngine::EngineError::noInput(
                                                TextCapture::CaptureError::readOnlyFocus().description())),
                channel, app.name, profile, presentAbove);
        }
        co_return;
    }
    if (!self) {
        co_return;
    }

    RewriteEngine::Request request;
    request.task = RewriteTask::rewrite(profile);
    request.source = RewriteEngine::Source::inputBox();
    request.profile = appProfile;
    request.pid = pid;
    request.writeBack = true;
    request.allowsDictionary = true;
    request.onCaptured = [self] {
        if (!self) {
            return;
        }
        self->m_interrupts.start([self] {
            if (!self) {
                return;
            }
            log::write(QStringLiteral("输入框改写被用户操作打断，已取消"));
            self->m_context.engine.cancelInflight();
            // The running note goes with its run.
            if (OverlayController* overlay = self->m_context.overlay.built()) {
                overlay->suspendsOutsideDismiss = false;
                overlay->dismiss();
            }
        });
    };
    // The run shows at the focus from the start until it ends, so that a
    // service that takes its time is not taken for nothing happening. Any key
    // (Escape among them) or click cancels it, and so does closing the note.
    // Without an overlay there is nowhere to show it: an alert would stop the
    // run. The user's input cancels the run once the field is captured (the
    // interruption monitor, which lets scrolling pass); the note itself does
    // not close on it.
    if (m_context.overlay) {
        m_context.reports.present(OverlayMessage::working(TrApp::tr("正在改写…（按 Esc 取消）")), anchor);
        m_context.overlay->suspendsOutsideDismiss = true;
    }
    const quint64 rewrite = ++m_rewrites;
    m_context.engine.runExclusively(std::move(request),
        [self, rewrite, channel, appName = app.name, profile, presentAbove, presented](RunReports::RunOutcome result) {
            if (!self) {
                return;
            }
            const bool latest = rewrite == self->m_rewrites;
            if (latest) {
                self->m_interrupts.stop();
                if (OverlayController* overlay = self->m_context.overlay.built()) {
                    overlay->suspendsOutsideDismiss = false;
                }
            }
            *presented = false;
            self->m_context.reports.reportRewrite(result, channel, appName, profile, presentAbove);
            // A write that needs no note ends the running one.
            if (self && latest && !*presented && self->m_context.overlay) {
                self->m_context.overlay->dismiss();
            }
        });
}

} // namespace qelt
