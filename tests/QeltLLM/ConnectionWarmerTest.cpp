#include "QeltLLM/ConnectionWarmer.h"

#include "QeltPlatform/os/sim/SimClock.h"

#include "QeltLLM/support/LoopbackServer.h"
#include "QeltLLM/support/StreamHelpers.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;
using namespace std::chrono_literals;

namespace
{

class ConnectionWarmerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConnectionWarmer::resetForTesting();
        server.route("HEAD", "/", ScriptedReply::text(405, "text/plain", ""));
    }
    int heads() const
    {
        return server.requestCount("HEAD", "/");
    }

    LoopbackServer server;
    os::sim::SimClock clock;
};

TEST_F(ConnectionWarmerTest, OneRequestPerHostEveryThirtySeconds)
{
    ConnectionWarmer::warmUp(server.url("/v1"), clock);
    clock.advance(29s);
    ConnectionWarmer::warmUp(server.url("/other/base"), clock); // same host, another path
    ASSERT_TRUE(waitUntil([&] { return heads() == 1; }));
    spin(50);
    EXPECT_EQ(heads(), 1);
    clock.advance(1s);
    ConnectionWarmer::warmUp(server.url("/v1"), clock);
    ASSERT_TRUE(waitUntil([&] { return heads() == 2; }));

    const RecordedRequest head = server.requests().last();
    EXPECT_EQ(head.method, "HEAD");
    EXPECT_EQ(head.target, "/"); // the base path is not carried over, the port is
    EXPECT_EQ(head.header("Host"), QByteArray("127.0.0.1:") + QByteArray::number(server.port()));
    EXPECT_FALSE(head.hasHeader("Authorization"));
    EXPECT_FALSE(head.hasHeader("x-api-key"));
}

TEST_F(ConnectionWarmerTest, AFailedWarmUpStillCounts)
{
    // Nothing listens on port 1 of the same host: the attempt fails, yet the
    // host is held back for 30 seconds, whatever the port.
    ConnectionWarmer::warmUp(QUrl("http://127.0.0.1:1/v1"), clock);
    clock.advance(1s);
    ConnectionWarmer::warmUp(server.url("/v1"), clock);
    spin(100);
    EXPECT_EQ(heads(), 0);

    // Addresses without host send nothing and record nothing.
    clock.advance(1s);
    ConnectionWarmer::warmUp(QUrl("https:///v1"), clock);
    ConnectionWarmer::warmUp(QUrl("https://"), clock);

    clock.advance(28s);
    ConnectionWarmer::warmUp(server.url("/v1?key=secret#frag"), clock);
    ASSERT_TRUE(waitUntil([&] { return heads() == 1; }));
    EXPECT_EQ(server.requests().last().target, "/"); // no query, no fragment
}

} // namespace
