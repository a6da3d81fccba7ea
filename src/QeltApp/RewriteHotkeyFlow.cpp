// The rewrite of the focused input field (the rewrite hotkey and the double
// tap of a modifier) and the report that ends every model run of an overlay
// action or of the hotkey: log line, message, "last-action.txt", history row.

#include "QeltApp/Coordinator.h"

#include "QeltCore/Log.h"
#include "QeltCore/Strings.h"
#include "QeltCore/actions/RewriteProfileCatalog.h"
#include "QeltPlatform/desktop/AX.h"
#include "QeltPlatform/desktop/TextCapture.h"
#include "QeltPlatform/os/Platform.h"

#include <QMessageBox>

namespace qelt
{

namespace
{

const QChar kIdeographicSpace(0x3000);

// Mail applications rewrite in the manager's tone by default: the macOS
// identifiers the stored profiles may still carry, and the desktop-file ids of
// the mail clients of a Linux desktop.
const QStringList& mailApplications()
{
    static const QStringList ids {
        QStringLiteral("com.microsoft.Outlook"),
        QStringLiteral("com.apple.mail"),
        QStringLiteral("com.readdle.smartemail-Mac"),
        QStringLiteral("thunderbird"),
        QStringLiteral("org.mozilla.Thunderbird"),
        QStringLiteral("net.thunderbird.Thunderbird"),
        QStringLiteral("org.gnome.Evolution"),
        QStringLiteral("org.gnome.Geary"),
        QStringLiteral("org.kde.kmail2"),
        QStringLiteral("claws-mail"),
    };
    return ids;
}

QString channelLabel()
{
    return TrApp::tr("输入框改写");
}

QString profileTitle(const std::optional<RewriteProfile>& profile)
{
    if (!profile) {
        return QStringLiteral("—");
    }
    return profile->customTitle.value_or(RewriteProfileCatalog::defaultTitle(profile->id));
}

} // namespace

QString Coordinator::appDefaultRewriteProfile(const QString& bundleId)
{
    return mailApplications().contains(bundleId) ? RewriteProfileCatalog::manager : RewriteProfileCatalog::peer;
}

void Coordinator::handleRewriteHotkey()
{
    m_modifierHold.cancelArming();
    m_modifierTap.cancelPending();
    if (m_pauseState.manual) {
        return;
    }
    // Secure input pauses everything silently, except that a password field
    // with the focus is told why nothing happens (below). A locked screen has
    // no field to tell.
    const bool secure = m_pauseState.secure || m_secureInput.isActive;
    if (secure && !AX::focusIsSecure()) {
        return;
    }
    endCaptureSessionAndPanel();
    if (!m_engine.isConfigured()) {
        openSettings();
        return;
    }
    // On X11 an activation can pass unseen when the window could not be
    // described at that moment (a window just mapped): ask the window manager
    // once before giving up.
    if (!m_appMonitor.current) {
        m_appMonitor.refreshFrontmost();
    }
    if (!m_appMonitor.current) {
        return;
    }
    const AppInfo app = *m_appMonitor.current;
    const std::optional<qint32> pid = m_appMonitor.currentPID;
    const AppProfile appProfile = m_profiles.value(app.bundleId, AppProfile::defaultProfile(app.bundleId));
    const RewriteProfile profile
        = RewriteProfileCatalog::resolve(std::nullopt, std::nullopt, appDefaultRewriteProfile(app.bundleId));
    // Taken before anything is typed: the select-all may move the caret.
    const FocusAnchor::Located anchor = FocusAnchor::locate(pid);

    QPointer<Coordinator> self(this);
    const QString channel = channelLabel();
    auto presented = std::make_shared<bool>(false);
    auto presentAbove = [self, anchor, presented](const OverlayMessage& message) {
        *presented = true;
        if (self) {
            self->present(message, anchor);
        }
    };

    // A terminal takes Ctrl+C as an interrupt and Ctrl+A as the whole screen,
    // and a password field is never read: neither gets a key, whatever its
    // application's profile says.
    if (secure || AX::focusIsTerminal()) {
        reportRewrite(std::unexpected(RewriteEngine::EngineError::noInput(
                          TextCapture::CaptureError::readOnlyFocus().description())),
            channel, app.name, profile, presentAbove);
        return;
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
            self->m_engine.cancelInflight();
            // The running note goes with its run.
            if (OverlayController* overlay = self->m_overlay.built()) {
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
    if (m_overlay) {
        present(OverlayMessage::working(TrApp::tr("正在改写…（按 Esc 取消）")), anchor);
        m_overlay->suspendsOutsideDismiss = true;
    }
    m_engine.runExclusively(
        std::move(request), [self, channel, appName = app.name, profile, presentAbove, presented](RunOutcome result) {
            if (!self) {
                return;
            }
            self->m_interrupts.stop();
            if (OverlayController* overlay = self->m_overlay.built()) {
                overlay->suspendsOutsideDismiss = false;
            }
            *presented = false;
            self->reportRewrite(result, channel, appName, profile, presentAbove);
            // A write that needs no note ends the running one.
            if (self && !*presented && self->m_overlay) {
                self->m_overlay->dismiss();
            }
        });
}

void Coordinator::reportRewrite(const RunOutcome& result, const QString& channel, const QString& app,
    const std::optional<RewriteProfile>& profile, const Presenter& present)
{
    if (!result) {
        const RewriteEngine::EngineError& error = result.error();
        const QString description = error.description();
        log::write(channel + QStringLiteral(" ❌ ") + description);
        if (present) {
            present(OverlayMessage::failure(TrApp::tr("%1失败：%2").arg(channel, description), error.retryable()));
        }
        return;
    }

    const RewriteEngine::Result& r = *result;
    const QString path = r.replacement ? Replacer::rawValue(r.replacement->path) : QStringLiteral("displayOnly");
    log::write(QStringLiteral("%1 ✅ %2 / 取文 %3ms / LLM %4ms / 写回 %5")
                   .arg(channel, r.service)
                   .arg(r.captureMs)
                   .arg(r.llmMs)
                   .arg(path));

    if (present) {
        if (!r.replacement) {
            if (r.isDictionary) {
                OverlaySection card;
                card.service = r.service;
                card.output = r.output;
                card.isDictionary = true;
                card.dictionaryEntry = r.dictionaryEntry;
                present(OverlayMessage::comparison({ card }));
            } else {
                present(OverlayMessage::result(r.output));
            }
        } else if (r.replacement->message) {
            present(OverlayMessage::result(*r.replacement->message));
        }
    }

    const QString space(kIdeographicSpace);
    const QString summary = QStringLiteral("app ") + app + space + QStringLiteral("服务 ") + r.service + space
        + QStringLiteral("方案 ") + profileTitle(profile) + space + QStringLiteral("取文 %1ms").arg(r.captureMs) + space
        + QStringLiteral("LLM %1ms").arg(r.llmMs) + space + QStringLiteral("写回 ") + path;
    recordAction(channel, r.input, r.output, r.service, app, r.llmMs, path, summary, std::nullopt);
}

bool Coordinator::overlayShowsPanel() const
{
    const OverlayController* overlay = m_overlay.built();
    if (!overlay) {
        return false;
    }
    const OverlayState state = overlay->state();
    return state == OverlayState::visible || state == OverlayState::menuOpen || state == OverlayState::working;
}

void Coordinator::present(const OverlayMessage& message, const FocusAnchor::Located& located)
{
    if (m_overlay) {
        log::write(QStringLiteral("提示浮层锚点 ") + FocusAnchor::rawValue(located.source));
        m_overlay->showMessage(message, located.rect, 8, OverlayMessageTools::standard(false, false), true);
        return;
    }
    if (m_env.showAlert) {
        m_env.showAlert(message.text());
        return;
    }
    QMessageBox alert;
    alert.setIcon(QMessageBox::Information);
    alert.setWindowTitle(QStringLiteral("Qelt"));
    alert.setText(QStringLiteral("Qelt"));
    alert.setInformativeText(message.text());
    // Comes to the front over whatever application the user was typing in.
    alert.setWindowFlag(Qt::WindowStaysOnTopHint);
    alert.activateWindow();
    alert.exec();
}

} // namespace qelt
