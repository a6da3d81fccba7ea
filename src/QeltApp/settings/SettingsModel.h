#pragma once

// The one model behind the services and routing panes: the working copy of the
// services document, which service the editor shows with the editor's field
// values, and one status line under the editor. Every change is saved at once
// through the service store and handed to the running system through the
// commit callback, so the window has no separate "apply" step. The two network
// checks (model list, connection test) report into the status line.
//
// Every field notifies its own signal, and changed() after any of them, only
// when its value really changed. Lives on the main thread.

#include "QeltLLM/LLMError.h"
#include "QeltLLM/ProviderPreset.h"
#include "QeltLLM/ServiceSettings.h"
#include "QeltLLM/ServiceStore.h"
#include "QeltPlatform/engine/RewriteEngine.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <expected>
#include <functional>
#include <optional>

namespace qelt
{

class SettingsModel : public QObject
{
    Q_OBJECT

public:
    struct StatusLine {
        QString text;
        bool isError = false;

        friend bool operator==(const StatusLine&, const StatusLine&) = default;
    };

    using CommitCallback = std::function<void(const ServiceSettings&)>;

    SettingsModel(ServiceStore store, CommitCallback onCommit, QObject* parent = nullptr);

    const ServiceStore& store() const
    {
        return m_store;
    }
    const ServiceSettings& settings() const
    {
        return m_settings;
    }
    const std::optional<QUuid>& selection() const
    {
        return m_selection;
    }
    // The editor's service: absent without a selection or once it is gone.
    std::optional<ServiceInstance> selectedInstance() const;
    const QString& apiKey() const
    {
        return m_apiKey;
    }
    bool revealKey() const
    {
        return m_revealKey;
    }
    const QString& baseURLText() const
    {
        return m_baseURLText;
    }
    bool baseURLInvalid() const
    {
        return m_baseURLInvalid;
    }
    const std::optional<StatusLine>& status() const
    {
        return m_status;
    }
    bool isBusy() const
    {
        return m_isBusy;
    }
    const QStringList& fetchedModels() const
    {
        return m_fetchedModels;
    }
    const QSet<QUuid>& keyedIDs() const
    {
        return m_keyedIDs;
    }

    // Written directly by the panes. A new selection reloads the editor.
    void setSelection(const std::optional<QUuid>& selection);
    void setRevealKey(bool reveal);
    void setBaseURLText(const QString& text);

    void setDefault(const QUuid& id);
    void setOverride(ServiceChannel channel, const std::optional<QUuid>& id);
    void addInstance(const ProviderPreset& preset);
    void removeSelected();
    void commitBaseURL();
    void update(bool markCustomized, const std::function<void(ServiceInstance&)>& edit);
    void setKey(const QString& text);
    void fetchModels();
    void testConnection();

    // The user's sentence for an error.
    static QString describe(const LLMError& error);
    static QString describe(const ServiceStore::Error& error);
    // A run of the engine that failed or was cancelled (a trial shows both).
    static QString describe(const RewriteEngine::Failure& failure);

Q_SIGNALS:
    void settingsChanged();
    void selectionChanged();
    void apiKeyChanged();
    void revealKeyChanged();
    void baseURLTextChanged();
    void baseURLInvalidChanged();
    void statusChanged();
    void busyChanged();
    void fetchedModelsChanged();
    void keyedIDsChanged();
    // After any of the above.
    void changed();

private:
    struct CheckOutcome {
        std::optional<QString> text;
        std::optional<QStringList> models;
    };
    using CheckResult = std::expected<CheckOutcome, LLMError>;
    using Check = std::function<QCoro::Task<CheckResult>()>;

    void loadSelected();
    void refreshKeyFlags();
    void commit();
    void run(const QString& busyText, Check work);
    static QCoro::Task<> runCheck(QPointer<SettingsModel> self, quint64 epoch, Check work);

    void setSettings(ServiceSettings settings);
    void setApiKeyField(const QString& text);
    void setBaseURLInvalid(bool invalid);
    void setStatus(std::optional<StatusLine> status);
    void setBusy(bool busy);
    void setFetchedModels(const QStringList& models);
    void setKeyedIDs(const QSet<QUuid>& ids);

    ServiceStore m_store;
    CommitCallback m_onCommit;
    ServiceSettings m_settings;
    std::optional<QUuid> m_selection;
    QString m_apiKey;
    bool m_revealKey = false;
    QString m_baseURLText;
    bool m_baseURLInvalid = false;
    std::optional<StatusLine> m_status;
    bool m_isBusy = false;
    QStringList m_fetchedModels;
    QSet<QUuid> m_keyedIDs;
    // Raised whenever the editor is reloaded for a selection: a check started
    // for an earlier one must not write its result into the editor.
    quint64 m_editorEpoch = 0;
};

} // namespace qelt
