// The context snapshot: selection traits and the host of the browser address.
#include "QeltCore/context/ContextSnapshot.h"

#include <QDateTime>

#include <functional>

#include <gtest/gtest.h>

using namespace qelt;

namespace
{

ContextSnapshot snapshotWithUrl(std::optional<QString> url)
{
    return ContextSnapshot { AppInfo { QStringLiteral("com.google.Chrome"), QStringLiteral("Google Chrome") },
        std::nullopt, std::nullopt, std::move(url), {}, QDateTime::fromMSecsSinceEpoch(1'700'000'000'000) };
}

} // namespace

TEST(ContextSnapshot, UrlHostIsTheHostAsWritten)
{
    struct Case {
        const char* name;
        std::optional<QString> url;
        std::optional<QString> host;
    };
    const Case cases[] = {
        { "absent url", std::nullopt, std::nullopt },
        { "scheme, host, port, path, query", QStringLiteral("https://example.com:8443/a/b?q=1#top"),
            QStringLiteral("example.com") },
        // QUrl would lower-case this; the host is kept as written.
        { "letter case kept", QStringLiteral("https://Docs.Example.COM/Path"), QStringLiteral("Docs.Example.COM") },
        { "user information dropped", QStringLiteral("ftp://user:pa%20ss@Files.example.org:21/x"),
            QStringLiteral("Files.example.org") },
        { "no path", QStringLiteral("http://localhost"), QStringLiteral("localhost") },
        { "empty port", QStringLiteral("http://host:/x"), QStringLiteral("host") },
        { "query right after host", QStringLiteral("https://example.com?x=1"), QStringLiteral("example.com") },
        { "IPv4", QStringLiteral("http://192.168.0.1:8080/"), QStringLiteral("192.168.0.1") },
        { "IPv6 literal", QStringLiteral("http://[::1]:8080/"), QStringLiteral("[::1]") },
        { "empty authority", QStringLiteral("file:///tmp/x.txt"), QStringLiteral("") },
        { "scheme-relative reference", QStringLiteral("//cdn.example.net/lib.js"), QStringLiteral("cdn.example.net") },
        { "internationalised host", QStringLiteral("https://例子.测试/路径"), QStringLiteral("例子.测试") },
        { "percent escapes kept", QStringLiteral("https://ex%41mple.com/"), QStringLiteral("ex%41mple.com") },
        { "host and path without scheme", QStringLiteral("example.com/path"), std::nullopt },
        { "host and port without scheme", QStringLiteral("localhost:8080/x"), std::nullopt },
        { "no authority", QStringLiteral("mailto:someone@example.com"), std::nullopt },
        { "about page", QStringLiteral("about:blank"), std::nullopt },
        { "empty text", QStringLiteral(""), std::nullopt },
        { "white space only", QStringLiteral("   "), std::nullopt },
        { "space in host", QStringLiteral("http://exa mple.com/"), std::nullopt },
        { "space in path", QStringLiteral("http://example.com/a b"), std::nullopt },
        { "non-numeric port", QStringLiteral("http://example.com:80a/"), std::nullopt },
        { "unclosed IPv6 literal", QStringLiteral("http://[::1/"), std::nullopt },
        { "broken percent escape", QStringLiteral("http://example.com/%zz"), std::nullopt },
        { "truncated percent escape", QStringLiteral("http://example.com/%4"), std::nullopt },
        { "two at signs", QStringLiteral("http://a@b@example.com/"), std::nullopt },
        { "scheme starting with digit", QStringLiteral("1http://example.com"), std::nullopt },
        { "second hash", QStringLiteral("http://example.com/#a#b"), std::nullopt },
        { "lone surrogate in path", QStringLiteral("http://example.com/") + QChar(0xD800),
            QStringLiteral("example.com") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(snapshotWithUrl(c.url).urlHost(), c.host);
    }
}

TEST(ContextSnapshot, UrlHostOfHugeAddressDoesNotFail)
{
    QString url = QStringLiteral("https://example.com/?q=");
    url += QString(1'000'000, u'a');
    EXPECT_EQ(snapshotWithUrl(url).urlHost(), QStringLiteral("example.com"));
}

TEST(SelectionInfo, LanguageFromHeuristicOnlyWhenNotGiven)
{
    const SelectionInfo detected(QStringLiteral("hello"), std::nullopt);
    EXPECT_EQ(detected.language, SelectionLanguage::en);
    EXPECT_FALSE(detected.isEditable);

    const SelectionInfo kept(QStringLiteral("hello"), SelectionLanguage::other, true, true, true);
    EXPECT_EQ(kept.language, SelectionLanguage::other);
    EXPECT_TRUE(kept.isEditable && kept.canPaste && kept.supportsFormatting);

    EXPECT_EQ(SelectionInfo(QStringLiteral("你好"), std::nullopt).language, SelectionLanguage::zh);
    EXPECT_EQ(SelectionInfo(QString(), std::nullopt).language, SelectionLanguage::other);
}

TEST(ContextSnapshot, EqualityComparesEveryField)
{
    const ContextSnapshot base { AppInfo { QStringLiteral("com.apple.mail"), QStringLiteral("Mail") },
        QStringLiteral("Inbox"), SelectionInfo(QStringLiteral("hello"), std::nullopt),
        QStringLiteral("https://example.com"), { QStringLiteral("com.apple.Safari") },
        QDateTime::fromMSecsSinceEpoch(1'700'000'000'000) };
    EXPECT_EQ(base, base);

    const std::function<void(ContextSnapshot&)> changes[] = {
        [](ContextSnapshot& s) { s.app.bundleId = QStringLiteral("com.apple.Notes"); },
        [](ContextSnapshot& s) { s.app.name = QStringLiteral("Notes"); },
        [](ContextSnapshot& s) { s.windowTitle.reset(); },
        [](ContextSnapshot& s) { s.selection->isEditable = true; },
        [](ContextSnapshot& s) { s.selection->language = SelectionLanguage::mixed; },
        [](ContextSnapshot& s) { s.url = QStringLiteral("https://example.org"); },
        [](ContextSnapshot& s) { s.recentApps.append(QStringLiteral("x")); },
        [](ContextSnapshot& s) { s.timestamp = s.timestamp.addMSecs(1); },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        ContextSnapshot changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base);
    }
}
