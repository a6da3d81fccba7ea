#pragma once

// The pane in which the user decides which configured service does which job:
// one default service and, for rewrite, translate and screenshot translation,
// either a service of their own or the default. The on-device translator is
// kept out of the choices where it cannot work, and the notes say why. Every
// choice is saved at once through the settings model.

#include "QeltLLM/ServiceChannel.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>

class QComboBox;
class QStackedLayout;

namespace qelt
{

class SettingsModel;
class SettingsRow;

class RoutingPane : public QWidget
{
public:
    // `onDeviceTranslation`: the system has an on-device translator; without
    // one a stored translator service is neither listed nor explained.
    RoutingPane(SettingsModel* model, QString followDefaultLabel, bool onDeviceTranslation, QWidget* parent = nullptr);

    // The notes as the rows show them.
    QString defaultNote() const;
    QString note(ServiceChannel channel) const;

private:
    void refresh();
    void fillPicker(QComboBox* picker, bool includeFollowDefault, const std::optional<QUuid>& selection,
        const std::function<bool(ProviderKind)>& accepts);

    bool hasOnDeviceService() const;

    QPointer<SettingsModel> m_model;
    bool m_onDeviceTranslation;
    QString m_followDefaultLabel;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_emptyState = nullptr;
    QWidget* m_form = nullptr;
    QComboBox* m_defaultPicker = nullptr;
    SettingsRow* m_defaultRow = nullptr;
    std::map<ServiceChannel, QComboBox*> m_channelPickers;
    std::map<ServiceChannel, SettingsRow*> m_channelRows;
};

} // namespace qelt
