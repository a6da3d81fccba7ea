#include "QeltPlatform/support/LegacyRename.h"

#include "QeltCore/Json.h"
#include "QeltCore/UserDefaults.h"
#include "QeltLLM/KeychainStore.h"
#include "QeltPlatform/support/FileTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

namespace qelt::LegacyRename
{

namespace
{

const QString formerFolder = QStringLiteral("Yusk");
const QString currentFolder = QStringLiteral("Qelt");
const QString formerPrefix = QStringLiteral("yusk.");
const QString currentPrefix = QStringLiteral("qelt.");

std::optional<QString> defaultSupportDirectory()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}

QString defaultLegacyDefaultsFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("Yusk/defaults.json"));
}

void migrateDirectory(Report& report, const QString& support, const QDateTime& nowUtc)
{
    const QDir base(support);
    const QString former = base.filePath(formerFolder);
    const QString current = base.filePath(currentFolder);
    if (!QFileInfo::exists(former)) {
        return;
    }
    if (QFileInfo::exists(current) || QFileInfo(current).isSymLink()) {
        report.notes << QStringLiteral("Qelt/ 已存在，未覆盖；旧数据仍在 Yusk/");
        return;
    }
    // Copy beside the target and rename at the end, so that a copy that fails
    // half-way never leaves a half-filled "Qelt" for the next launch to use.
    const QString staging
        = base.filePath(QStringLiteral(".Qelt.migrating-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    std::optional<QString> error = FileTree::copy(former, staging);
    if (!error && !QDir().rename(staging, current)) {
        error = QStringLiteral("无法改名为 Qelt/");
    }
    if (error) {
        QDir(staging).removeRecursively();
        report.notes << QStringLiteral("拷贝 Yusk/ 失败：") + *error;
        return;
    }
    const QDir copied(current);
    for (const QString& name :
        copied.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name)) {
        if (!name.startsWith(formerPrefix)) {
            continue;
        }
        const QString renamed = currentPrefix + name.mid(formerPrefix.size());
        if (!QFileInfo::exists(copied.filePath(renamed))
            && QDir().rename(copied.filePath(name), copied.filePath(renamed))) {
            ++report.filesRenamed;
        } else {
            report.notes << QStringLiteral("改名 ") + name + QStringLiteral(" 失败：")
                    + (QFileInfo::exists(copied.filePath(renamed)) ? QStringLiteral("同名文件已存在")
                                                                   : QStringLiteral("无法改名"));
        }
    }
    report.directoryMoved = true;
    const QString aside = formerFolder + QStringLiteral(".migrated-") + nowUtc.toString(QStringLiteral("yyyyMMdd"));
    if (QDir().rename(former, base.filePath(aside))) {
        report.notes << QStringLiteral("旧数据保留在 ") + aside + QStringLiteral("/，确认无误后可自行删除");
    }
}

// The former settings in document order; missing or unreadable gives none.
json::OrderedJson legacyDefaults(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return json::OrderedJson::object();
    }
    std::optional<json::OrderedJson> document = json::parse(file.readAll());
    if (!document || !document->is_object()) {
        return json::OrderedJson::object();
    }
    return *document;
}

void migrateDefaults(Report& report, const json::OrderedJson& legacy, UserDefaults& defaults)
{
    for (auto it = legacy.begin(); it != legacy.end(); ++it) {
        const QString key = json::qstr(it.key());
        if (!key.startsWith(formerPrefix)) {
            continue;
        }
        const QString newKey = currentPrefix + key.mid(formerPrefix.size());
        if (defaults.contains(newKey)) {
            continue;
        }
        defaults.setRawValue(newKey, nlohmann::json(it.value()));
        if (defaults.rawValue(newKey)) {
            ++report.defaultsCopied;
        } else {
            report.notes << QStringLiteral("配置项 ") + key + QStringLiteral(" 写入后读不回");
        }
    }
}

bool migrateKeychain(Report& report, const Environment& environment)
{
    if (!environment.currentService || *environment.currentService == environment.formerService) {
        return true;
    }
    auto makeStore = environment.keychain ? environment.keychain : [](const QString& service) {
        return std::unique_ptr<SecretStoring>(std::make_unique<KeychainStore>(service));
    };
    const std::unique_ptr<SecretStoring> former = makeStore(environment.formerService);
    const std::unique_ptr<SecretStoring> current = makeStore(*environment.currentService);
    const auto accounts = former->accounts();
    if (!accounts) {
        if (accounts.error().status == KeychainStore::itemNotFound) {
            return true;
        }
        report.notes << QStringLiteral("读旧 Keychain 失败：OSStatus ") + QString::number(accounts.error().status);
        return false;
    }
    bool finished = true;
    for (const QString& account : *accounts) {
        const std::optional<QString> data = former->value(account);
        if (!data) {
            report.notes << QStringLiteral("key「") + account + QStringLiteral("」读不出内容，旧条目已保留");
            report.keychainUnverified << account;
            finished = false;
            continue;
        }
        if (auto written = current->set(*data, account); !written) {
            report.notes << QStringLiteral("写 key「") + account + QStringLiteral("」失败：OSStatus ")
                    + QString::number(written.error().status);
            report.keychainUnverified << account;
            finished = false;
            continue;
        }
        const std::optional<QString> readBack = current->value(account);
        if (readBack && *readBack == *data) {
            ++report.keychainCopied;
            if (former->remove(account)) {
                ++report.keychainOldRemoved;
            } else {
                finished = false;
            }
        } else {
            report.notes << QStringLiteral("key「") + account + QStringLiteral("」读回不一致，旧条目已保留");
            report.keychainUnverified << account;
            finished = false;
        }
    }
    return finished;
}

} // namespace

bool Report::isNoop() const
{
    return !directoryMoved && defaultsCopied == 0 && keychainCopied == 0;
}

QString Report::summary() const
{
    QStringList parts;
    if (directoryMoved) {
        parts << QStringLiteral("数据目录已搬（%1 个文件改名）").arg(filesRenamed);
    } else if (isNoop()) {
        return QStringLiteral("无旧数据可迁");
    }
    if (defaultsCopied > 0) {
        parts << QStringLiteral("配置 %1 项").arg(defaultsCopied);
    }
    if (keychainCopied > 0) {
        parts << QStringLiteral("API key %1 条（旧条目删 %2）").arg(keychainCopied).arg(keychainOldRemoved);
    }
    if (!keychainUnverified.isEmpty()) {
        parts
            << QStringLiteral("⚠️ %1 条 key 未通过验证，旧条目已保留").arg(keychainUnverified.size());
    }
    return parts.join(QStringLiteral("，"));
}

void migrateFilesIfNeeded(Report& report, UserDefaults& defaults, const Environment& environment)
{
    if (defaults.boolValue(folderFlag).value_or(false)) {
        return;
    }
    const std::optional<QString> support
        = environment.supportDirectory ? environment.supportDirectory : defaultSupportDirectory();
    if (!support) {
        report.notes << QStringLiteral("找不到 Application Support 目录，跳过数据迁移");
    } else {
        migrateDirectory(
            report, *support, environment.now ? environment.now().toUTC() : QDateTime::currentDateTimeUtc());
    }
    migrateDefaults(report,
        legacyDefaults(
            environment.legacyDefaultsFile.isEmpty() ? defaultLegacyDefaultsFile() : environment.legacyDefaultsFile),
        defaults);
    defaults.setBool(folderFlag, true);
}

bool keychainPending(const UserDefaults& defaults)
{
    return !defaults.boolValue(keychainFlag).value_or(false);
}

void migrateKeychainIfNeeded(Report& report, UserDefaults& defaults, const Environment& environment)
{
    if (keychainPending(defaults) && migrateKeychain(report, environment)) {
        defaults.setBool(keychainFlag, true);
    }
}

std::optional<Report> worthTelling(const Report& report)
{
    if (!report.isNoop() || !report.notes.isEmpty()) {
        return report;
    }
    return std::nullopt;
}

std::optional<Report> runIfNeeded(UserDefaults& defaults, const Environment& environment)
{
    Report report;
    migrateFilesIfNeeded(report, defaults, environment);
    migrateKeychainIfNeeded(report, defaults, environment);
    return worthTelling(report);
}

} // namespace qelt::LegacyRename
