#include "QeltPlatform/overlay/DictionaryTypesetter.h"

#include "OverlayFixture.h"

#include <QPalette>

using namespace qelt;
using OverlayColor::Role;
using Sense = OverlayDictEntry::Sense;

namespace
{

class DictionaryTypesetterTest : public test::OverlayTest
{
};

TEST_F(DictionaryTypesetterTest, HeadwordWithTheSelectionAsCaption)
{
    const OverlayStyle style;
    OverlayDictEntry entry { QStringLiteral("run"), QStringLiteral("running"), {}, {} };
    StyledText text = DictionaryTypesetter::headword(entry, style, QPalette());
    EXPECT_EQ(text.toPlainText(), QStringLiteral("run  划选 “running”"));
    ASSERT_EQ(text.runs().size(), 2);
    EXPECT_EQ(text.runs()[0].format.font().pixelSize(), 21);
    EXPECT_EQ(text.runs()[1].format.font().pixelSize(), 10);
    EXPECT_EQ(TextFormat::role(text.runs()[1].format), Role::tertiaryLabel);

    for (const std::optional<QString>& selection : { std::optional<QString>(), std::optional(QString()) }) {
        entry.selection = selection;
        EXPECT_EQ(DictionaryTypesetter::headword(entry, style, QPalette()).toPlainText(), QStringLiteral("run"));
    }
}

TEST_F(DictionaryTypesetterTest, PhoneticsAndRegionLabels)
{
    const OverlayStyle style;
    const StyledText text = DictionaryTypesetter::phonetic({ QStringLiteral("uk"), QStringLiteral("/rʌn/") }, style);
    EXPECT_EQ(text.toPlainText(), QStringLiteral("/rʌn/"));
    EXPECT_EQ(text.runs()[0].format.font(), style.dictPhoneticFont());
    EXPECT_EQ(TextFormat::role(text.runs()[0].format), Role::secondaryLabel);

    EXPECT_EQ(DictionaryTypesetter::regionLabel(QStringLiteral("uk")), QStringLiteral("英"));
    EXPECT_EQ(DictionaryTypesetter::regionLabel(QStringLiteral("us")), QStringLiteral("美"));
    EXPECT_EQ(DictionaryTypesetter::regionLabel(QStringLiteral("UK")), std::nullopt);
    EXPECT_EQ(DictionaryTypesetter::regionLabel(std::nullopt), std::nullopt);
}

TEST_F(DictionaryTypesetterTest, SensesHangAfterTheWidestLabel)
{
    const QColor accent(1, 2, 3);
    struct Case {
        const char* name;
        QList<Sense> senses;
        std::optional<double> indent; // nothing: no tab and no indent
        QString text;
    };
    const Case cases[] = {
        // Labels of 2 and 4 characters: 28 + 8.
        { "two labels", { { "v.", "跑" }, { "adj.", "快的" } }, 36, QStringLiteral("v.\t跑\nadj.\t快的") },
        { "a sense without label still tabs", { { "n.", "奔跑" }, { std::nullopt, "经营" } }, 22,
            QStringLiteral("n.\t奔跑\n\t经营") },
        { "an empty label counts", { { "", "a" } }, 8, QStringLiteral("\ta") },
        { "a wide label stops at 72", { { "transitive verb", "a" } }, 72, QStringLiteral("transitive verb\ta") },
        { "no labels", { { std::nullopt, "一" }, { std::nullopt, "二" } }, std::nullopt, QStringLiteral("一\n二") },
    };
    const OverlayStyle style;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StyledText text = DictionaryTypesetter::senses(c.senses, style, accent, QPalette());
        EXPECT_EQ(text.toPlainText(), c.text);
        for (const auto& block : text.blocks) {
            const ParagraphStyle paragraph = ParagraphStyle::of(block.format);
            EXPECT_EQ(paragraph.spacingAfter, 4);
            EXPECT_EQ(paragraph.lineSpacing, 2);
            EXPECT_EQ(paragraph.firstLineHeadIndent, 0);
            if (c.indent) {
                EXPECT_EQ(paragraph.headIndent, *c.indent);
                EXPECT_EQ(paragraph.tabStops, QList<double> { *c.indent });
                EXPECT_EQ(paragraph.defaultTabInterval, c.indent);
            } else {
                EXPECT_EQ(paragraph.headIndent, 0);
                EXPECT_TRUE(paragraph.tabStops.isEmpty());
            }
        }
        for (const auto& run : text.runs()) {
            if (TextFormat::role(run.format) == Role::accent) {
                EXPECT_EQ(run.format.foreground().color(), accent);
                EXPECT_EQ(run.format.font(), style.dictLabelFont());
            } else {
                EXPECT_EQ(run.format.font(), style.messageFont());
            }
        }
    }
}

TEST_F(DictionaryTypesetterTest, FooterAndSmallSizes)
{
    OverlayStyle style;
    style.fontSize = 11;
    const StyledText footer = DictionaryTypesetter::footer(QStringLiteral("词典 · CC-CEDICT"), style);
    EXPECT_EQ(footer.runs()[0].format.font().pixelSize(), 9);
    EXPECT_EQ(TextFormat::role(footer.runs()[0].format), Role::tertiaryLabel);
    const StyledText senses
        = DictionaryTypesetter::senses({ { QStringLiteral("n."), QStringLiteral("x") } }, style, Qt::red);
    EXPECT_EQ(senses.runs()[0].format.font().pixelSize(), 9);
}

TEST_F(DictionaryTypesetterTest, BadgeRedrawsInTheNewPaletteColours)
{
    DictRegionBadge badge(QStringLiteral("英"));
    badge.resize(24, 14);
    QPalette light;
    light.setColor(QPalette::Window, QColor(250, 250, 250));
    light.setColor(QPalette::WindowText, QColor(0, 0, 0));
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(20, 20, 20));
    dark.setColor(QPalette::WindowText, QColor(255, 255, 255));
    badge.setPalette(light);
    const QImage before = badge.grab().toImage();
    badge.setPalette(dark);
    const QImage after = badge.grab().toImage();
    // The corner stays clear (radius 4); the fill changes with the palette.
    EXPECT_EQ(before.pixelColor(0, 0).alpha(), 0);
    EXPECT_NE(before.pixelColor(3, 7), after.pixelColor(3, 7));
    EXPECT_EQ(badge.accessibleName(), QStringLiteral("英"));
}

} // namespace
