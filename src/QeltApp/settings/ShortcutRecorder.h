#pragma once

// The key cap of one global shortcut in the shortcuts pane. It shows the
// shortcut; a click starts recording, and the next key press of the whole
// application that holds Ctrl, Alt or Super becomes the new shortcut. Esc
// alone (or with Shift) or a second click cancels. While it records, the cap
// filters every key press of the application, so none reaches a window.
//
// The cap knows nothing of bindings or conflicts: it tells its owner that a
// recording began, what was recorded, or that it was cancelled, and the owner
// says through setRecording() whether this cap is the one recording. The
// filter goes as soon as the cap stops recording, whichever way: a capture,
// a cancel, the owner handing the recording to another cap, the cap being
// hidden or destroyed. onFilterChanged hears every installation and removal,
// so the owner can release Qelt's own global shortcuts for exactly that time.

#include "QeltApp/settings/HotkeySetting.h"

#include <QAbstractButton>

#include <functional>

class QKeyEvent;

namespace qelt
{

class ShortcutRecorder : public QAbstractButton
{
public:
    // What a key press does to a recording.
    enum class Outcome {
        cancel, // Esc without Ctrl, Alt or Super
        ignore, // no Ctrl, Alt or Super held, a modifier alone, or a key with no stored code
        capture,
    };
    struct Decision {
        Outcome outcome = Outcome::ignore;
        StoredShortcut shortcut; // for a capture
    };

    explicit ShortcutRecorder(const QString& display = {}, QWidget* parent = nullptr);
    ~ShortcutRecorder() override;

    std::function<void()> onBegin;
    std::function<void(const StoredShortcut&)> onCapture;
    std::function<void()> onCancel;
    // True when the key filter was installed, false when it was removed.
    std::function<void(bool)> onFilterChanged;

    void setDisplay(const QString& display);
    QString display() const
    {
        return m_display;
    }
    // Given by the owner. False removes the filter at once, without a callback.
    void setRecording(bool recording);
    bool isRecording() const
    {
        return m_recording;
    }
    // Whether the key filter is installed.
    bool isFiltering() const
    {
        return m_filtering;
    }

    // Stored modifier mask of Qt's modifiers (Ctrl 0x1000, Alt 0x800,
    // Shift 0x200, Super 0x100); keypad and group modifiers are left out.
    static quint32 modifierMask(Qt::KeyboardModifiers modifiers);
    static Decision decide(const QKeyEvent& event);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void clicked();
    void installFilter();
    void removeFilter();
    QString shownText() const;
    void updateAccessibleText();

    QString m_display;
    bool m_recording = false;
    bool m_filtering = false;
};

} // namespace qelt
