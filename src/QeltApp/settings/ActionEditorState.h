#pragma once

// What the action and rewrite-profile editors keep across selections within
// one showing of the actions pane: the trial's sample text and its one run,
// the drafts of the two symbol fields and the last icon import's error.
//
// A trial run is tagged with its action. When it ends while another row is
// selected its output or error is dropped (it would otherwise appear under the
// other action's prompt) and only the running state is cleared. The completion
// may come after the state is gone; it then does nothing.

#include "QeltApp/settings/SettingsContext.h"
#include "QeltCore/actions/ActionDefinition.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace qelt
{

class ActionEditorState : public QObject
{
    Q_OBJECT

public:
    using TryAction = std::function<void(const ActionDefinition&, const QString&, SettingsContext::TryActionDone)>;

    explicit ActionEditorState(TryAction tryAction, QObject* parent = nullptr);

    const QString& sample() const
    {
        return m_sample;
    }
    void setSample(const QString& sample);

    const std::optional<QString>& trialOutput() const
    {
        return m_trialOutput;
    }
    const std::optional<QString>& trialError() const
    {
        return m_trialError;
    }
    bool trialRunning() const
    {
        return m_trialRunning;
    }
    // Not while a run is under way, nor for a sample of blanks only.
    bool canRunTrial() const;
    void runTrial(const ActionDefinition& action);

    const QString& symbolDraft() const
    {
        return m_symbolDraft;
    }
    void setSymbolDraft(const QString& draft);
    const QString& profileSymbolDraft() const
    {
        return m_profileSymbolDraft;
    }
    void setProfileSymbolDraft(const QString& draft);
    const std::optional<QString>& iconError() const
    {
        return m_iconError;
    }
    void setIconError(const std::optional<QString>& error);

    // A new row was selected (an action's identifier, or none for a profile
    // or nothing): the drafts take the selected row's symbols and the last
    // trial result and icon error go. The sample and a run under way stay.
    void select(const std::optional<QUuid>& action, const QString& symbolDraft, const QString& profileSymbolDraft);

Q_SIGNALS:
    // After any field changed.
    void changed();

private:
    TryAction m_tryAction;
    QString m_sample;
    std::optional<QString> m_trialOutput;
    std::optional<QString> m_trialError;
    bool m_trialRunning = false;
    QString m_symbolDraft;
    QString m_profileSymbolDraft;
    std::optional<QString> m_iconError;
    std::optional<QUuid> m_selectedAction;
    quint64 m_run = 0;
};

} // namespace qelt
