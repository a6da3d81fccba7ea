#include "QeltApp/settings/QuestionKeys.h"

#include "QeltPlatform/os/KeyEvents.h"
#include "QeltPlatform/os/x11/X11HeldKeys.h"
#include "QeltPlatform/os/x11/X11KeyFiltersFirst.h"

#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QWindow>

namespace qelt
{

namespace
{

// Milliseconds from `from` to `to` on the windowing system's clock, which on
// X11 counts in 32 bits and wraps.
qint64 elapsed(quint64 from, quint64 to)
{
    return qint64(qint32(quint32(to - from)));
}

// One physical key, whatever the modifiers make of it.
quint32 keyOf(const QKeyEvent& key)
{
    return key.nativeScanCode() != 0 ? key.nativeScanCode() : quint32(key.key()) | 0x80000000U;
}

bool isReturn(const QKeyEvent& key)
{
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

} // namespace

void QuestionKeys::guard(QDialog* box, QPushButton* deleting)
{
    new QuestionKeys(box, deleting);
}

bool QuestionKeys::shown(const QDialog* box)
{
    if (!box || !box->isVisible() || !box->windowHandle() || !box->windowHandle()->isExposed()) {
        return false;
    }
    const auto* keys = box->findChild<QuestionKeys*>(QString(), Qt::FindDirectChildrenOnly);
    return !keys || keys->m_stage != Stage::drawing;
}

QuestionKeys::QuestionKeys(QDialog* box, QPushButton* deleting)
    : QObject(box)
    , m_box(box)
    , m_deleting(deleting)
{
    box->installEventFilter(this);
    if (deleting) {
        // A push button of a dialog otherwise becomes its default while it
        // has the focus, and Return anywhere in the dialog then presses it.
        deleting->setAutoDefault(false);
        deleting->setDefault(false);
        deleting->installEventFilter(this);
    }
}

bool QuestionKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_box) {
        return false;
    }
    const QEvent::Type type = event->type();
    if (watched == m_box) {
        if (type == QEvent::Show && !m_watchingKeys) {
            // The keys of the windowing system are judged as they reach the
            // question's window, before anything else of the application
            // sees them: the accessibility bridge holds each key back while
            // it asks the screen reader, then hands on a copy without its
            // time, and it puts itself first again whenever a listener comes
            // or goes on the bus, the question showing or not.
            m_watchingKeys = true;
            os::x11::installKeyFilterFirst(this);
        } else if (type == QEvent::Paint && !m_askedDrawn && m_box->windowHandle()
            && m_box->windowHandle()->isExposed()) {
            // What the paint drew is sent once it returns.
            m_askedDrawn = true;
            QMetaObject::invokeMethod(this, &QuestionKeys::askWhenDrawn, Qt::QueuedConnection);
        } else if (type == QEvent::WindowDeactivate) {
            // Keys released elsewhere are not seen here.
            m_held.clear();
        }
        return false;
    }
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease) {
        return false;
    }
    const auto& key = *static_cast<QKeyEvent*>(event);
    if (watched == m_deleting && type == QEvent::KeyPress && isReturn(key)) {
        // Only keys the question took get this far: Return answers with the
        // focused button, as Space does, though that one is never the default.
        m_deleting->click();
        return true;
    }
    // A key as the windowing system delivers it, at the question's window;
    // whatever goes on from there (to the focused button, or as the
    // accessibility bridge's copy of a key taken) is not judged again.
    if (watched != m_box->windowHandle() || !event->spontaneous() || os::KeyEvents::isModifierKey(key.key())) {
        return false;
    }
    if (type == QEvent::ShortcutOverride) {
        // A press about to be left out is no shortcut either.
        if (takes(key)) {
            return false;
        }
        event->accept();
        return true;
    }
    if (type == QEvent::KeyRelease) {
        note(key);
        return !m_passed.remove(keyOf(key));
    }
    const bool taken = takes(key);
    note(key);
    if (!taken) {
        return true;
    }
    if (m_stage == Stage::reading) {
        m_stage = Stage::answering;
    }
    m_passed.insert(keyOf(key));
    return false;
}

void QuestionKeys::askWhenDrawn()
{
    if (!m_box) {
        return;
    }
    const QPointer<QuestionKeys> alive(this);
    m_heldKeys = os::x11::HeldKeys::ask(m_box->winId(), [alive](unsigned long time) {
        if (alive) {
            alive->drawn(time);
        }
    });
    if (!m_heldKeys) {
        // Off X the paint is on the screen once it returns; its moment is
        // not known in the keys' time, nor which keys are down.
        drawn(std::nullopt);
    }
}

bool QuestionKeys::heldFromBefore(quint32 key, quint64 time) const
{
    if (!m_heldKeys || !m_heldKeys->heldFromBefore().contains(key)) {
        return false;
    }
    // Let go in the same millisecond as the key judged: which came first is
    // not known, so it still counts as held.
    const std::optional<quint64> letGo = m_heldKeys->letGo(key);
    return !letGo || (time != 0 && elapsed(*letGo, time) <= 0);
}

void QuestionKeys::drawn(std::optional<quint64> time)
{
    m_drawnAt = time;
    if (time && (!m_stirred || elapsed(*m_stirred, *time) > 0)) {
        m_stirred = time;
    }
    if (m_stage == Stage::drawing) {
        m_stage = Stage::reading;
    }
}

bool QuestionKeys::takes(const QKeyEvent& key) const
{
    const quint32 id = keyOf(key);
    const quint64 time = key.timestamp();
    // A press of a key held down since before, not let go meanwhile, is one
    // of its repeats, whether it is marked so or not.
    const bool repeat = key.isAutoRepeat() || m_held.contains(id)
        || (m_released && m_released->first == id && m_released->second == time && time != 0)
        || heldFromBefore(id, time);
    if (m_stage == Stage::drawing || repeat) {
        return false;
    }
    // Until the windowing system has said which keys are down, any of them
    // may be: only Escape, which keeps everything, is taken meanwhile.
    const bool heldKnown = !m_heldKeys || m_heldKeys->known();
    if (!heldKnown && key.key() != Qt::Key_Escape) {
        return false;
    }
    if (m_stage == Stage::answering) {
        return true;
    }
    if (key.key() == Qt::Key_Escape) {
        return time == 0 || !m_drawnAt || elapsed(*m_drawnAt, time) > 0;
    }
    // The keyboard stirs too where a key held from before is let go, at a
    // window of ours that is not the question's among them.
    std::optional<quint64> stirred = m_stirred;
    bool otherHeld = false;
    if (m_heldKeys) {
        for (const quint32 other : m_heldKeys->heldFromBefore()) {
            const std::optional<quint64> letGo = m_heldKeys->letGo(other);
            if (letGo && time != 0 && elapsed(*letGo, time) >= 0 && (!stirred || elapsed(*stirred, *letGo) > 0)) {
                stirred = letGo;
            }
            otherHeld = otherHeld || (other != id && heldFromBefore(other, time));
        }
    }
    const bool rested = time == 0 || !stirred || elapsed(*stirred, time) >= restMs;
    return rested && m_held.isEmpty() && !otherHeld;
}

void QuestionKeys::note(const QKeyEvent& key)
{
    const quint32 id = keyOf(key);
    if (key.type() == QEvent::KeyPress) {
        m_held.insert(id);
    } else {
        m_held.remove(id);
        m_released = std::pair(id, quint64(key.timestamp()));
    }
    const quint64 time = key.timestamp();
    if (time != 0 && (!m_stirred || elapsed(*m_stirred, time) > 0)) {
        m_stirred = time;
    }
}

} // namespace qelt
