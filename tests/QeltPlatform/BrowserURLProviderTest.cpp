#include "QeltPlatform/desktop/BrowserURLProvider.h"

#include "SimFixture.h"

using namespace qelt;
using namespace std::chrono_literals;
using Answer = os::BrowserAddressSource::Answer;

namespace
{

class BrowserURLProviderTest : public test::SimDesktopTest
{
protected:
    os::sim::SimBrowserAddress& browser()
    {
        return desktop->browser();
    }
    BrowserURLProvider provider;
};

TEST_F(BrowserURLProviderTest, KnowsTheBrowsersOfBothDesktopsExactly)
{
    for (const char* id : { "com.apple.Safari", "com.google.Chrome", "com.microsoft.edgemac", "com.brave.Browser",
             "company.thebrowser.Browser", "firefox", "firefox-esr", "org.mozilla.firefox", "chromium", "google-chrome",
             "microsoft-edge", "brave-browser" }) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(BrowserURLProvider::isKnownBrowser(QString::fromLatin1(id)));
    }
    for (const char* id : { "org.xfce.mousepad", "Firefox-esr", "com.apple.Safari.beta", "" }) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(BrowserURLProvider::isKnownBrowser(QString::fromLatin1(id)));
    }
    EXPECT_FALSE(provider.url(QStringLiteral("org.xfce.mousepad")));
    EXPECT_TRUE(browser().asked.isEmpty());
}

TEST_F(BrowserURLProviderTest, AnswersAreCachedForEightTenthsOfASecond)
{
    const QString firefox = QStringLiteral("firefox-esr");
    browser().answers[firefox] = Answer { QStringLiteral("https://example.org/a"), std::nullopt };
    EXPECT_FALSE(provider.cachedURL(firefox));

    EXPECT_EQ(provider.url(firefox), QStringLiteral("https://example.org/a"));
    browser().answers[firefox] = Answer { QStringLiteral("https://example.org/b"), std::nullopt };
    clock().advance(500ms);
    EXPECT_EQ(provider.url(firefox), QStringLiteral("https://example.org/a"));
    EXPECT_EQ(provider.cachedURL(firefox), QStringLiteral("https://example.org/a"));
    EXPECT_EQ(browser().asked.size(), 1);

    clock().advance(299ms);
    EXPECT_EQ(provider.cachedURL(firefox), QStringLiteral("https://example.org/a"));
    clock().advance(1ms); // 0.8 s old: no longer fresh
    EXPECT_FALSE(provider.cachedURL(firefox));
    clock().advance(200ms);
    EXPECT_EQ(provider.url(firefox), QStringLiteral("https://example.org/b"));
    EXPECT_EQ(browser().asked.size(), 2);
}

TEST_F(BrowserURLProviderTest, AnEmptyAnswerKeepsTheOlderEntry)
{
    const QString chrome = QStringLiteral("com.google.Chrome");
    browser().answers[chrome] = Answer { QStringLiteral("https://a.example/"), std::nullopt };
    ASSERT_TRUE(provider.url(chrome));
    clock().advance(900ms);
    browser().answers[chrome] = Answer { QString(), std::nullopt };
    EXPECT_FALSE(provider.url(chrome));
    browser().answers[chrome] = Answer {};
    EXPECT_FALSE(provider.url(chrome));
    EXPECT_EQ(browser().asked.size(), 3);
}

TEST_F(BrowserURLProviderTest, ARefusingBrowserIsNotAskedAgainUntilReset)
{
    const QString brave = QStringLiteral("com.brave.Browser");
    browser().answers[brave] = Answer { std::nullopt, BrowserURLProvider::notPermittedError };
    EXPECT_FALSE(provider.url(brave));
    EXPECT_TRUE(provider.isDenied(brave));
    browser().answers[brave] = Answer { QStringLiteral("https://granted.example/"), std::nullopt };
    EXPECT_FALSE(provider.url(brave));
    EXPECT_EQ(browser().asked.size(), 1);

    provider.resetDenied(brave);
    EXPECT_EQ(provider.url(brave), QStringLiteral("https://granted.example/"));

    // Any other error is forgotten at once.
    const QString chromium = QStringLiteral("chromium");
    browser().answers[chromium] = Answer { std::nullopt, -1728 };
    EXPECT_FALSE(provider.url(chromium));
    EXPECT_FALSE(provider.isDenied(chromium));
    browser().answers[chromium] = Answer { QStringLiteral("https://c.example/"), std::nullopt };
    EXPECT_EQ(provider.url(chromium), QStringLiteral("https://c.example/"));
}

} // namespace
