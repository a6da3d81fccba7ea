// Finding addresses, e-mail addresses and paths in a selection, including the
// link detector underneath.
#include "QeltCore/text/LinkDetector.h"
#include "QeltCore/text/TextExtractor.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace qelt;

TEST(TextExtractor, UrlsFindsAddressesInRunningText)
{
    struct Case {
        const char* name;
        QString text;
        QStringList expected;
    };
    const Case cases[] = {
        { "bare domain gets https", QStringLiteral("see example.com for more"),
            { QStringLiteral("https://example.com") } },
        { "explicit scheme kept", QStringLiteral("go to http://example.com/a?b=1#c now"),
            { QStringLiteral("http://example.com/a?b=1#c") } },
        { "ftp scheme kept", QStringLiteral("ftp://files.example.org/pub"),
            { QStringLiteral("ftp://files.example.org/pub") } },
        { "www without scheme", QStringLiteral("www.example.io/path"),
            { QStringLiteral("https://www.example.io/path") } },
        { "mailto link skipped", QStringLiteral("mailto:ann@example.com"), {} },
        { "plain e-mail skipped", QStringLiteral("write to ann@example.com"), {} },
        { "e-mail with a full-width at sign skipped", QStringLiteral("写信给bob＠example.com吧"), {} },
        { "duplicates stay, text order",
            QStringLiteral("https://b.example.com and a.example.com then https://b.example.com"),
            { QStringLiteral("https://b.example.com"), QStringLiteral("https://a.example.com"),
                QStringLiteral("https://b.example.com") } },
        { "sentence punctuation is not part", QStringLiteral("Visit https://example.com/docs."),
            { QStringLiteral("https://example.com/docs") } },
        { "closing bracket not opened by the address", QStringLiteral("(see https://example.com/a)"),
            { QStringLiteral("https://example.com/a") } },
        { "bracket opened by the address stays", QStringLiteral("https://en.wikipedia.org/wiki/C_(language)"),
            { QStringLiteral("https://en.wikipedia.org/wiki/C_(language)") } },
        { "Chinese around a bare domain", QStringLiteral("请访问example.com获取"),
            { QStringLiteral("https://example.com") } },
        { "Chinese punctuation ends the address", QStringLiteral("链接：https://example.com/a，谢谢"),
            { QStringLiteral("https://example.com/a") } },
        { "Chinese path kept", QStringLiteral("https://zh.wikipedia.org/wiki/中文 ok"),
            { QStringLiteral("https://zh.wikipedia.org/wiki/中文") } },
        { "parenthesised address in Chinese text", QStringLiteral("文档(https://example.com/a)很重要"),
            { QStringLiteral("https://example.com/a") } },
        { "parenthesised host in Chinese text", QStringLiteral("见[https://example.com]和(www.example.org/x)吧"),
            { QStringLiteral("https://example.com"), QStringLiteral("https://www.example.org/x") } },
        { "non-ASCII host with a scheme", QStringLiteral("打开 https://例子.测试/路径 看看"),
            { QStringLiteral("https://例子.测试/路径") } },
        { "non-ASCII host then Chinese punctuation", QStringLiteral("地址：http://中文.公司，谢谢"),
            { QStringLiteral("http://中文.公司") } },
        { "Chinese right after an ASCII host", QStringLiteral("访问https://example.com获取"),
            { QStringLiteral("https://example.com") } },
        { "single quotes around the address", QStringLiteral("详见'https://example.com/a/b?x=1'后面"),
            { QStringLiteral("https://example.com/a/b?x=1") } },
        { "single quotes then a comma", QStringLiteral("use 'https://example.com/a',b"),
            { QStringLiteral("https://example.com/a") } },
        { "single quotes around a host only", QStringLiteral("'https://example.com',x"),
            { QStringLiteral("https://example.com") } },
        { "single quotes around a bare host", QStringLiteral("'example.com/a'b"),
            { QStringLiteral("https://example.com/a") } },
        { "an apostrophe in an unquoted path stays", QStringLiteral("https://example.com/it's/x"),
            { QStringLiteral("https://example.com/it's/x") } },
        { "emoji in a path", QStringLiteral("https://example.com/tag/🎉party/x next"),
            { QStringLiteral("https://example.com/tag/🎉party/x") } },
        { "emoji sequence in a path", QStringLiteral("https://example.com/👩‍💻/a?x=👍🏽 ok"),
            { QStringLiteral("https://example.com/👩‍💻/a?x=👍🏽") } },
        { "Chinese right after an ASCII path", QStringLiteral("https://github.com/ann/repo提交了代码"),
            { QStringLiteral("https://github.com/ann/repo") } },
        { "Chinese right after a bare host's path", QStringLiteral("在github.com/ann/repo提交了代码"),
            { QStringLiteral("https://github.com/ann/repo") } },
        { "Chinese right after a query value", QStringLiteral("搜索https://example.com/s?q=abc之后"),
            { QStringLiteral("https://example.com/s?q=abc") } },
        { "Chinese query value kept", QStringLiteral("搜索https://example.com/s?q=中文 然后"),
            { QStringLiteral("https://example.com/s?q=中文") } },
        { "port and path", QStringLiteral("example.com:8080/x"), { QStringLiteral("https://example.com:8080/x") } },
        { "scheme in upper case", QStringLiteral("HTTPS://Example.COM"), { QStringLiteral("https://Example.COM") } },
        { "file address", QStringLiteral("file:///home/ann/a.txt"), { QStringLiteral("file:///home/ann/a.txt") } },
        { "no address", QStringLiteral("pi is 3.14, e.g. this"), {} },
        { "missing blank is no address", QStringLiteral("I went home.It was late."), {} },
        { "file names are no addresses", QStringLiteral("README.md main.py lib.rs index.html notes.txt"), {} },
        { "file-like domain with www", QStringLiteral("www.example.md"), { QStringLiteral("https://www.example.md") } },
        { "scheme without host", QStringLiteral("http:// and https://"), {} },
        { "empty", QString(), {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextExtractor::urls(c.text), c.expected);
    }
}

TEST(TextExtractor, WholeStringUrl)
{
    struct Case {
        const char* name;
        QString text;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        { "surrounded by blanks and line breaks", QStringLiteral(" \n\t example.com/a \r\n"),
            QStringLiteral("https://example.com/a") },
        { "with scheme", QStringLiteral("http://example.com"), QStringLiteral("http://example.com") },
        { "ideographic space trimmed", QStringLiteral("\u3000https://example.com\u3000"),
            QStringLiteral("https://example.com") },
        { "word before", QStringLiteral("see example.com"), std::nullopt },
        { "two addresses", QStringLiteral("a.example.com b.example.com"), std::nullopt },
        { "trailing full stop not covered", QStringLiteral("example.com."), std::nullopt },
        { "e-mail address", QStringLiteral("ann@example.com"), std::nullopt },
        { "blank only", QStringLiteral(" \n "), std::nullopt },
        { "empty", QString(), std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextExtractor::wholeStringURL(c.text), c.expected);
    }
}

TEST(TextExtractor, Emails)
{
    struct Case {
        const char* name;
        QString text;
        QStringList expected;
    };
    const Case cases[] = {
        { "plain", QStringLiteral("write to ann.lee+x@mail.example.com today"),
            { QStringLiteral("ann.lee+x@mail.example.com") } },
        { "mailto prefix removed", QStringLiteral("mailto:bob@example.org"), { QStringLiteral("bob@example.org") } },
        { "upper-case mailto", QStringLiteral("MAILTO:bob@example.org"), { QStringLiteral("bob@example.org") } },
        { "in Chinese text, order kept", QStringLiteral("联系a@example.cn或b@example.com。"),
            { QStringLiteral("a@example.cn"), QStringLiteral("b@example.com") } },
        // A Chinese keyboard types the full-width at sign.
        { "full-width at sign", QStringLiteral("bob＠example.com"), { QStringLiteral("bob@example.com") } },
        { "full-width at sign in Chinese text", QStringLiteral("联系bob＠example.com。"),
            { QStringLiteral("bob@example.com") } },
        { "full-width at sign after mailto", QStringLiteral("mailto:bob＠example.org"),
            { QStringLiteral("bob@example.org") } },
        { "web addresses skipped", QStringLiteral("https://example.com"), {} },
        { "no top-level domain", QStringLiteral("ann@localhost"), {} },
        { "empty", QString(), {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextExtractor::emails(c.text), c.expected);
    }
}

TEST(TextExtractor, Path)
{
    const QString home = QDir::homePath();
    struct Case {
        const char* name;
        QString text;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        { "absolute", QStringLiteral("  /usr/share/doc  "), QStringLiteral("/usr/share/doc") },
        { "home relative", QStringLiteral("~/Documents/a b.txt"), home + QStringLiteral("/Documents/a b.txt") },
        { "first line only", QStringLiteral("/etc/hosts\n/etc/passwd"), QStringLiteral("/etc/hosts") },
        { "CR LF ends the first line", QStringLiteral("/etc/hosts\r\nmore"), QStringLiteral("/etc/hosts") },
        { "relative", QStringLiteral("docs/readme"), std::nullopt },
        { "tilde user", QStringLiteral("~ann/x"), std::nullopt },
        { "not at start", QStringLiteral("see /etc/hosts"), std::nullopt },
        { "empty", QString(), std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextExtractor::path(c.text), c.expected);
    }
}

TEST(LinkDetector, RangesAreUtf16AndAddressesAbsolute)
{
    // The full-width at sign a Chinese keyboard types is part of the address,
    // which a mail program takes with the ASCII one.
    const QString text = QStringLiteral("👍🏽 example.com ann@example.org 发给bob＠example.com。");
    const auto links = LinkDetector::shared().links(text);
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].start, 5);
    EXPECT_EQ(links[0].length, 11);
    EXPECT_EQ(links[0].address, QStringLiteral("http://example.com"));
    EXPECT_EQ(links[1].address, QStringLiteral("mailto:ann@example.org"));
    EXPECT_EQ(links[1].scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(links[2].start, 35);
    EXPECT_EQ(links[2].length, 15);
    EXPECT_EQ(links[2].address, QStringLiteral("mailto:bob@example.com"));
}

TEST(LinkDetector, BadInputNeverBreaksIt)
{
    QString loneSurrogates = QStringLiteral("https://example.com/") + QChar(0xD800) + QStringLiteral("x ")
        + QChar(0xDC00) + QStringLiteral("example.com");
    const auto links = LinkDetector::shared().links(loneSurrogates);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].address, QStringLiteral("https://example.com/"));
    EXPECT_EQ(links[1].address, QStringLiteral("http://example.com"));

    // Large texts made of the characters the scanner lingers on stay linear.
    const QString adversarial[] = {
        QStringLiteral("a.").repeated(500'000),
        QStringLiteral("https://example.com/") + QStringLiteral(")").repeated(1'000'000),
        QStringLiteral("a").repeated(1'000'000) + QStringLiteral("@"),
        QStringLiteral("x://").repeated(250'000),
        QStringLiteral("中文 example.com 👨‍👩‍👧 ").repeated(40'000),
    };
    for (const QString& text : adversarial) {
        (void)TextExtractor::urls(text);
        (void)TextExtractor::emails(text);
        (void)TextExtractor::wholeStringURL(text);
        (void)TextExtractor::path(text);
    }
    EXPECT_EQ(TextExtractor::urls(adversarial[1]), QStringList { QStringLiteral("https://example.com/") });
}
