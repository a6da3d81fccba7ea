#include "QeltLLM/ConnectionWarmer.h"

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
    const std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
};

TEST_F(ConnectionWarmerTest, OneRequestPerHostEveryThirtySeconds)
{
    ConnectionWarmer::warmUp(server.url("/v1"), t0);
    ConnectionWarmer::warmUp(server.url("/other/base"), t0 + 29s); // same host, another path
    ASSERT_TRUE(spinUntil([&] { return heads() == 1; }));
    spin(50);
    EXPECT_EQ(heads(), 1);
    ConnectionWarmer::warmUp(server.url("/v1"), t0 + 30s);
    ASSERT_TRUE(spinUntil([&] { return heads() == 2; }));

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
    ConnectionWarmer::warmUp(QUrl("http://127.0.0.1:1/v1"), t0);
    ConnectionWarmer::warmUp(server.url("/v1"), t0 + 1s);
    spin(100);
    EXPECT_EQ(heads(), 0);

    // Addresses without host send nothing and record nothing.
    ConnectionWarmer::warmUp(QUrl("https:///v1"), t0 + 2s);
    ConnectionWarmer::warmUp(QUrl("https://"), t0 + 2s);

    ConnectionWarmer::warmUp(server.url("/v1?key=secret#frag"), t0 + 30s);
    ASSERT_TRUE(spinUntil([&] { return heads() == 1; }));
    EXPECT_EQ(server.requests().last().target, "/"); // no query, no fragment
}

} // namespace
