#include "QeltApp/settings/SettingsWindowController.h"

#include "QeltApp/settings/PaneAccessibility.h"
#include "QeltApp/settings/SettingsModel.h"
#include "QeltApp/settings/SettingsRootView.h"
#include "QeltApp/settings/WheelFocusGuard.h"
#include "QeltApp/settings/WindowInputWatch.h"
#include "QeltCore/Strings.h"
#include "QeltPlatform/os/Platform.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace qelt
{

SettingsWindowController::SettingsWindowController(
    SettingsModel* model, SettingsContext context, SettingsEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_environment(std::move(environment))
    , m_window(std::make_unique<QWidget>())
{
    m_window->setObjectName(QStringLiteral("settingsWindow"));
    // A frame to assistive technology, as a top-level window is.
    PaneKit::setAccessibleRole(m_window.get(), QAccessible::Window);
    m_window->setWindowTitle(TrApp::tr("Qelt 设置"));
    m_window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
        | Qt::WindowMaximizeButtonHint);
    // A wheel turned over a pane scrolls it, whatever control passes under the pointer.
    new WheelFocusGuard(m_window.get(), this);
    new WindowInputWatch(
        m_window.get(),
        [this] {
            if (m_inputHandler) {
                m_inputHandler();
            }
        },
        this);
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    setRoot(std::move(context));
    m_window->resize(contentWidth, contentHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), m_window->size());
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }
}

SettingsWindowController::~SettingsWindowController() = default;

void SettingsWindowController::setRoot(SettingsContext context)
{
    if (m_root) {
        m_root->hide();
        m_root->deleteLater();
    }
    m_root = new SettingsRootView(m_model, std::move(context), SettingsPane::services, m_environment, m_window.get());
    m_window->layout()->addWidget(m_root);
}

void SettingsWindowController::present(SettingsContext context)
{
    if (!m_window->isVisible() && m_model) {
        m_model->setSelection(std::nullopt);
    }
    setRoot(std::move(context));
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void SettingsWindowController::setAccessibilityTrusted(bool trusted)
{
    if (m_root) {
        m_root->setAccessibilityTrusted(trusted);
    }
}

void SettingsWindowController::setInputHandler(std::function<void()> handler)
{
    m_inputHandler = std::move(handler);
}

OverlayBeside SettingsWindowController::beside() const
{
    const os::Screens& screens = os::current().screens();
    const QWidget* commands = m_root->trayCommands();
    const QRectF onScreen(QPointF(commands->mapToGlobal(QPoint(0, 0))), QSizeF(commands->size()));
    return { screens.fromTopLeft(QRectF(m_window->frameGeometry())), screens.fromTopLeft(onScreen) };
}

void SettingsWindowController::setTrayState(bool trayMissing, bool paused)
{
    if (m_root) {
        m_root->setTrayState(trayMissing, paused);
    }
}

} // namespace qelt
