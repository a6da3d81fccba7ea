#include "QeltPlatform/support/LegacyRename.h"

#include "QeltCore/UserDefaults.h"
#include "QeltLLM/KeychainStore.h"
#include "QeltLLM/support/InMemorySecretStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUuid>

#include <map>

using namespace qelt;

namespace
{

struct Fixture {
    QTemporaryDir dir;
    std::map<QString, test::InMemorySecretStore> keyring;
    UserDefaults defaults;

    QString support() const
    {
        return dir.filePath(QStringLiteral("share"));
    }
    QString legacyDefaults() const
    {
        return dir.filePath(QStringLiteral("config/Yusk/defaults.json"));
    }
    void writeFile(const QString& path, const QByteArray& bytes = "x") const
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    LegacyRename::Environment environment(std::optional<QString> current = QStringLiteral("qelt"))
    {
        LegacyRename::Environment env;
        env.supportDirectory = support();
        env.legacyDefaultsFile = legacyDefaults();
        env.keychain = [this](const QString& service) {
            return std::unique_ptr<SecretStoring>(std::make_unique<test::ForwardingSecretStore>(keyring[service]));
        };
        env.formerService = QStringLiteral("yusk");
        env.currentService = std::move(current);
        env.now = [] { return QDateTime(QDate(2026, 3, 9), QTime(23, 30), QTimeZone::utc()); };
        return env;
    }
};

} // namespace

TEST(LegacyRenameTest, NothingToMigrateSetsBothFlagsAndReportsNothing)
{
    Fixture f;
    EXPECT_FALSE(LegacyRename::runIfNeeded(f.defaults, f.environment()).has_value());
    EXPECT_EQ(f.defaults.boolValue(LegacyRename::folderFlag), true);
    EXPECT_EQ(f.defaults.boolValue(LegacyRename::keychainFlag), true);
    // Both flags set: nothing runs again, even with data appearing later.
    f.writeFile(QDir(f.support()).filePath(QStringLiteral("Yusk/yusk.db")));
    EXPECT_FALSE(LegacyRename::runIfNeeded(f.defaults, f.environment()).has_value());
    EXPECT_FALSE(QFileInfo::exists(QDir(f.support()).filePath(QStringLiteral("Qelt"))));
}

TEST(LegacyRenameTest, FullMigration)
{
    Fixture f;
    const QDir share(f.support());
    f.writeFile(share.filePath(QStringLiteral("Yusk/yusk.db")), "database");
    f.writeFile(share.filePath(QStringLiteral("Yusk/yusk.db-wal")));
    f.writeFile(share.filePath(QStringLiteral("Yusk/yusk.rules")));
    f.writeFile(share.filePath(QStringLiteral("Yusk/history-images/yusk.keep")));
    f.writeFile(share.filePath(QStringLiteral("Yusk/notes.txt")));
    f.writeFile(
        f.legacyDefaults(), R"({"yusk.hotkeys":{"a":1},"other.key":3,"yusk.overlay.style":"x","yusk.present":1})");
    f.defaults.setInteger(QStringLiteral("qelt.present"), 7);
    f.keyring[QStringLiteral("yusk")].items[QStringLiteral("ACCOUNT-1")] = QStringLiteral("sk-secret");

    const auto report = LegacyRename::runIfNeeded(f.defaults, f.environment());
    ASSERT_TRUE(report.has_value());
    EXPECT_TRUE(report->directoryMoved);
    EXPECT_EQ(report->filesRenamed, 3);
    EXPECT_EQ(report->defaultsCopied, 2);
    EXPECT_EQ(report->keychainCopied, 1);
    EXPECT_EQ(report->keychainOldRemoved, 1);
    EXPECT_EQ(report->summary(), QStringLiteral("数据目录已搬（3 个文件改名），配置 2 项，API key 1 条（旧条目删 1）"));
    EXPECT_EQ(
        report->notes, QStringList { QStringLiteral("旧数据保留在 Yusk.migrated-20260309/，确认无误后可自行删除") });

    QFile db(share.filePath(QStringLiteral("Qelt/qelt.db")));
    ASSERT_TRUE(db.open(QIODevice::ReadOnly));
    EXPECT_EQ(db.readAll(), QByteArray("database"));
    EXPECT_TRUE(QFileInfo::exists(share.filePath(QStringLiteral("Qelt/qelt.db-wal"))));
    EXPECT_TRUE(QFileInfo::exists(share.filePath(QStringLiteral("Qelt/notes.txt"))));
    // Only the top level is renamed.
    EXPECT_TRUE(QFileInfo::exists(share.filePath(QStringLiteral("Qelt/history-images/yusk.keep"))));
    EXPECT_FALSE(QFileInfo::exists(share.filePath(QStringLiteral("Yusk"))));
    EXPECT_TRUE(QFileInfo::exists(share.filePath(QStringLiteral("Yusk.migrated-20260309/yusk.db"))));
    // No staging folder is left behind.
    EXPECT_EQ(share.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);

    EXPECT_EQ(f.defaults.rawValue(QStringLiteral("qelt.hotkeys")), nlohmann::json::parse(R"({"a":1})"));
    EXPECT_EQ(f.defaults.string(QStringLiteral("qelt.overlay.style")), QStringLiteral("x"));
    EXPECT_EQ(f.defaults.integer(QStringLiteral("qelt.present")), 7);
    EXPECT_FALSE(f.defaults.contains(QStringLiteral("qelt.key")));

    EXPECT_EQ(f.keyring[QStringLiteral("qelt")].items[QStringLiteral("ACCOUNT-1")], QStringLiteral("sk-secret"));
    EXPECT_TRUE(f.keyring[QStringLiteral("yusk")].items.empty());
    EXPECT_EQ(f.defaults.boolValue(LegacyRename::keychainFlag), true);
}

TEST(LegacyRenameTest, ExistingCurrentFolderIsNeverOverwritten)
{
    Fixture f;
    const QDir share(f.support());
    f.writeFile(share.filePath(QStringLiteral("Yusk/yusk.db")), "old");
    f.writeFile(share.filePath(QStringLiteral("Qelt/qelt.db")), "new");
    f.writeFile(f.legacyDefaults(), R"({"yusk.a":true})");
    const auto report = LegacyRename::runIfNeeded(f.defaults, f.environment());
    ASSERT_TRUE(report.has_value());
    EXPECT_FALSE(report->directoryMoved);
    EXPECT_EQ(report->notes, QStringList { QStringLiteral("Qelt/ 已存在，未覆盖；旧数据仍在 Yusk/") });
    EXPECT_EQ(report->summary(), QStringLiteral("配置 1 项"));
    EXPECT_TRUE(QFileInfo::exists(share.filePath(QStringLiteral("Yusk/yusk.db"))));
    QFile db(share.filePath(QStringLiteral("Qelt/qelt.db")));
    ASSERT_TRUE(db.open(QIODevice::ReadOnly));
    EXPECT_EQ(db.readAll(), QByteArray("new"));
}

TEST(LegacyRenameTest, KeychainOutcomes)
{
    struct Case {
        const char* name;
        std::optional<QString> current;
        std::function<void(Fixture&)> arrange;
        bool flagSet;
        QStringList notes;
        QString summary;
        bool formerKept;
    };
    const Case cases[] = {
        { "copy reads back different bytes", QStringLiteral("qelt"),
            [](Fixture& f) {
                f.keyring[QStringLiteral("qelt")].readThrough = [](const QString&, const std::optional<QString>&) {
                    return std::optional<QString>(QStringLiteral("garbled"));
                };
            },
            false, { QStringLiteral("key「A」读回不一致，旧条目已保留") }, QStringLiteral("无旧数据可迁"), true },
        { "write refused", QStringLiteral("qelt"),
            [](Fixture& f) { f.keyring[QStringLiteral("qelt")].refuseSet = KeychainStore::interactionNotAllowed; },
            false, { QStringLiteral("写 key「A」失败：OSStatus -25308") }, QStringLiteral("无旧数据可迁"), true },
        { "listing refused", QStringLiteral("qelt"),
            [](Fixture& f) { f.keyring[QStringLiteral("yusk")].refuseAccounts = KeychainStore::notAvailable; }, false,
            { QStringLiteral("读旧 Keychain 失败：OSStatus -25291") }, QStringLiteral("无旧数据可迁"), true },
        { "former item unreadable", QStringLiteral("qelt"),
            [](Fixture& f) {
                f.keyring[QStringLiteral("yusk")].readThrough
                    = [](const QString&, const std::optional<QString>&) { return std::optional<QString>(); };
            },
            false, { QStringLiteral("key「A」读不出内容，旧条目已保留") }, QStringLiteral("无旧数据可迁"), true },
        { "no identifier of ours", std::nullopt, [](Fixture&) {}, true, {}, {}, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.keyring[QStringLiteral("yusk")].items[QStringLiteral("A")] = QStringLiteral("sk-1");
        c.arrange(f);
        const auto report = LegacyRename::runIfNeeded(f.defaults, f.environment(c.current));
        EXPECT_EQ(f.defaults.boolValue(LegacyRename::keychainFlag).value_or(false), c.flagSet);
        EXPECT_EQ(f.keyring[QStringLiteral("yusk")].items.count(QStringLiteral("A")) == 1, c.formerKept);
        if (c.notes.isEmpty()) {
            EXPECT_FALSE(report.has_value());
            continue;
        }
        ASSERT_TRUE(report.has_value());
        EXPECT_EQ(report->notes, c.notes);
        EXPECT_EQ(report->summary(), c.summary);
    }
}

TEST(LegacyRenameTest, UnverifiedKeysAreRetriedAtTheNextLaunch)
{
    Fixture f;
    f.keyring[QStringLiteral("yusk")].items[QStringLiteral("A")] = QStringLiteral("sk-1");
    f.keyring[QStringLiteral("qelt")].refuseSet = KeychainStore::interactionNotAllowed;
    const auto first = LegacyRename::runIfNeeded(f.defaults, f.environment());
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->keychainUnverified, QStringList { QStringLiteral("A") });
    EXPECT_FALSE(f.defaults.boolValue(LegacyRename::keychainFlag).value_or(false));

    f.keyring[QStringLiteral("qelt")].refuseSet.reset();
    const auto second = LegacyRename::runIfNeeded(f.defaults, f.environment());
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->summary(), QStringLiteral("API key 1 条（旧条目删 1）"));
    EXPECT_EQ(f.defaults.boolValue(LegacyRename::keychainFlag), true);
}

TEST(LegacyRenameTest, SummaryParts)
{
    LegacyRename::Report report;
    report.directoryMoved = true;
    report.filesRenamed = 0;
    report.keychainUnverified = { QStringLiteral("a"), QStringLiteral("b") };
    EXPECT_EQ(report.summary(),
        QStringLiteral(
            "数据目录已搬（0 个文件改名），⚠️ 2 条 key 未通过验证，旧条目已保留"));
    LegacyRename::Report noop;
    noop.keychainUnverified = { QStringLiteral("a") };
    EXPECT_EQ(noop.summary(), QStringLiteral("无旧数据可迁"));
}

TEST(LegacyRenameTest, RealKeyringMovesAKey)
{
    const QString suffix = QUuid::createUuid().toString(QUuid::WithoutBraces);
    KeychainStore former(QStringLiteral("yusk-test-") + suffix);
    if (auto probe = former.set(QStringLiteral("sk-real"), QStringLiteral("ACCOUNT")); !probe) {
        GTEST_SKIP() << "no unlocked keyring in this session: " << probe.error().status;
    }
    UserDefaults defaults;
    LegacyRename::Environment env;
    QTemporaryDir dir;
    env.supportDirectory = dir.path();
    env.legacyDefaultsFile = dir.filePath(QStringLiteral("missing.json"));
    env.formerService = former.service();
    env.currentService = QStringLiteral("qelt-test-") + suffix;
    const auto report = LegacyRename::runIfNeeded(defaults, env);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->summary(), QStringLiteral("API key 1 条（旧条目删 1）"));
    KeychainStore current(*env.currentService);
    EXPECT_EQ(current.value(QStringLiteral("ACCOUNT")), QStringLiteral("sk-real"));
    EXPECT_FALSE(former.value(QStringLiteral("ACCOUNT")).has_value());
    (void)current.remove(QStringLiteral("ACCOUNT"));
}
