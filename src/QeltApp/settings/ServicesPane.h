#pragma once

// The first pane of the settings window: the configured model services in a
// list (add from a preset, remove with its key), and an editor for the
// selected one (name, protocol, base address for free endpoints, model with
// its fetched list, masked API key with its length), with the connection test
// and its status line. It keeps no state of its own: everything it shows comes
// from the settings model and every edit goes straight to it.

#include "QeltLLM/ProviderPreset.h"
#include "QeltLLM/ServiceInstance.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace qelt
{

class SettingsModel;
class SettingsRow;
class SymbolButton;
namespace SettingsStyle
{
class Section;
}

class ServicesPane : public QWidget
{
public:
    // The add menu offers `presets` (the system's presets unless given).
    explicit ServicesPane(
        SettingsModel* model, QList<ProviderPreset> presets = ProviderPreset::all(), QWidget* parent = nullptr);

    // The tooltip of an instance's mark.
    static QString markHelp(const ServiceInstance& instance);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildList();
    void buildEditor();
    void refresh();
    void refreshList();
    void refreshAddMenu();
    void refreshEditor();
    void copyStatus();

    QPointer<SettingsModel> m_model;
    QList<ProviderPreset> m_presets;

    QListWidget* m_list = nullptr;
    QWidget* m_emptyState = nullptr;
    SymbolButton* m_addButton = nullptr;
    QMenu* m_addMenu = nullptr;
    QToolButton* m_removeButton = nullptr;

    SettingsStyle::Section* m_configSection = nullptr;
    QLineEdit* m_nameField = nullptr;
    QComboBox* m_kindPicker = nullptr;
    SettingsRow* m_protocolRow = nullptr;
    SettingsRow* m_baseURLRow = nullptr;
    QLineEdit* m_baseURLField = nullptr;
    SettingsRow* m_baseURLHintRow = nullptr;
    SettingsRow* m_localNoteRow = nullptr;
    SettingsRow* m_modelRow = nullptr;
    QLineEdit* m_modelField = nullptr;
    SymbolButton* m_modelMenuButton = nullptr;
    QMenu* m_modelMenu = nullptr;
    QPushButton* m_fetchButton = nullptr;
    SettingsRow* m_keyRow = nullptr;
    QLineEdit* m_keyField = nullptr;
    QToolButton* m_revealButton = nullptr;
    QLabel* m_keyCount = nullptr;
    QPushButton* m_testButton = nullptr;
    QProgressBar* m_busyIndicator = nullptr;
    QWidget* m_statusLine = nullptr;
    QLabel* m_statusLabel = nullptr;
    QToolButton* m_copyButton = nullptr;

    QStringList m_shownModelChoices;
    QString m_listSignature;
};

} // namespace qelt
