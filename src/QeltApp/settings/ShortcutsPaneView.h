#pragma once

// The settings pane of the global shortcuts and the modifier gestures: two key
// caps (rewrite the focused field, screenshot translation), the hold and
// double-tap pickers, the status line with "恢复默认", and a word on the
// selection overlay. It binds ShortcutsPaneState; building it calls nothing.

#include "QeltApp/settings/ShortcutsPaneState.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;

namespace qelt
{

class ShortcutRecorder;

class ShortcutsPaneView : public QWidget
{
public:
    ShortcutsPaneView(SettingsContext context, UserDefaults& defaults, QWidget* parent = nullptr);
    ~ShortcutsPaneView() override;

    ShortcutsPaneState& state()
    {
        return *m_state;
    }

private:
    QWidget* shortcutRow(ShortcutsPaneState::HotkeyTarget target, const QString& title, const QString& note);
    QWidget* pickerRow(QWidget* control, const QString& title, const QString& note);
    QComboBox* makePicker(const QList<std::optional<ModifierKey>>& choices, std::optional<ModifierKey> current);
    ShortcutRecorder* cap(ShortcutsPaneState::HotkeyTarget target) const;
    void keyFiltersChanged();
    void refresh();

    std::unique_ptr<ShortcutsPaneState> m_state;
    ShortcutRecorder* m_rewriteCap = nullptr;
    ShortcutRecorder* m_screenshotCap = nullptr;
    QComboBox* m_holdPicker = nullptr;
    QComboBox* m_tapPicker = nullptr;
    QLabel* m_gestureNote = nullptr;
    QPushButton* m_restore = nullptr;
    QLabel* m_status = nullptr;
};

} // namespace qelt
