#pragma once

// The pane of the three language choices: the language rewrites are written
// in, the translation pair with its example, and the languages text
// recognition tries, chosen from a menu of the installed recognition data.
// The widgets are filled without signals and follow user intent only, so
// showing the pane stores nothing and calls nothing.

#include "QeltApp/settings/LanguagePaneState.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QMenu;
class QToolButton;

namespace qelt
{

class SettingsRow;

class LanguagePaneView : public QWidget
{
public:
    LanguagePaneView(LanguagePaneState state, QWidget* parent = nullptr);

    const LanguagePaneState& state() const
    {
        return m_state;
    }

private:
    void refresh();

    LanguagePaneState m_state;
    QComboBox* m_rewritePicker = nullptr;
    QComboBox* m_primaryPicker = nullptr;
    QComboBox* m_secondaryPicker = nullptr;
    SettingsRow* m_secondaryRow = nullptr;
    QLabel* m_secondaryLabel = nullptr;
    QLabel* m_example = nullptr;
    QToolButton* m_ocrButton = nullptr;
    QMenu* m_ocrMenu = nullptr;
};

} // namespace qelt
