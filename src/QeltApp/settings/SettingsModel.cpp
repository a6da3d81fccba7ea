#include "QeltApp/settings/SettingsModel.h"

#include "QeltCore/Strings.h"
#include "QeltCore/Unicode.h"
#include "QeltLLM/ModelLister.h"
#include "QeltLLM/ProviderFactory.h"

#include <QUrl>

#include <algorithm>
#include <memory>

namespace qelt
{

SettingsModel::SettingsModel(ServiceStore store, ServiceKeys& keys, CommitCallback onCommit, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_keys(&keys)
    , m_onCommit(std::move(onCommit))
    , m_settings(m_store.load())
{
    connect(m_keys, &ServiceKeys::keysRead, this, &SettingsModel::refreshKeyFlags);
    connect(m_keys, &ServiceKeys::readingStarted, this, &SettingsModel::refreshKeyFlags);
    loadSelected();
    refreshKeyFlags();
}

SettingsModel::SettingsModel(ServiceStore store, CommitCallback onCommit, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_ownKeys(std::make_unique<ServiceKeys>(m_store))
    , m_keys(m_ownKeys.get())
    , m_onCommit(std::move(onCommit))
    , m_settings(m_store.load())
{
    connect(m_keys, &ServiceKeys::keysRead, this, &SettingsModel::refreshKeyFlags);
    connect(m_keys, &ServiceKeys::readingStarted, this, &SettingsModel::refreshKeyFlags);
    m_keys->reload(m_settings.instances);
    loadSelected();
    refreshKeyFlags();
}

SettingsModel::~SettingsModel() = default;

std::optional<ServiceInstance> SettingsModel::selectedInstance() const
{
    return m_settings.instance(m_selection);
}

// ---- fields -------------------------------------------------------------------

void SettingsModel::setSelection(const std::optional<QUuid>& selection)
{
    if (selection == m_selection) {
        return;
    }
    m_selection = selection;
    Q_EMIT selectionChanged();
    Q_EMIT changed();
    loadSelected();
}

void SettingsModel::setRevealKey(bool reveal)
{
    if (reveal == m_revealKey) {
        return;
    }
    m_revealKey = reveal;
    Q_EMIT revealKeyChanged();
    Q_EMIT changed();
}

void SettingsModel::setBaseURLText(const QString& text)
{
    if (text == m_baseURLText) {
        return;
    }
    m_baseURLText = text;
    Q_EMIT baseURLTextChanged();
    Q_EMIT changed();
}

void SettingsModel::setSettings(ServiceSettings settings)
{
    if (settings == m_settings) {
        return;
    }
    m_settings = std::move(settings);
    Q_EMIT settingsChanged();
    Q_EMIT changed();
}

void SettingsModel::setApiKeyField(const QString& text)
{
    if (text == m_apiKey) {
        return;
    }
    m_apiKey = text;
    Q_EMIT apiKeyChanged();
    Q_EMIT changed();
}

void SettingsModel::setBaseURLInvalid(bool invalid)
{
    if (invalid == m_baseURLInvalid) {
        return;
    }
    m_baseURLInvalid = invalid;
    Q_EMIT baseURLInvalidChanged();
    Q_EMIT changed();
}

void SettingsModel::setStatus(std::optional<StatusLine> status)
{
    if (status == m_status) {
        return;
    }
    m_status = std::move(status);
    Q_EMIT statusChanged();
    Q_EMIT changed();
}

void SettingsModel::setBusy(bool busy)
{
    if (busy == m_isBusy) {
        return;
    }
    m_isBusy = busy;
    Q_EMIT busyChanged();
    Q_EMIT changed();
}

void SettingsModel::setFetchedModels(const QStringList& models)
{
    if (models == m_fetchedModels) {
        return;
    }
    m_fetchedModels = models;
    Q_EMIT fetchedModelsChanged();
    Q_EMIT changed();
}

void SettingsModel::setKeyedIDs(const QSet<QUuid>& ids, const QSet<QUuid>& unknown)
{
    if (ids == m_keyedIDs && unknown == m_unknownKeyIDs) {
        return;
    }
    m_keyedIDs = ids;
    m_unknownKeyIDs = unknown;
    Q_EMIT keyedIDsChanged();
    Q_EMIT changed();
}

void SettingsModel::setReadingKey(bool reading)
{
    if (reading == m_readingKey) {
        return;
    }
    m_readingKey = reading;
    Q_EMIT readingKeyChanged();
    Q_EMIT changed();
}

// ---- internal steps -------------------------------------------------------------

void SettingsModel::loadSelected()
{
    ++m_editorEpoch;
    setFetchedModels({});
    setStatus(std::nullopt);
    setRevealKey(false);
    const quint64 keyEpoch = ++m_keyEpoch;
    const auto instance = selectedInstance();
    if (!instance) {
        setReadingKey(false);
        setApiKeyField(QString());
        setBaseURLText(QString());
        return;
    }
    setBaseURLText(instance->baseURL.toString(QUrl::FullyEncoded));
    setBaseURLInvalid(false);
    // The field stays empty, and says it is being read, until the keyring
    // answers; a keyring that answers at once fills it before this returns.
    const auto answered = std::make_shared<bool>(false);
    QPointer<SettingsModel> self(this);
    m_keys->readKey(instance->id, this, [self, keyEpoch, answered](const ServiceKeys::KeyAnswer& answer) {
        *answered = true;
        if (!self || keyEpoch != self->m_keyEpoch) {
            return;
        }
        self->setReadingKey(false);
        self->setApiKeyField(answer.key.value_or(QString()));
    });
    if (!*answered) {
        setApiKeyField(QString());
        setReadingKey(true);
    }
}

void SettingsModel::refreshKeyFlags()
{
    QSet<QUuid> ids;
    QSet<QUuid> unknown;
    for (const ServiceInstance& instance : m_settings.instances) {
        if (m_keys->hasKey(instance.id)) {
            ids.insert(instance.id);
        } else if (m_keys->isReading() && !m_keys->knowsKey(instance.id)) {
            unknown.insert(instance.id);
        }
    }
    setKeyedIDs(ids, unknown);
}

void SettingsModel::commit()
{
    // An encoding failure cannot be shown anywhere useful; the running system
    // still follows the working copy.
    (void)m_store.save(m_settings);
    if (m_onCommit) {
        m_onCommit(m_settings);
    }
}

// ---- operations -------------------------------------------------------------------

void SettingsModel::setDefault(const QUuid& id)
{
    // A service that cannot serve every channel (the on-device translator only
    // translates) must never become the default: rewrites would fall to it.
    if (const auto instance = m_settings.instance(id); instance && !canBeDefault(instance->kind)) {
        return;
    }
    ServiceSettings next = m_settings;
    next.routing.defaultID = id;
    setSettings(std::move(next));
    commit();
}

void SettingsModel::setOverride(ServiceChannel channel, const std::optional<QUuid>& id)
{
    ServiceSettings next = m_settings;
    if (id) {
        next.routing.overrides[channel] = *id;
    } else {
        next.routing.overrides.erase(channel);
    }
    setSettings(std::move(next));
    commit();
}

void SettingsModel::addInstance(const ProviderPreset& preset)
{
    if (preset.config.kind == ProviderKind::appleTranslation) {
        for (const ServiceInstance& existing : m_settings.instances) {
            if (existing.kind == ProviderKind::appleTranslation) {
                setSelection(existing.id);
                return;
            }
        }
    }
    ServiceSettings next = m_settings;
    ServiceInstance instance(preset, QUuid::createUuid(), next.uniqueName(preset.config.displayName));
    next.instances.append(instance);
    if (!next.routing.defaultID && canBeDefault(instance.kind)) {
        next.routing.defaultID = instance.id;
    }
    setSettings(std::move(next));
    commit();
    setSelection(instance.id);
}

void SettingsModel::removeSelected()
{
    if (!m_selection || m_removing) {
        return;
    }
    // A removal is all or nothing: the service and its key go together, or both
    // stay. The key goes first (away from this thread); a failed key removal
    // leaves the document untouched, and a failed save puts the key back.
    const QUuid id = *m_selection;
    const std::optional<QString> key = m_keys->key(id);
    m_removing = true;
    QPointer<SettingsModel> self(this);
    m_keys->writeKey(id, std::nullopt, this, [self, id, key](const ServiceKeys::WriteResult& removed) {
        if (self) {
            self->removalDone(id, key, removed);
        }
    });
}

void SettingsModel::removalDone(
    const QUuid& id, const std::optional<QString>& key, const ServiceKeys::WriteResult& removed)
{
    m_removing = false;
    if (!removed) {
        setStatus(StatusLine { TrApp::tr("删除失败：") + describe(removed.error()), true });
        return;
    }
    ServiceSettings next = m_settings;
    next.remove(id);
    if (auto saved = m_store.save(next); !saved) {
        if (key) {
            m_keys->writeKey(id, key, this, [](const ServiceKeys::WriteResult&) {});
        }
        setStatus(StatusLine { TrApp::tr("删除失败：") + describe(saved.error()), true });
        return;
    }
    setSettings(std::move(next));
    if (m_onCommit) {
        m_onCommit(m_settings);
    }
    refreshKeyFlags();
    const auto fallback = m_settings.defaultInstance();
    setSelection(fallback ? std::optional(fallback->id) : std::nullopt);
    loadSelected();
}

void SettingsModel::commitBaseURL()
{
    const QString text = unicode::trimmed(m_baseURLText);
    const QUrl url(text, QUrl::StrictMode);
    if (!text.isEmpty() && url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty()) {
        setBaseURLInvalid(false);
        const auto instance = selectedInstance();
        if (instance && instance->baseURL == url) {
            return;
        }
        update(true, [&](ServiceInstance& edited) { edited.baseURL = url; });
        return;
    }
    setBaseURLInvalid(!text.isEmpty());
}

void SettingsModel::update(bool markCustomized, const std::function<void(ServiceInstance&)>& edit)
{
    if (!m_selection) {
        return;
    }
    ServiceSettings next = m_settings;
    for (ServiceInstance& instance : next.instances) {
        if (instance.id != *m_selection) {
            continue;
        }
        edit(instance);
        if (markCustomized) {
            instance.isCustomized = true;
        }
        // A kind that cannot be the default (the on-device translator) hands
        // the default on, as a removal would.
        if (next.routing.defaultID == instance.id && !canBeDefault(instance.kind)) {
            next.routing.defaultID.reset();
            for (const ServiceInstance& other : next.instances) {
                if (canBeDefault(other.kind)) {
                    next.routing.defaultID = other.id;
                    break;
                }
            }
        }
        setSettings(std::move(next));
        setStatus(std::nullopt);
        commit();
        return;
    }
}

void SettingsModel::setKey(const QString& text)
{
    // What the user typed wins over a read still under way.
    ++m_keyEpoch;
    setReadingKey(false);
    setApiKeyField(text);
    if (!m_selection) {
        return;
    }
    const QUuid id = *m_selection;
    const auto queued = std::find_if(m_keysToWrite.begin(), m_keysToWrite.end(),
        [&](const std::pair<QUuid, QString>& entry) { return entry.first == id; });
    if (queued != m_keysToWrite.end()) {
        queued->second = text;
    } else {
        m_keysToWrite.append({ id, text });
    }
    if (!m_writingKey) {
        writeNextKey();
    }
}

void SettingsModel::writeNextKey()
{
    if (m_keysToWrite.isEmpty()) {
        m_writingKey = false;
        return;
    }
    m_writingKey = true;
    const auto [id, text] = m_keysToWrite.takeFirst();
    const quint64 keyEpoch = m_keyEpoch;
    QPointer<SettingsModel> self(this);
    m_keys->writeKey(id, text, this, [self, id, keyEpoch](const ServiceKeys::WriteResult& result) {
        if (self) {
            self->keyWritten(id, keyEpoch, result);
        }
    });
}

void SettingsModel::handOverTypedKeys()
{
    while (!m_keysToWrite.isEmpty()) {
        const auto [id, text] = m_keysToWrite.takeFirst();
        m_keys->writeKey(id, text, this, [](const ServiceKeys::WriteResult&) {});
    }
}

void SettingsModel::keyWritten(const QUuid& id, quint64 keyEpoch, const ServiceKeys::WriteResult& result)
{
    // A key typed since is written next: its outcome is the one to show.
    const bool latest = m_keysToWrite.isEmpty() && keyEpoch == m_keyEpoch && m_selection == id;
    if (!result) {
        // The field keeps what was typed, so the user can try again.
        if (latest) {
            setStatus(StatusLine { TrApp::tr("密钥环写入失败：") + describe(result.error()), true });
        }
    } else {
        if (latest) {
            setStatus(std::nullopt);
        }
        refreshKeyFlags();
        if (m_onCommit) {
            m_onCommit(m_settings);
        }
    }
    writeNextKey();
}

void SettingsModel::fetchModels()
{
    const auto instance = selectedInstance();
    if (!instance) {
        return;
    }
    // The key is taken as it would be stored, and when the user asks: typing
    // on while the request runs must not change what it sends.
    const QString key = unicode::trimmed(m_apiKey);
    if (key.isEmpty()) {
        setStatus(StatusLine { TrApp::tr("拉取模型需要先填 API Key —— /models 和聊天端点是同一套鉴权"), true });
        return;
    }
    const ProviderConfig config = instance->config();
    run(TrApp::tr("正在拉取模型…"), [config, key]() -> QCoro::Task<CheckResult> {
        auto names = co_await ModelLister::list(config, key);
        if (!names) {
            co_return std::unexpected(names.error());
        }
        co_return CheckOutcome { TrApp::tr("✅ 取到 %n 个模型", nullptr, int(names->size())), *names };
    });
}

void SettingsModel::testConnection()
{
    const auto instance = selectedInstance();
    if (!instance) {
        return;
    }
    const bool local = instance->kind == ProviderKind::appleTranslation;
    const QString key = unicode::trimmed(m_apiKey);
    if (!local && key.isEmpty()) {
        setStatus(StatusLine { TrApp::tr("先填 API Key"), true });
        return;
    }
    const QString busy = local ? TrApp::tr("正在翻译测试文本…") : TrApp::tr("正在连接…");
    const QString success
        = local ? TrApp::tr("✅ 系统翻译可用（语言包已就绪）") : TrApp::tr("✅ 连接正常 · ") + instance->model;
    const ProviderConfig config = instance->config();
    run(busy, [config, key, success]() -> QCoro::Task<CheckResult> {
        const auto provider = ProviderFactory::make(config, key);
        auto tested = co_await provider->testConnection();
        if (!tested) {
            co_return std::unexpected(tested.error());
        }
        co_return CheckOutcome { success, std::nullopt };
    });
}

void SettingsModel::run(const QString& busyText, Check work)
{
    setBusy(true);
    setStatus(StatusLine { busyText, false });
    runCheck(QPointer<SettingsModel>(this), m_editorEpoch, std::move(work));
}

QCoro::Task<> SettingsModel::runCheck(QPointer<SettingsModel> self, quint64 epoch, Check work)
{
    CheckResult result = co_await work();
    if (!self) {
        co_return;
    }
    // The editor now shows another service (or was reloaded): the answer
    // belongs to the one the user asked about and is dropped.
    if (epoch == self->m_editorEpoch) {
        if (result) {
            if (result->models) {
                self->setFetchedModels(*result->models);
            }
            self->setStatus(result->text ? std::optional(StatusLine { *result->text, false }) : std::nullopt);
        } else {
            self->setStatus(StatusLine { QStringLiteral("❌ ") + describe(result.error()), true });
        }
    }
    self->setBusy(false);
}

QString SettingsModel::describe(const LLMError& error)
{
    return error.userMessage();
}

QString SettingsModel::describe(const ServiceStore::Error& error)
{
    return error.description();
}

QString SettingsModel::describe(const RewriteEngine::Failure& failure)
{
    if (const auto* error = std::get_if<RewriteEngine::EngineError>(&failure)) {
        return error->description();
    }
    return TrApp::tr("已取消");
}

} // namespace qelt
