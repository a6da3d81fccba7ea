// The services' keys kept in memory: read away from the caller's thread when
// the keyring may be slow, a newer reading replacing one under way; one key
// read or written for the settings window, a written key checked and then
// known; callers that wait, without blocking, for the reading under way; work
// that moves keys over before the first reading, on the same worker.

#include "QeltApp/ServiceKeys.h"
#include "QeltCore/UserDefaults.h"
#include "QeltLLM/KeychainStore.h"
#include "QeltLLM/ProviderPreset.h"
#include "QeltLLM/support/InMemorySecretStore.h"
#include "common/WaitUntil.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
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

    // How long after `asked` (started before the reading or the work was
    // asked for, whose limit counts from then) a waiter for the keys is let
    // go; -1 when it cannot wait or is not let go within the test's patience.
    static qint64 msUntilLetGo(ServiceKeys& keys, QObject& waiter, const QElapsedTimer& asked)
    {
        auto called = std::make_shared<bool>(false);
        if (!keys.deferUntilRead(&waiter, [called] { *called = true; }) || !waitUntil([&] { return *called; })) {
            return -1;
        }
        return asked.elapsed();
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

TEST_F(ServiceKeysTest, OneKeyIsReadForItsAskerAwayFromTheCallersThread)
{
    ServiceKeys keys(serviceStore);
    keys.reload(services);
    holdAnswers();
    QObject asker;
    std::optional<ServiceKeys::KeyAnswer> got;
    keys.readKey(services[1].id, &asker, [&](const ServiceKeys::KeyAnswer& reply) { got = reply; });
    test::serveEventsFor(20);
    EXPECT_FALSE(got) << "the keyring has not answered";
    answer = true;
    ASSERT_TRUE(waitUntil([&] { return got.has_value(); }));
    EXPECT_FALSE(askedOnMainThread.load());
    EXPECT_EQ(got->key, QStringLiteral("key-b"));
    EXPECT_FALSE(got->problem);

    // An asker gone before the answer hears nothing.
    answer = false;
    const int asked = questions.load();
    bool heard = false;
    {
        QObject gone;
        keys.readKey(services[0].id, &gone, [&](const ServiceKeys::KeyAnswer&) { heard = true; });
    }
    answer = true;
    ASSERT_TRUE(waitUntil([&] { return questions.load() == asked + 1; }));
    test::serveEventsFor(50);
    EXPECT_FALSE(heard);
}

TEST_F(ServiceKeysTest, AWrittenKeyIsCheckedThenKnown)
{
    ServiceKeys keys(serviceStore);
    keys.reload(services);
    QSignalSpy read(&keys, &ServiceKeys::keysRead);
    const QString account = services[0].id.toString(QUuid::WithoutBraces).toUpper();
    QObject asker;

    struct Case {
        const char* name;
        std::optional<QString> typed;
        std::function<void()> arrange;
        bool succeeds;
        std::optional<QString> known; // what the keys hold afterwards
    };
    const Case cases[] = {
        { "stored trimmed", QStringLiteral(" key-new\n"), [] {}, true, QStringLiteral("key-new") },
        { "a refusal is the keyring's error", QStringLiteral("key-refused"),
            [this] { secrets.refuseSet = KeychainStore::interactionNotAllowed; }, false, QStringLiteral("key-new") },
        { "a key that does not read back as written is not done", QStringLiteral("key-lost"),
            [this] {
                secrets.refuseSet.reset();
                secrets.readThrough = [](const QString&, const std::optional<QString>&) {
                    return std::optional(QStringLiteral("something else"));
                };
            },
            false, QStringLiteral("key-new") },
        { "nothing typed removes the key", QStringLiteral("   "), [this] { secrets.readThrough = nullptr; }, true,
            std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const int signalsBefore = read.count();
        std::optional<ServiceKeys::WriteResult> result;
        keys.writeKey(services[0].id, c.typed, &asker, [&](const ServiceKeys::WriteResult& r) { result = r; });
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(result->has_value(), c.succeeds);
        if (!c.succeeds && !*result) {
            EXPECT_EQ(result->error().kind, ServiceStore::Error::Kind::secrets);
            EXPECT_EQ(read.count(), signalsBefore) << "nothing new is known";
        } else {
            EXPECT_EQ(read.count(), signalsBefore + 1);
        }
        EXPECT_EQ(keys.key(services[0].id), c.known);
        EXPECT_TRUE(keys.knowsKey(services[0].id));
    }
    EXPECT_FALSE(secrets.items.contains(account));
}

TEST_F(ServiceKeysTest, AWriteOnASlowKeyringIsDoneAwayFromTheCallersThread)
{
    ServiceKeys keys(serviceStore);
    keys.reload(services);
    holdAnswers();
    QObject asker;
    std::optional<ServiceKeys::WriteResult> result;
    keys.writeKey(
        services[1].id, QStringLiteral("key-b2"), &asker, [&](const ServiceKeys::WriteResult& r) { result = r; });
    // The check reads the key back: the keyring has not answered it yet.
    test::serveEventsFor(20);
    EXPECT_FALSE(result);
    EXPECT_EQ(keys.key(services[1].id), QStringLiteral("key-b")) << "not known before it is checked";
    answer = true;
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->has_value());
    EXPECT_FALSE(askedOnMainThread.load());
    EXPECT_EQ(keys.key(services[1].id), QStringLiteral("key-b2"));
}

TEST_F(ServiceKeysTest, AWaitForTheReadingUnderWayEndsWhenItIsIn)
{
    ServiceKeys keys(serviceStore);
    QObject waiter;
    bool called = false;
    EXPECT_FALSE(keys.deferUntilRead(&waiter, [&] { called = true; })) << "no reading: nothing to wait for";
    EXPECT_FALSE(called);

    holdAnswers();
    keys.reload(services);
    ASSERT_TRUE(keys.isReading());
    std::optional<bool> keyKnownWhenCalled;
    bool askedAgain = true;
    ASSERT_TRUE(keys.deferUntilRead(&waiter, [&] {
        keyKnownWhenCalled = keys.hasKey(services[0]);
        // Called back, it decides with what is known: no second wait.
        askedAgain = keys.deferUntilRead(&waiter, [] {});
    }));
    bool goneCalled = false;
    {
        QObject gone;
        ASSERT_TRUE(keys.deferUntilRead(&gone, [&] { goneCalled = true; }));
    }
    test::serveEventsFor(20);
    EXPECT_FALSE(keyKnownWhenCalled) << "still waiting";
    answer = true;
    ASSERT_TRUE(waitUntil([&] { return keyKnownWhenCalled.has_value(); }));
    EXPECT_TRUE(*keyKnownWhenCalled) << "the keys were in before the waiter was called";
    EXPECT_FALSE(askedAgain);
    EXPECT_FALSE(goneCalled);
}

TEST_F(ServiceKeysTest, AWaitForAKeyringThatDoesNotAnswerEndsAtItsLimit)
{
    holdAnswers();
    secrets.limit = std::chrono::milliseconds(40);
    ServiceKeys keys(serviceStore);
    QElapsedTimer asked;
    asked.start();
    keys.reload(services);
    QObject waiter;
    // Two keys, each bounded by the keyring's limit.
    EXPECT_GE(msUntilLetGo(keys, waiter, asked), 70);
    EXPECT_TRUE(keys.isReading()) << "decided without the keys";
    EXPECT_FALSE(keys.hasKey(services[0]));
    answer = true;
    ASSERT_TRUE(waitUntil([&] { return !keys.isReading(); }));
}

TEST_F(ServiceKeysTest, WorkBeforeTheReadingIsDoneInOrderAwayFromTheCallersThread)
{
    holdAnswers();
    ServiceKeys keys(serviceStore);
    QSignalSpy started(&keys, &ServiceKeys::readingStarted);
    QSignalSpy read(&keys, &ServiceKeys::keysRead);
    const QString formerAccount = QStringLiteral("openai");
    secrets.items[formerAccount] = QStringLiteral("key-moved");
    std::atomic<bool> workOnMainThread = true;
    bool thenOnMainThread = false;
    // Moves the former key over to the first service, as a first launch does.
    keys.runFirst(
        [&]() -> std::function<void()> {
            workOnMainThread = QThread::currentThread() == qApp->thread();
            const std::optional<QString> former = secrets.value(formerAccount);
            (void)serviceStore.setAPIKey(former, services[0].id);
            return [&] {
                thenOnMainThread = QThread::currentThread() == qApp->thread();
                keys.reload(services);
            };
        },
        2);
    EXPECT_TRUE(keys.isReading());
    EXPECT_EQ(started.count(), 1);
    QObject waiter;
    std::optional<QString> keyWhenCalled;
    ASSERT_TRUE(keys.deferUntilRead(&waiter, [&] { keyWhenCalled = keys.key(services[0].id); }));

    // The main thread goes on while the keyring holds its answer.
    int ticks = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    test::serveEventsFor(100);
    EXPECT_GE(ticks, 5);
    EXPECT_FALSE(keyWhenCalled) << "waits for the work and the reading after it";
    EXPECT_EQ(read.count(), 0);

    answer = true;
    ASSERT_TRUE(waitUntil([&] { return keyWhenCalled.has_value(); }));
    EXPECT_FALSE(workOnMainThread.load());
    EXPECT_TRUE(thenOnMainThread);
    EXPECT_FALSE(askedOnMainThread.load());
    EXPECT_FALSE(keys.isReading());
    EXPECT_EQ(*keyWhenCalled, QStringLiteral("key-moved")) << "the reading came after the work";
    EXPECT_EQ(read.count(), 1);
}

TEST_F(ServiceKeysTest, WorkBeforeTheReadingOnAKeyringInMemoryIsDoneAtOnce)
{
    ServiceKeys keys(serviceStore);
    QSignalSpy started(&keys, &ServiceKeys::readingStarted);
    QStringList order;
    keys.runFirst(
        [&]() -> std::function<void()> {
            order.append(QStringLiteral("work"));
            return [&] { order.append(QStringLiteral("then")); };
        },
        1);
    order.append(QStringLiteral("returned"));
    EXPECT_EQ(order, (QStringList { "work", "then", "returned" }));
    EXPECT_FALSE(keys.isReading());
    EXPECT_EQ(started.count(), 0);
}

TEST_F(ServiceKeysTest, AWaitForWorkOnAKeyringThatDoesNotAnswerEndsAtItsLimit)
{
    holdAnswers();
    secrets.limit = std::chrono::milliseconds(40);
    ServiceKeys keys(serviceStore);
    QSignalSpy read(&keys, &ServiceKeys::keysRead);
    QElapsedTimer asked;
    asked.start();
    keys.runFirst(
        [&]() -> std::function<void()> {
            (void)secrets.value(QStringLiteral("openai"));
            (void)secrets.value(QStringLiteral("anthropic"));
            return {};
        },
        2);
    QObject waiter;
    // Two questions, each bounded by the keyring's limit.
    EXPECT_GE(msUntilLetGo(keys, waiter, asked), 70);
    EXPECT_TRUE(keys.isReading()) << "decided without waiting longer";
    answer = true;
    // The work done and no reading after it: what is known stands, and is told.
    ASSERT_TRUE(waitUntil([&] { return !keys.isReading(); }));
    EXPECT_EQ(read.count(), 1);
    EXPECT_FALSE(keys.deferUntilRead(&waiter, [] {}));
}

TEST_F(ServiceKeysTest, AReadingEndingBeforeWorkAskedEarlierLetsNobodyGoYet)
{
    ServiceKeys keys(serviceStore);
    holdAnswers();
    // Work asked first holds the worker; the reading queued behind it cannot
    // end first, but a reading already under way when the work is handed
    // over may: whoever waits keeps waiting for the work.
    keys.reload(services);
    std::atomic<bool> workDone = false;
    keys.runFirst(
        [&]() -> std::function<void()> {
            (void)secrets.value(QStringLiteral("openai"));
            workDone = true;
            return {};
        },
        1);
    QObject waiter;
    bool called = false;
    ASSERT_TRUE(keys.deferUntilRead(&waiter, [&] { called = true; }));
    answer = true;
    ASSERT_TRUE(waitUntil([&] { return called; }));
    EXPECT_TRUE(workDone.load()) << "called only once the work was done";
    EXPECT_FALSE(keys.isReading());
    EXPECT_TRUE(keys.hasKey(services[0]));
}

} // namespace
