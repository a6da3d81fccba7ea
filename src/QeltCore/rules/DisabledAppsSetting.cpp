#include "QeltCore/rules/DisabledAppsSetting.h"

#include "QeltCore/Json.h"
#include "QeltCore/Log.h"

#include <QCryptographicHash>

#include <mutex>

namespace qelt::DisabledAppsSetting
{

namespace
{

// contains() runs on every selection: a damaged value is reported once, not
// once per selection.
void reportOnce(const QByteArray& stored, const QString& line)
{
    static std::mutex mutex;
    static QByteArray lastReported;
    const QByteArray digest = QCryptographicHash::hash(stored, QCryptographicHash::Sha256);
    std::lock_guard guard(mutex);
    if (digest == lastReported) {
        return;
    }
    lastReported = digest;
    log::write(line);
}

} // namespace

std::vector<DisabledApp> load(const UserDefaults& defaults)
{
    const std::optional<QByteArray> stored = defaults.data(key);
    if (!stored) {
        return {};
    }
    const auto document = json::parse(*stored);
    if (!document || !document->is_array()) {
        reportOnce(*stored, QStringLiteral("禁用应用列表无法读取（%1），本次按空列表处理，存储的值保持不变").arg(key));
        return {};
    }
    std::vector<DisabledApp> apps;
    apps.reserve(document->size());
    qsizetype skipped = 0;
    for (const auto& element : *document) {
        if (!element.is_object()) {
            ++skipped;
            continue;
        }
        auto bundleId = element.find("bundleId");
        auto name = element.find("name");
        if (bundleId == element.end() || name == element.end() || !bundleId->is_string() || !name->is_string()) {
            ++skipped;
            continue;
        }
        apps.push_back(DisabledApp { json::qstr(bundleId->get<std::string>()), json::qstr(name->get<std::string>()) });
    }
    if (skipped > 0) {
        reportOnce(*stored,
            QStringLiteral("禁用应用列表（%1）中有 %2 项无法读取，本次跳过，存储的值保持不变").arg(key).arg(skipped));
    }
    return apps;
}

void save(const std::vector<DisabledApp>& apps, UserDefaults& defaults)
{
    std::vector<DisabledApp> reduced;
    reduced.reserve(apps.size());
    for (const DisabledApp& app : apps) {
        auto existing = std::find_if(
            reduced.begin(), reduced.end(), [&app](const DisabledApp& kept) { return kept.bundleId == app.bundleId; });
        if (existing != reduced.end()) {
            *existing = app;
        } else {
            reduced.push_back(app);
        }
    }
    json::OrderedJson array = json::OrderedJson::array();
    for (const DisabledApp& app : reduced) {
        json::OrderedJson object = json::OrderedJson::object();
        object["bundleId"] = json::str(app.bundleId);
        object["name"] = json::str(app.name);
        array.push_back(std::move(object));
    }
    defaults.setData(key, json::dump(array));
}

bool contains(const QString& bundleId, const UserDefaults& defaults)
{
    const std::vector<DisabledApp> apps = load(defaults);
    return std::any_of(
        apps.begin(), apps.end(), [&bundleId](const DisabledApp& app) { return app.bundleId == bundleId; });
}

} // namespace qelt::DisabledAppsSetting
