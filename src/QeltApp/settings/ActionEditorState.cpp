#include "QeltApp/settings/ActionEditorState.h"

#include "QeltApp/settings/SettingsModel.h"
#include "QeltCore/Unicode.h"

#include <QPointer>

namespace qelt
{

ActionEditorState::ActionEditorState(TryAction tryAction, QObject* parent)
    : QObject(parent)
    , m_tryAction(std::move(tryAction))
{
}

void ActionEditorState::setSample(const QString& sample)
{
    if (sample == m_sample) {
        return;
    }
    m_sample = sample;
    Q_EMIT changed();
}

bool ActionEditorState::canRunTrial() const
{
    return !m_trialRunning && !unicode::trimmed(m_sample).isEmpty();
}

void ActionEditorState::runTrial(const ActionDefinition& action)
{
    const quint64 run = ++m_run;
    m_selectedAction = action.id;
    m_trialRunning = true;
    m_trialOutput.reset();
    m_trialError.reset();
    Q_EMIT changed();
    if (!m_tryAction) {
        m_trialRunning = false;
        Q_EMIT changed();
        return;
    }
    m_tryAction(action, m_sample,
        [self = QPointer<ActionEditorState>(this), run, id = action.id](
            std::expected<QString, RewriteEngine::Failure> result) {
            if (!self || run != self->m_run) {
                return;
            }
            self->m_trialRunning = false;
            if (self->m_selectedAction == id) {
                if (result) {
                    self->m_trialOutput = *result;
                } else {
                    self->m_trialError = SettingsModel::describe(result.error());
                }
            }
            Q_EMIT self->changed();
        });
}

void ActionEditorState::setSymbolDraft(const QString& draft)
{
    if (draft == m_symbolDraft) {
        return;
    }
    m_symbolDraft = draft;
    Q_EMIT changed();
}

void ActionEditorState::setProfileSymbolDraft(const QString& draft)
{
    if (draft == m_profileSymbolDraft) {
        return;
    }
    m_profileSymbolDraft = draft;
    Q_EMIT changed();
}

void ActionEditorState::setIconError(const std::optional<QString>& error)
{
    if (error == m_iconError) {
        return;
    }
    m_iconError = error;
    Q_EMIT changed();
}

void ActionEditorState::select(
    const std::optional<QUuid>& action, const QString& symbolDraft, const QString& profileSymbolDraft)
{
    m_selectedAction = action;
    m_symbolDraft = symbolDraft;
    m_profileSymbolDraft = profileSymbolDraft;
    m_trialOutput.reset();
    m_trialError.reset();
    m_iconError.reset();
    Q_EMIT changed();
}

} // namespace qelt
