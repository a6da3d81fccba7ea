#pragma once

// The one model behind the services and routing panes: the working copy of the
// services document, which service the editor shows with the editor's field
// values, and one status line under the editor. Every change is saved at once
// through the service store and handed to the running system through the
// commit callback, so the window has no separate "apply" step. The two network
// checks (model list, connection test) report into the status line.
//
// The keyring is never waited on: the editor's key is read when a service is
// selected and fills the field when the answer comes (an answer for a service
// no longer selected is dropped); whether each service has a key comes from
// the keys the running system keeps in memory; a key typed in is written
// away from this thread and reported once it reads back as written.
//
// Every field notifies its own signal, and changed() after any of them, only
// when its value really changed. Lives on the main thread.

#include "QeltApp/ServiceKeys.h"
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
#include <memory>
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

    // `keys` (the running system's) must outlive the model; without them the
    // model keeps its own.
    SettingsModel(ServiceStore store, ServiceKeys& keys, CommitCallback onCommit, QObject* parent = nullptr);
    SettingsModel(ServiceStore store, CommitCallback onCommit, QObject* parent = nullptr);
    ~SettingsModel() override;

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
    // Services whose key the keyring has not told about yet (a reading is
    // under way): neither with nor without a key.
    const QSet<QUuid>& unknownKeyIDs() const
    {
        return m_unknownKeyIDs;
    }
    // The editor's key is being read; the field is empty meanwhile.
    bool isReadingKey() const
    {
        return m_readingKey;
    }
    // Typed keys not yet written and checked.
    bool isWritingKey() const
    {
        return m_writingKey;
    }
    const ServiceKeys& keys() const
    {
        return *m_keys;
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
    // The application ends: the keys typed and not yet handed to the keyring
    // go to the keys' worker now, in the order typed, without waiting for
    // each answer (none would be taken any more). The worker carries out
    // every write before it goes, so no key is left cut short.
    void handOverTypedKeys();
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
    void readingKeyChanged();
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
    void writeNextKey();
    void keyWritten(const QUuid& id, quint64 keyEpoch, const ServiceKeys::WriteResult& result);
    void removalDone(const QUuid& id, const std::optional<QString>& key, const ServiceKeys::WriteResult& removed);
    void commit();
    void run(const QString& busyText, Check work);
    static QCoro::Task<> runCheck(QPointer<SettingsModel> self, quint64 epoch, Check work);

    void setSettings(ServiceSettings settings);
    void setApiKeyField(const QString& text);
    void setBaseURLInvalid(bool invalid);
    void setStatus(std::optional<StatusLine> status);
    void setBusy(bool busy);
    void setFetchedModels(const QStringList& models);
    void setKeyedIDs(const QSet<QUuid>& ids, const QSet<QUuid>& unknown);
    void setReadingKey(bool reading);

    ServiceStore m_store;
    std::unique_ptr<ServiceKeys> m_ownKeys;
    ServiceKeys* m_keys;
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
    QSet<QUuid> m_unknownKeyIDs;
    bool m_readingKey = false;
    // Keys typed while an earlier one is written: only the last per service
    // is written next.
    QList<std::pair<QUuid, QString>> m_keysToWrite;
    bool m_writingKey = false;
    bool m_removing = false;
    // Raised whenever the key field is reloaded or typed in: a read started
    // before must not overwrite it.
    quint64 m_keyEpoch = 0;
    // Raised whenever the editor is reloaded for a selection: a check started
    // for an earlier one must not write its result into the editor.
    quint64 m_editorEpoch = 0;
};

} // namespace qelt
