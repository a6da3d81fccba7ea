#pragma once

// The two forms of the actions pane's editor area. The action editor edits one
// action in place: its name, hover hint and icon (a symbol picked or typed by
// its name in the interface language, or an imported image shown on a light
// and a dark tile), the prompt and service of a prompt action with a trial
// run on sample text, and for a built-in action what cannot be changed here
// and where it can. The rewrite-profile editor
// gives a built-in profile another symbol, sets where it shows, and shows its
// instruction in the current rewrite language.
//
// Neither keeps state of its own: each reads the element through its inputs,
// hands every change back through `replace` (the pane stores the list and
// reports it), and keeps what outlives a selection in the ActionEditorState.
// Widgets are filled without signals and follow user intent only, so building
// a form changes nothing.

#include "QeltApp/settings/ActionEditorState.h"
#include "QeltApp/settings/SettingsPane.h"
#include "QeltCore/actions/ActionDefinition.h"
#include "QeltCore/actions/RewriteProfile.h"
#include "QeltCore/language/TranslationLanguage.h"
#include "QeltLLM/ServiceSettings.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace qelt
{

class ActionIconStore;
class SegmentedControl;
class SettingsRow;
class SmallButton;
class ToggleSwitch;
class UserDefaults;
class WarningLine;

// One 34 × 34 tile that shows a stored icon image on white or on near black,
// as a single-colour mask in the accent when the icon is a template.
class IconTile : public QWidget
{
public:
    IconTile(bool dark, QWidget* parent = nullptr);

    // A null image leaves the tile empty.
    void setImage(const QImage& image, const std::optional<QColor>& templateColor);
    bool isDark() const
    {
        return m_dark;
    }
    bool isEmpty() const
    {
        return m_image.isNull();
    }
    // What the tile draws inside its frame (the image as tinted), for tests.
    const QImage& drawn() const
    {
        return m_image;
    }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_dark;
    QImage m_image;
};

struct ActionEditorInputs {
    // The edited action as the pane holds it now, and how a changed copy is
    // written back into the pane's list.
    std::function<ActionDefinition()> action;
    std::function<void(const ActionDefinition&)> replace;
    std::function<QString()> hintNote;
    ActionEditorState* editing = nullptr;
    ActionIconStore* icons = nullptr; // none: images can be neither chosen nor shown
    UserDefaults* defaults = nullptr; // the stored overlay accent
    ServiceSettings services;
    // Asks for an image file; none when the user cancelled.
    std::function<std::optional<QString>(QWidget* parent)> chooseImage;
    std::function<void(SettingsPane)> navigate;
    // Whether the form scrolls on its own; not inside a pane that scrolls it.
    bool scrolls = true;
};

class ActionEditor : public QWidget
{
public:
    ActionEditor(ActionEditorInputs inputs, QWidget* parent = nullptr);

    // Shows the action and the editing state as they are now.
    void refresh();
    // Lets the user pick an image and imports it as the icon.
    void chooseIcon();

private:
    QWidget* buildAppearance();
    QWidget* buildPrompt(const ActionDefinition& action);
    QWidget* buildTrial();
    QWidget* buildModel(const ActionDefinition& action);
    void replace(const std::optional<ActionDefinition>& action);
    void commitSymbol(const QString& draft);
    void refreshTrial();
    void fitSampleHeight();

    ActionEditorInputs m_inputs;
    QPointer<ActionEditorState> m_editing;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_hint = nullptr;
    SettingsRow* m_hintRow = nullptr;
    SegmentedControl* m_source = nullptr;
    SettingsRow* m_imageRow = nullptr;
    IconTile* m_lightTile = nullptr;
    IconTile* m_darkTile = nullptr;
    SettingsRow* m_templateRow = nullptr;
    ToggleSwitch* m_template = nullptr;
    SettingsRow* m_symbolRow = nullptr;
    QLabel* m_symbolPreview = nullptr;
    QLineEdit* m_symbol = nullptr;
    WarningLine* m_iconError = nullptr;
    QPlainTextEdit* m_prompt = nullptr;
    QPlainTextEdit* m_sample = nullptr;
    QPushButton* m_tryButton = nullptr;
    QProgressBar* m_progress = nullptr;
    WarningLine* m_trialError = nullptr;
    QPlainTextEdit* m_output = nullptr;
    QComboBox* m_service = nullptr;
};

struct ProfileEditorInputs {
    std::function<RewriteProfile()> profile;
    std::function<void(const RewriteProfile&)> replace;
    // The pane's lists as they are now, for the capsule budget.
    std::function<QList<ActionDefinition>()> actions;
    std::function<QList<RewriteProfile>()> profiles;
    ActionEditorState* editing = nullptr;
    ServiceSettings services;
    TranslationLanguage rewriteLanguage = TranslationLanguage::english;
    std::function<void(SettingsPane)> navigate;
    // Whether the form scrolls on its own; not inside a pane that scrolls it.
    bool scrolls = true;
};

class ProfileEditor : public QWidget
{
public:
    ProfileEditor(ProfileEditorInputs inputs, QWidget* parent = nullptr);

    void refresh();

private:
    void replace(const std::optional<RewriteProfile>& profile);
    void commitSymbol(const QString& draft);

    ProfileEditorInputs m_inputs;
    QPointer<ActionEditorState> m_editing;
    SettingsRow* m_symbolRow = nullptr;
    QLabel* m_symbolPreview = nullptr;
    QLineEdit* m_symbol = nullptr;
    SmallButton* m_reset = nullptr;
    ToggleSwitch* m_listed = nullptr;
    ToggleSwitch* m_pinned = nullptr;
    QLabel* m_budget = nullptr;
    QLabel* m_instruction = nullptr;
};

class ActionsPaneState;
struct PaneInputs;

// The actions pane's editor of the action at `index` of state.actions(), and
// of the rewrite profile at `index` of state.profiles(). Each edits the row by
// its identifier, so a move of the rows under it changes nothing.
QWidget* buildActionEditor(
    ActionsPaneState& state, ActionEditorState& editing, int index, const PaneInputs& inputs, QWidget* parent);
QWidget* buildProfileEditor(
    ActionsPaneState& state, ActionEditorState& editing, int index, const PaneInputs& inputs, QWidget* parent);

} // namespace qelt
