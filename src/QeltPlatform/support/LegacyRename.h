#pragma once

// Moves what the product left under its former name, Yusk, over to Qelt, once:
// the data folder ("Yusk" beside "Qelt" in the user's data folder), the
// settings keys ("yusk." → "qelt." from the former settings document, which has
// the same format as ours) and the API keys in the keyring (copied, read back,
// and only then deleted under the former service).
//
// The folder and settings steps run once, whatever their outcome; the keyring
// step runs at every launch until it finishes without a failure.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace qelt
{

class SecretStoring;
class UserDefaults;

namespace LegacyRename
{

struct Report {
    bool directoryMoved = false;
    int filesRenamed = 0;
    int defaultsCopied = 0;
    int keychainCopied = 0;
    int keychainOldRemoved = 0;
    QStringList keychainUnverified;
    QStringList notes;

    bool isNoop() const;
    QString summary() const;
};

// Where the former product's data is; the defaults name the real locations.
struct Environment {
    // The folder that holds "Yusk" and "Qelt"; absent: the user's data folder
    // (~/.local/share), or a note when there is none.
    std::optional<QString> supportDirectory;
    // The former settings document; empty: ~/.config/Yusk/defaults.json.
    QString legacyDefaultsFile;
    // The keyring under a service name; absent: the desktop keyring.
    std::function<std::unique_ptr<SecretStoring>(const QString& service)> keychain;
    // The former product's keyring service.
    QString formerService = QStringLiteral("yusk");
    // Ours; absent means the application has no identifier (the keyring step
    // then counts as done).
    std::optional<QString> currentService;
    // UTC now, for the name of the folder moved aside.
    std::function<QDateTime()> now;
};

// Flags in the user defaults.
inline const QString folderFlag = QStringLiteral("qelt.migration.fromYusk");
inline const QString keychainFlag = QStringLiteral("qelt.migration.fromYusk.keychain");

// A report when something was migrated or a note arose, else nothing.
std::optional<Report> runIfNeeded(UserDefaults& defaults, const Environment& environment);

// The same in two parts, for a caller that keeps the keyring off its thread:
// the folder and settings step (when it has not run yet), then, while
// keychainPending(), the keyring step, which may take the keyring's time.
void migrateFilesIfNeeded(Report& report, UserDefaults& defaults, const Environment& environment);
bool keychainPending(const UserDefaults& defaults);
void migrateKeychainIfNeeded(Report& report, UserDefaults& defaults, const Environment& environment);
// The report when something was migrated or a note arose, else nothing.
std::optional<Report> worthTelling(const Report& report);

} // namespace LegacyRename

} // namespace qelt
