// The keyring store against the real Secret Service. The tests that own a
// keyring run in a child process inside a private D-Bus session with its own
// gnome-keyring, unlocked with a non-empty password (an empty one creates no
// collection), so that they can also lock it without disturbing anything else.

#include "QeltLLM/KeychainStore.h"

#include "QeltCore/Json.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <libsecret/secret.h>

#include <gtest/gtest.h>

using namespace qelt;

namespace
{

constexpr const char* childVariable = "QELT_KEYRING_CHILD";

QString freshService()
{
    return QStringLiteral("org.qelt.test.") + json::uuidString(json::newUuid());
}

bool inChild(const char* mode)
{
    return qEnvironmentVariable(childVariable) == QLatin1String(mode);
}

// Runs this test binary again, filtered to `filter`, with the environment
// changes applied; returns its exit code and output.
std::pair<int, QString> runChild(
    const QString& script, const QString& filter, const QString& mode, const QStringList& unset = {})
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(childVariable, mode);
    environment.insert("HOME", home.path());
    environment.insert("XDG_DATA_HOME", home.path() + "/data");
    environment.insert("XDG_RUNTIME_DIR", home.path());
    for (const QString& name : unset) {
        environment.remove(name);
    }
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start("bash",
        { "-c", script, "qelt-keyring", QCoreApplication::applicationFilePath(), "--gtest_filter=" + filter,
            "--gtest_also_run_disabled_tests" });
    child.waitForFinished(120'000);
    return { child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1,
        QString::fromLocal8Bit(child.readAll()) };
}

bool toolsPresent()
{
    return !QStandardPaths::findExecutable("dbus-run-session").isEmpty()
        && !QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty();
}

TEST(KeychainStoreTest, RealKeyringInAPrivateSession)
{
    if (!toolsPresent()) {
        GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is not installed";
    }
    const QString script = QStringLiteral(
        "exec dbus-run-session -- bash -c '"
        "printf qelt-test-password | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null; "
        "\"$@\"' qelt-keyring-session \"$@\"");
    const auto [code, output] = runChild(script, "KeychainStoreChild.*", "keyring", { "DISPLAY", "WAYLAND_DISPLAY" });
    // A child test that failed or skipped ends the child with another status.
    EXPECT_EQ(code, 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 4 tests.")) << output.toStdString();
}

TEST(KeychainStoreTest, NoSecretServiceIsReportedAtOnce)
{
    const QString script = QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus exec \"$@\"");
    const auto [code, output] = runChild(script, "KeychainStoreChildNoService.*", "nobus", { "DISPLAY" });
    EXPECT_EQ(code, 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();
}

// The desktop session's own keyring, where the test run provides one.
TEST(KeychainStoreTest, SessionKeyring)
{
    KeychainStore store(freshService());
    const auto probe = store.set("probe", "probe");
    if (!probe
        && (probe.error().status == KeychainStore::notAvailable
            || probe.error().status == KeychainStore::noSuchKeychain)) {
        GTEST_SKIP() << "no Secret Service reachable in this session: " << probe.error().description().toStdString();
    }
    ASSERT_TRUE(probe.has_value()) << probe.error().description().toStdString();
    EXPECT_EQ(store.value("probe"), "probe");
    ASSERT_TRUE(store.remove("probe").has_value());
    EXPECT_FALSE(store.value("probe"));
}

TEST(KeychainStoreTest, MaskedKeys)
{
    struct Case {
        QString key;
        QString masked;
    };
    const QList<Case> cases = {
        { "", "••••" },
        { "abc", "••••" },
        { "abcdefghij", "••••••••••" },
        { "abcdefghijk", "abcde…hijk" },
        { "sk-proj-1234567890WXYZ", "sk-pr…WXYZ" },
        { "密钥密钥密钥密钥密钥密", "密钥密钥密…钥密钥密" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        EXPECT_EQ(KeychainStore::masked(c.key), c.masked);
    }
}

// ---- run only in the child processes above (disabled in a normal run) --------

class KeychainStoreChild : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!inChild("keyring")) {
            GTEST_SKIP() << "runs inside the private keyring session";
        }
    }
};

TEST_F(KeychainStoreChild, DISABLED_StoresReplacesAndRemovesSecrets)
{
    KeychainStore store(freshService());
    const QString account = json::uuidString(json::newUuid());
    EXPECT_FALSE(store.value(account));
    EXPECT_EQ(store.lastReadProblem(), std::nullopt) << "a key that is not there is no unreachable keyring";
    ASSERT_TRUE(store.set("sk-first", account).has_value());
    EXPECT_EQ(store.value(account), "sk-first");
    ASSERT_TRUE(store.set("sk-second 密钥", account).has_value());
    EXPECT_EQ(store.value(account), "sk-second 密钥");

    ASSERT_TRUE(store.set("", account).has_value());
    EXPECT_EQ(store.value(account), ""); // an empty secret is a stored secret

    ASSERT_TRUE(store.remove(account).has_value());
    EXPECT_FALSE(store.value(account));
    EXPECT_TRUE(store.remove(account).has_value()); // removing what is not there
}

TEST_F(KeychainStoreChild, DISABLED_ServicesNeverSeeEachOthersItems)
{
    KeychainStore first(freshService());
    KeychainStore second(freshService());
    ASSERT_TRUE(first.set("one", "shared-account").has_value());
    EXPECT_FALSE(second.value("shared-account"));
    ASSERT_TRUE(second.set("two", "shared-account").has_value());
    EXPECT_EQ(first.value("shared-account"), "one");
    ASSERT_TRUE(second.remove("shared-account").has_value());
    EXPECT_EQ(first.value("shared-account"), "one");
}

TEST_F(KeychainStoreChild, DISABLED_AnItemThatIsNotUTF8ReadsAsNone)
{
    const QString service = freshService();
    const SecretSchema schema = { "org.freedesktop.Secret.Generic", SECRET_SCHEMA_NONE,
        { { "service", SECRET_SCHEMA_ATTRIBUTE_STRING }, { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING } },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };
    SecretValue* value = secret_value_new("\xff\xfe\x80", 3, "application/octet-stream");
    GError* error = nullptr;
    ASSERT_TRUE(secret_password_store_binary_sync(&schema, SECRET_COLLECTION_DEFAULT, "x", value, nullptr, &error,
        "service", service.toUtf8().constData(), "account", "raw", nullptr));
    secret_value_unref(value);
    EXPECT_FALSE(KeychainStore(service).value("raw"));
}

TEST_F(KeychainStoreChild, DISABLED_ALockedKeyringIsReportedWithoutAPrompt)
{
    KeychainStore store(freshService());
    ASSERT_TRUE(store.set("before-lock", "acct").has_value());

    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    ASSERT_TRUE(service);
    SecretCollection* collection
        = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_TRUE(collection);
    GList* objects = g_list_append(nullptr, collection);
    ASSERT_GE(secret_service_lock_sync(service, objects, nullptr, nullptr, &error), 1);
    g_list_free(objects);
    ASSERT_TRUE(secret_collection_get_locked(collection));

    // Unlocking would show the keyring's password prompt: every call answers
    // at once instead.
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(store.value("acct"));
    EXPECT_EQ(store.lastReadProblem(), (KeychainError { KeychainStore::interactionNotAllowed }));
    EXPECT_EQ(store.set("after-lock", "acct"), std::unexpected(KeychainError { KeychainStore::interactionNotAllowed }));
    EXPECT_EQ(store.set("new", "other-acct"), std::unexpected(KeychainError { KeychainStore::interactionNotAllowed }));
    EXPECT_EQ(store.remove("acct"), std::unexpected(KeychainError { KeychainStore::interactionNotAllowed }));
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_TRUE(KeychainError { KeychainStore::interactionNotAllowed }.description().contains("锁定"));
    g_object_unref(collection);
    g_object_unref(service);
}

TEST(KeychainStoreChildNoService, DISABLED_NoServiceGivesNotAvailable)
{
    if (!inChild("nobus")) {
        GTEST_SKIP() << "runs without a session bus";
    }
    KeychainStore store(freshService());
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(store.value("acct"));
    // A missing key and an unreachable keyring are told apart.
    EXPECT_EQ(store.lastReadProblem(), (KeychainError { KeychainStore::notAvailable }));
    EXPECT_EQ(store.set("k", "acct"), std::unexpected(KeychainError { KeychainStore::notAvailable }));
    EXPECT_EQ(store.remove("acct"), std::unexpected(KeychainError { KeychainStore::notAvailable }));
    EXPECT_LT(timer.elapsed(), 3500);
}

} // namespace
