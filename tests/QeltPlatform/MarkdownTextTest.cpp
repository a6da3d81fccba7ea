#include "QeltPlatform/overlay/MarkdownText.h"

#include "QeltPlatform/overlay/OverlayTextViews.h"

#include <QTextDocument>

#include <gtest/gtest.h>

#include <functional>

using namespace qelt;
using OverlayColor::Role;

namespace
{

const QColor accent(200, 40, 120);

struct Probe {
    const StyledText& text;

    QStringList lines() const
    {
        QStringList result;
        for (const auto& block : text.blocks) {
            result.append(block.text());
        }
        return result;
    }
    ParagraphStyle paragraph(int block) const
    {
        return ParagraphStyle::of(text.blocks.at(block).format);
    }
    // The run of a block that contains the fragment.
    QTextCharFormat run(int block, const QString& fragment) const
    {
        for (const auto& run : text.blocks.at(block).runs) {
            if (run.text.contains(fragment)) {
                return run.format;
            }
        }
        ADD_FAILURE() << "no run with " << fragment.toStdString();
        return {};
    }
};

struct Case {
    const char* name;
    const char* markdown;
    QStringList lines;
    std::function<void(const Probe&, const OverlayStyle&)> check;
};

TEST(MarkdownTextTest, BlocksAndInlineStyles)
{
    const QString bullet = QStringLiteral("\u2022 ");
    const Case cases[] = {
        { "header then paragraph", "# 标题\n\n正文", { "标题", "正文" },
            [](const Probe& p, const OverlayStyle& s) {
                EXPECT_EQ(p.run(0, "标题").font().pixelSize(), 17);
                EXPECT_EQ(p.run(0, "标题").font().weight(), QFont::DemiBold);
                EXPECT_EQ(p.paragraph(0).spacingBefore, 10);
                EXPECT_EQ(p.run(1, "正文").font(), s.messageFont());
                EXPECT_EQ(p.paragraph(1).spacingAfter, 6);
                EXPECT_EQ(p.paragraph(1).lineSpacing, 2);
            } },
        { "header levels", "## two\n\n### three\n\n###### six", { "two", "three", "six" },
            [](const Probe& p, const OverlayStyle&) {
                EXPECT_EQ(p.run(0, "two").font().pixelSize(), 15);
                EXPECT_EQ(p.run(1, "three").font().pixelSize(), 14);
                EXPECT_EQ(p.run(2, "six").font().pixelSize(), 14);
            } },
        { "unordered list", "- one\n- two", { bullet + "one", bullet + "two" },
            [&](const Probe& p, const OverlayStyle&) {
                EXPECT_EQ(TextFormat::role(p.run(0, bullet)), Role::secondaryLabel);
                EXPECT_EQ(TextFormat::role(p.run(0, "one")), Role::label);
                EXPECT_EQ(p.paragraph(1).firstLineHeadIndent, 0);
                EXPECT_EQ(p.paragraph(1).headIndent, 18);
            } },
        { "ordered list", "1. one\n2. two", { "1. one", "2. two" }, nullptr },
        { "nested bullet in a numbered list", "1. one\n   - inner", { "1. one", bullet + "inner" },
            [](const Probe& p, const OverlayStyle&) {
                EXPECT_EQ(p.paragraph(1).firstLineHeadIndent, 18);
                EXPECT_EQ(p.paragraph(1).headIndent, 36);
            } },
        { "fenced code block", "```\nint a;\nint b;\n```", { QStringLiteral("int a;\u2028int b;") },
            [](const Probe& p, const OverlayStyle&) {
                const QTextCharFormat code = p.run(0, "int a;");
                EXPECT_EQ(code.font().pixelSize(), 12);
                EXPECT_TRUE(code.font().fixedPitch() || code.font().styleHint() == QFont::Monospace);
                // One shaded block, not a box per line.
                EXPECT_EQ(p.text.blocks.at(0).format.background().color(),
                    OverlayColor::color(Role::quaternaryLabel, QPalette()));
                EXPECT_EQ(code.background().style(), Qt::NoBrush);
                EXPECT_EQ(p.paragraph(0).headIndent, 10);
                EXPECT_EQ(p.paragraph(0).firstLineHeadIndent, 10);
            } },
        { "inline code", "use `ls -l` here", { "use ls -l here" },
            [](const Probe& p, const OverlayStyle& s) {
                EXPECT_EQ(p.run(0, "ls -l").font().pixelSize(), 12);
                EXPECT_EQ(
                    p.run(0, "ls -l").background().color(), OverlayColor::color(Role::quaternaryLabel, QPalette()));
                EXPECT_EQ(p.run(0, "use").background().style(), Qt::NoBrush);
                EXPECT_EQ(p.run(0, "use").font(), s.messageFont());
            } },
        { "emphasis and strikethrough", "**b** *i* ***bi*** ~~s~~", { "b i bi s" },
            [](const Probe& p, const OverlayStyle&) {
                EXPECT_TRUE(p.run(0, "b").font().bold());
                EXPECT_FALSE(p.run(0, "b").font().italic());
                EXPECT_TRUE(p.run(0, "i").font().italic());
                EXPECT_TRUE(p.run(0, "bi").font().bold());
                EXPECT_TRUE(p.run(0, "bi").font().italic());
                EXPECT_TRUE(p.run(0, "s").fontStrikeOut());
            } },
        { "Chinese emphasis takes weight, not a slant", "*重要* **很** *mixed 中文* *plain*",
            { "重要 很 mixed 中文 plain" },
            [](const Probe& p, const OverlayStyle&) {
                EXPECT_FALSE(p.run(0, "重要").font().italic());
                EXPECT_TRUE(p.run(0, "重要").font().bold());
                EXPECT_FALSE(p.run(0, "mixed").font().italic());
                EXPECT_TRUE(p.run(0, "plain").font().italic());
                EXPECT_FALSE(p.run(0, "plain").font().bold());
            } },
        { "link is coloured, not followable", "see [docs](https://example.com/x)", { "see docs" },
            [](const Probe& p, const OverlayStyle&) {
                const QTextCharFormat link = p.run(0, "docs");
                EXPECT_TRUE(link.fontUnderline());
                EXPECT_EQ(link.foreground().color(), accent);
                EXPECT_FALSE(link.isAnchor());
                EXPECT_TRUE(link.anchorHref().isEmpty());
            } },
        { "quote", "> quoted", { "quoted" },
            [](const Probe& p, const OverlayStyle&) {
                EXPECT_EQ(TextFormat::role(p.run(0, "quoted")), Role::secondaryLabel);
                EXPECT_EQ(p.paragraph(0).headIndent, 9);
                EXPECT_EQ(p.paragraph(0).firstLineHeadIndent, 9);
            } },
        { "thematic break", "above\n\n---\n\nbelow", { "above", QString(12, QChar(0x2500)), "below" },
            [](const Probe& p, const OverlayStyle&) {
                EXPECT_EQ(TextFormat::role(p.run(1, QString(QChar(0x2500)))), Role::tertiaryLabel);
            } },
        { "HTML shows as its text", "<img src=\"file:///etc/passwd\"> <script>alert(1)</script>",
            { "<img src=\"file:///etc/passwd\"> <script>alert(1)</script>" }, nullptr },
        { "an image shows its alternative text", "![a chart](file:///etc/passwd)", { "a chart" }, nullptr },
        { "empty text", "", { "" },
            [](const Probe& p, const OverlayStyle& s) {
                EXPECT_EQ(p.text.blocks.size(), 1);
                (void)s;
            } },
    };
    const OverlayStyle style;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StyledText text = MarkdownText::render(QString::fromUtf8(c.markdown), style, accent, QPalette());
        const Probe probe { text };
        EXPECT_EQ(probe.lines(), c.lines);
        for (const auto& run : text.runs()) {
            EXPECT_FALSE(run.text.contains(QChar::ObjectReplacementCharacter));
        }
        if (c.check) {
            c.check(probe, style);
        }
    }
}

TEST(MarkdownTextTest, NothingAnAnswerNamesIsEverLoaded)
{
    // A field that would report any resource request.
    class Recording : public OverlaySelectableTextField
    {
    public:
        QStringList requested;
        QVariant loadResource(int, const QUrl& url) override
        {
            requested.append(url.toString());
            return {};
        }
    };
    Recording field;
    field.resize(300, 200);
    field.setStyledText(MarkdownText::render(
        QStringLiteral("![x](file:///etc/passwd)\n\n<img src=\"file:///etc/hosts\">"), OverlayStyle(), accent));
    field.grab();
    EXPECT_TRUE(field.requested.isEmpty());
    EXPECT_EQ(field.toPlainText(), QStringLiteral("x\n<img src=\"file:///etc/hosts\">"));
}

TEST(MarkdownTextTest, PlainTextUsesTheMessageFontAndCommonParagraph)
{
    OverlayStyle style;
    style.lineSpacing = 5;
    const StyledText text = MarkdownText::plain(QStringLiteral("一\n二"), style, QPalette());
    ASSERT_EQ(text.blocks.size(), 2);
    EXPECT_EQ(text.toPlainText(), QStringLiteral("一\n二"));
    EXPECT_EQ(ParagraphStyle::of(text.blocks[1].format).lineSpacing, 5);
    EXPECT_EQ(ParagraphStyle::of(text.blocks[1].format).spacingAfter, 6);
    EXPECT_EQ(text.blocks[0].runs[0].format.font(), style.messageFont());
    EXPECT_EQ(TextFormat::role(text.blocks[0].runs[0].format), Role::label);
}

} // namespace
