#pragma once

// The keys a question that deletes what the user kept answers to: only those
// pressed at it once the user could see it. The window manager hands a new
// window the keyboard as it maps it, often before it is drawn, while the user
// is still stepping the control that raised it or typing on; a key meant for
// that control would otherwise move the question's focus to its deleting
// button, or answer it.
//
// So a guarded question takes no key
// - until it is drawn: on X11, until the server has what it drew (the server
//   stamps that moment in its own time, the time its key events carry);
// - then none pressed before the keyboard has rested restMs, counted from
//   the drawing and from every key event the question saw before: the rest
//   of a burst, or a key held, typed on from before it showed, goes nowhere;
// - and none repeated while held, nor one pressed while another is held:
//   held as the question saw it, or held down since before it was drawn (or
//   since before it got the keyboard back from another window) until it is
//   let go, as the windowing system tells, whether the keyboard repeats the
//   key or not.
// Escape, which keeps everything, is taken as soon as the question is drawn,
// when it is a fresh press made after that. Modifier keys pass: alone they do
// nothing.
//
// From the first key taken the user is answering, and the keys act as usual,
// except that a held key's repeats still go nowhere. Return answers with the
// focused button, as Space does; the button that deletes is never the default.
//
// Everything is measured in the time the windowing system stamps on the
// keys: a busy machine that draws late or reads the keys late makes the
// question wait longer, never less.

#include <QObject>
#include <QPointer>
#include <QSet>

#include <memory>
#include <optional>
#include <utility>

class QDialog;
class QKeyEvent;
class QPushButton;

namespace qelt
{

namespace os::x11
{
class HeldKeys;
}

class QuestionKeys final : public QObject
{
    Q_OBJECT
public:
    // How long the keyboard rests before a question takes a key: quicker
    // than anyone reads one, slower than the keys of a burst or a repeat.
    static constexpr qint64 restMs = 500;

    // Guards `box`, built and not yet shown, for as long as it lives;
    // `deleting`, one of its buttons, never becomes its default.
    static void guard(QDialog* box, QPushButton* deleting);

    // Whether keys may reach `box`: it shows, and, if guarded, what it drew
    // has reached the screen.
    static bool shown(const QDialog* box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QuestionKeys(QDialog* box, QPushButton* deleting);

    // After the first paint of the shown question: asks when the drawing
    // reached the screen, and which keys were held down then.
    void askWhenDrawn();
    void drawn(std::optional<quint64> time);
    // Whether a key held down since before the moment last asked about is
    // still down at `time`, as far as the windowing system told.
    bool heldFromBefore(quint32 key, quint64 time) const;
    // Whether a key press acts on the question, as things stand.
    bool takes(const QKeyEvent& key) const;
    // Notes a key event of the question, taken or not.
    void note(const QKeyEvent& key);

    enum class Stage {
        drawing,
        reading,
        answering,
    };

    QPointer<QDialog> m_box;
    QPointer<QPushButton> m_deleting;
    Stage m_stage = Stage::drawing;
    bool m_watchingKeys = false;
    bool m_askedDrawn = false;
    // When the drawing reached the screen, in the keys' time, where known.
    std::optional<quint64> m_drawnAt;
    // When the keyboard last stirred: the latest of the drawing and the
    // key events seen, in the keys' time. None while nothing is known.
    std::optional<quint64> m_stirred;
    // Keys pressed and not yet released, as the question saw them.
    QSet<quint32> m_held;
    // Keys held down since before the question was drawn, or since before it
    // got the keyboard back, and when each was let go; none where the
    // windowing system does not tell.
    std::shared_ptr<os::x11::HeldKeys> m_heldKeys;
    // Keys whose press acted: their release does too.
    QSet<quint32> m_passed;
    // The last key released and when: X repeats a held key as a release
    // and a press of the same time.
    std::optional<std::pair<quint32, quint64>> m_released;
};

} // namespace qelt
