// SIGTERM and SIGINT reach the program as a call from its event loop, never
// from inside the signal handler, and the handlers that were there before
// come back afterwards. The end of the X server, told from any thread, takes
// the same way.

#include "QeltApp/TerminationSignals.h"

#include "common/WaitUntil.h"

#include <QList>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

namespace qelt
{
namespace
{

std::atomic<int> g_earlierHandlerCalls { 0 };

void earlierHandler(int)
{
    ++g_earlierHandlerCalls;
}

// Puts a counting handler on SIGTERM and SIGINT for the test, and the
// previous ones back after it, so that a signal the test raises can never
// end the test program.
class TerminationSignalsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_earlierHandlerCalls = 0;
        for (const int number : { SIGTERM, SIGINT }) {
            struct sigaction action {
            };
            action.sa_handler = earlierHandler;
            sigemptyset(&action.sa_mask);
            ::sigaction(number, &action, number == SIGTERM ? &m_previousTerm : &m_previousInt);
        }
    }
    void TearDown() override
    {
        ::sigaction(SIGTERM, &m_previousTerm, nullptr);
        ::sigaction(SIGINT, &m_previousInt, nullptr);
    }

private:
    struct sigaction m_previousTerm {
    };
    struct sigaction m_previousInt {
    };
};

TEST_F(TerminationSignalsTest, EachSignalArrivesOnTheEventLoopInOrder)
{
    QList<int> received;
    QList<std::thread::id> threads;
    TerminationSignals caught([&](int number) {
        received.append(number);
        threads.append(std::this_thread::get_id());
    });
    ASSERT_TRUE(caught.isCatching());

    ASSERT_EQ(std::raise(SIGTERM), 0);
    ASSERT_EQ(std::raise(SIGINT), 0);
    // Nothing runs inside the handler: the calls wait for the event loop.
    EXPECT_TRUE(received.isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received, (QList<int> { SIGTERM, SIGINT }));
    EXPECT_EQ(g_earlierHandlerCalls, 0);

    // A later signal is caught as well.
    ASSERT_EQ(std::raise(SIGTERM), 0);
    ASSERT_TRUE(test::waitUntil([&] { return received.size() == 3; }));

    // The end of the X server, told from the thread whose connection noticed
    // it, takes the same way in, and is handled on this thread.
    std::thread noticing([] { TerminationSignals::notify(TerminationSignals::displayLost); });
    noticing.join();
    TerminationSignals::notify(SIGINT);
    ASSERT_TRUE(test::waitUntil([&] { return received.size() == 5; }));
    EXPECT_EQ(received.mid(3), (QList<int> { TerminationSignals::displayLost, SIGINT }));
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 5);
}

TEST_F(TerminationSignalsTest, TheEarlierHandlersComeBackAndOnlyOneInstanceCatches)
{
    int firstCalls = 0;
    int secondCalls = 0;
    {
        TerminationSignals first([&](int) { ++firstCalls; });
        TerminationSignals second([&](int) { ++secondCalls; });
        EXPECT_TRUE(first.isCatching());
        EXPECT_FALSE(second.isCatching());
        ASSERT_EQ(std::raise(SIGTERM), 0);
        ASSERT_TRUE(test::waitUntil([&] { return firstCalls == 1; }));
        EXPECT_EQ(secondCalls, 0);
    }
    ASSERT_EQ(std::raise(SIGTERM), 0);
    ASSERT_EQ(std::raise(SIGINT), 0);
    EXPECT_EQ(g_earlierHandlerCalls, 2);
    test::serveEventsFor(50);
    EXPECT_EQ(firstCalls, 1);

    // Once the first is gone, a new instance catches again.
    int thirdCalls = 0;
    TerminationSignals third([&](int) { ++thirdCalls; });
    EXPECT_TRUE(third.isCatching());
    ASSERT_EQ(std::raise(SIGINT), 0);
    ASSERT_TRUE(test::waitUntil([&] { return thirdCalls == 1; }));
    EXPECT_EQ(g_earlierHandlerCalls, 2);
}

} // namespace
} // namespace qelt
