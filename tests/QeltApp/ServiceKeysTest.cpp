// The services' keys kept in memory: read away from the caller's thread when
// the keyring may be slow, a newer reading replacing one under way.

#include "QeltApp/ServiceKeys.h"
#include "QeltCore/UserDefaults.h"
#include "QeltLLM/KeychainStore.h"
#include "QeltLLM/ProviderPreset.h"
#include "QeltLLM/support/InMemorySecretStore.h"
#include "common/WaitUntil.h"

#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace qelt;
using namespace qelt::test;

namespace
{

class ServiceKeysTest : public ::testing::Test
{
protected:
    ServiceKeysTest()
    {
        for (const char* name : { "A", "B" }) {
            services.append(ServiceInstance(
                *ProviderPreset::preset(QStringLiteral("openai")), QUuid::createUuid(), QString::fromLatin1(name)));
        }
        store(0, QStringLiteral("key-a"));
        store(1, QStringLiteral("key-b"));
    }

    void store(int index, const QString& key)
    {
        secrets.items[services[index].id.toString(QUuid::WithoutBraces).toUpper()] = key;
    }

    // The keyring answers each question only once the test lets it, and
    // notes the thread that asked.
    void holdAnswers()
    {
        secrets.readThrough = [this](const QString&, const std::optional<QString>& stored) {
            askedOnMainThread = askedOnMainThread || QThread::currentThread() == qApp->thread();
            ++questions;
            while (!answer.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return stored;
        };
    }

    UserDefaults defaults;
    InMemorySecretStore secrets;
    ServiceStore serviceStore { defaults, secrets };
    QList<ServiceInstance> services;
    std::atomic<bool> answer = false;
    std::atomic<bool> askedOnMainThread = false;
    std::atomic<int> questions = 0;
};

TEST_F(ServiceKeysTest, AKeyringInMemoryIsReadAtOnce)
{
    ServiceKeys keys(serviceStore);
    QSignalSpy read(&keys, &ServiceKeys::keysRead);
    secrets.items.erase(services[1].id.toString(QUuid::WithoutBraces).toUpper());
    keys.reload(services);
    EXPECT_EQ(read.count(), 1);
    EXPECT_FALSE(keys.isReading());
    EXPECT_TRUE(keys.hasKey(services[0]));
    EXPECT_FALSE(keys.hasKey(services[1]));
    EXPECT_EQ(keys.settings(services[0]).apiKey, QStringLiteral("key-a"));
    EXPECT_EQ(keys.settings(services[1]).apiKey, QString());
    EXPECT_FALSE(keys.readProblem());

    // Services no longer listed are forgotten.
    keys.reload({ services[1] });
    EXPECT_FALSE(keys.hasKey(services[0]));
}

TEST_F(ServiceKeysTest, ASlowKeyringIsAskedAwayFromTheCallersThread)
{
    holdAnswers();
    ServiceKeys keys(serviceStore);
    QSignalSpy read(&keys, &ServiceKeys::keysRead);
    keys.reload(services);
    // Back before the keyring answered: nothing known yet.
    EXPECT_TRUE(keys.isReading());
    EXPECT_EQ(read.count(), 0);
    EXPECT_FALSE(keys.hasKey(services[0]));

    answer = true;
    ASSERT_TRUE(waitUntil([&] { return read.count() == 1; }));
    EXPECT_FALSE(keys.isReading());
    EXPECT_FALSE(askedOnMainThread.load());
    EXPECT_EQ(keys.settings(services[0]).apiKey, QStringLiteral("key-a"));
    EXPECT_EQ(keys.settings(services[1]).apiKey, QStringLiteral("key-b"));
}

TEST_F(ServiceKeysTest, ANewerReadingReplacesOneUnderWay)
{
    holdAnswers();
    ServiceKeys keys(serviceStore);
    QSignalSpy read(&keys, &ServiceKeys::keysRead);
    keys.reload(services);
    ASSERT_TRUE(waitUntil([&] { return questions.load() == 1; }));
    // The settings changed while the first key was asked for.
    store(1, QStringLiteral("key-b2"));
    keys.reload({ services[1] });
    answer = true;
    ASSERT_TRUE(waitUntil([&] { return !keys.isReading(); }));
    test::serveEventsFor(20);
    // The first reading stopped after its first key and told nothing.
    EXPECT_EQ(read.count(), 1);
    EXPECT_EQ(questions.load(), 2);
    EXPECT_FALSE(keys.hasKey(services[0]));
    EXPECT_EQ(keys.settings(services[1]).apiKey, QStringLiteral("key-b2"));
}

TEST_F(ServiceKeysTest, AKeyringOutOfReachIsSaidAsSuch)
{
    secrets.unreachable = KeychainStore::notAvailable;
    ServiceKeys keys(serviceStore);
    keys.reload(services);
    EXPECT_FALSE(keys.hasKey(services[0]));
    ASSERT_TRUE(keys.readProblem());
    EXPECT_EQ(keys.readProblem()->status, KeychainStore::notAvailable);

    secrets.unreachable.reset();
    keys.reload(services);
    EXPECT_FALSE(keys.readProblem());
    EXPECT_TRUE(keys.hasKey(services[0]));
}

TEST_F(ServiceKeysTest, GoingAwayWhileTheKeyringIsAskedWaitsForTheQuestionOnly)
{
    holdAnswers();
    auto keys = std::make_unique<ServiceKeys>(serviceStore);
    keys->reload(services);
    ASSERT_TRUE(waitUntil([&] { return questions.load() == 1; }));
    std::thread release([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        answer = true;
    });
    keys.reset();
    release.join();
    // The second key was never asked for, and nothing arrives later.
    EXPECT_EQ(questions.load(), 1);
    test::serveEventsFor(20);
}

} // namespace
