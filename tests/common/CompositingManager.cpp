#include "common/CompositingManager.h"

#include "common/WaitUntil.h"

#include <X11/Xlib.h>

#include <string>

namespace qelt::test
{

bool CompositingManager::selectionHeld()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return false;
    }
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.c_str(), False);
    const bool held = XGetSelectionOwner(display, selection) != None;
    XCloseDisplay(display);
    return held;
}

CompositingManager::CompositingManager()
{
    m_process.setProgram(QStringLiteral("xcompmgr"));
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(5000)) {
        return;
    }
    m_running = waitUntil([this] { return m_process.state() == QProcess::Running && selectionHeld(); }, 10000, 20);
}

CompositingManager::~CompositingManager()
{
    if (m_process.state() == QProcess::NotRunning) {
        return;
    }
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // The next test's windows must see the desktop without it.
    waitUntil([] { return !selectionHeld(); }, 5000, 20);
}

} // namespace qelt::test
