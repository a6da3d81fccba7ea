#include "QeltPlatform/overlay/OverlayStyle.h"

#include "QeltPlatform/overlay/OverlayColors.h"

#include "QeltCore/UserDefaults.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>

#include <gtest/gtest.h>

#include <cmath>

using namespace qelt;
using Surface = OverlayStyle::Surface;
using Accent = OverlayStyle::Accent;
using PopupSize = OverlayStyle::PopupSize;

namespace
{

TEST(OverlayStyleTest, DefaultStyleIsStoredInTheFixedKeyOrder)
{
    const OverlayStyle style = OverlayStyle::defaultStyle();
    EXPECT_EQ(style.surface, Surface::paper);
    EXPECT_EQ(style.accent, Accent::green);
    EXPECT_FALSE(style.fontName.has_value());
    EXPECT_EQ(style.fontSize, 13);
    EXPECT_EQ(style.lineSpacing, 2);
    EXPECT_EQ(style.popupSize, PopupSize::regular);
    EXPECT_EQ(OverlayStyleSetting::encode(style),
        QByteArray(R"({"surface":"paper","accent":"green","fontSize":13,"lineSpacing":2,"popupSize":"regular"})"));

    OverlayStyle named { Surface::glass, Accent::system, QStringLiteral("Noto Sans"), 14.5, 0, PopupSize::large };
    EXPECT_EQ(OverlayStyleSetting::encode(named),
        QByteArray(
            R"({"surface":"glass","accent":"system","fontName":"Noto Sans","fontSize":14.5,"lineSpacing":0,"popupSize":"large"})"));
}

TEST(OverlayStyleTest, SavedStylesLoadBackEqual)
{
    const OverlayStyle styles[] = {
        OverlayStyle::defaultStyle(),
        { Surface::card, Accent::graphite, QStringLiteral("DejaVu Serif"), 11, 4.5, PopupSize::compact },
        { Surface::glass, Accent::pink, QString(), 20, 0, PopupSize::large },
        // Stored sizes stay as they are, however odd.
        { Surface::paper, Accent::teal, std::nullopt, 1e300, -3, PopupSize::regular },
    };
    for (const OverlayStyle& style : styles) {
        SCOPED_TRACE(OverlayStyleSetting::encode(style).toStdString());
        UserDefaults defaults;
        OverlayStyleSetting::save(style, defaults);
        EXPECT_EQ(OverlayStyleSetting::load(defaults), style);
    }
}

TEST(OverlayStyleTest, AnUnusableStoredValueGivesTheWholeDefaultStyle)
{
    struct Case {
        const char* name;
        const char* json;
    };
    const Case cases[] = {
        { "no popupSize", R"({"surface":"card","accent":"blue","fontSize":12,"lineSpacing":1})" },
        { "no surface", R"({"accent":"blue","fontSize":12,"lineSpacing":1,"popupSize":"large"})" },
        { "unknown accent", R"({"surface":"card","accent":"red","fontSize":12,"lineSpacing":1,"popupSize":"large"})" },
        { "size as text", R"({"surface":"card","accent":"blue","fontSize":"12","lineSpacing":1,"popupSize":"large"})" },
        { "font name a number",
            R"({"surface":"card","accent":"blue","fontName":3,"fontSize":12,"lineSpacing":1,"popupSize":"large"})" },
        { "upper-case case",
            R"({"surface":"Card","accent":"blue","fontSize":12,"lineSpacing":1,"popupSize":"large"})" },
        { "an array", R"(["card"])" },
        { "broken JSON", R"({"surface":"card",)" },
        { "empty", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults defaults;
        defaults.setData(OverlayStyleSetting::key, QByteArray(c.json));
        EXPECT_EQ(OverlayStyleSetting::load(defaults), OverlayStyle::defaultStyle());
        // The stored value is left as it was.
        EXPECT_EQ(defaults.data(OverlayStyleSetting::key), QByteArray(c.json));
    }
    UserDefaults missing;
    EXPECT_EQ(OverlayStyleSetting::load(missing), OverlayStyle::defaultStyle());
}

TEST(OverlayStyleTest, KeysInAnyOrderNullFontNameAndExtraKeysAreRead)
{
    UserDefaults defaults;
    defaults.setData(OverlayStyleSetting::key,
        R"({"popupSize":"compact","extra":[1],"fontName":null,"lineSpacing":3,"fontSize":15,"accent":"orange","surface":"card"})");
    EXPECT_EQ(OverlayStyleSetting::load(defaults),
        (OverlayStyle { Surface::card, Accent::orange, std::nullopt, 15, 3, PopupSize::compact }));
}

TEST(OverlayStyleTest, GlassIsDrawnAsCardWithTheSameChrome)
{
    OverlayStyle style;
    style.surface = Surface::glass;
    EXPECT_EQ(style.effectiveSurface(), Surface::card);
    EXPECT_EQ(style.surface, Surface::glass);
    EXPECT_EQ(style.chrome(), OverlayStyle::SurfaceChrome::card);
    style.surface = Surface::paper;
    EXPECT_EQ(style.effectiveSurface(), Surface::paper);
    EXPECT_EQ(style.chrome(), OverlayStyle::SurfaceChrome::paper);
    EXPECT_EQ(OverlayStyle::SurfaceChrome::paper.cornerRadius, 20);
    EXPECT_EQ(OverlayStyle::SurfaceChrome::card.shadowRadius, 8);
}

TEST(OverlayStyleTest, MetricsFollowThePopupSize)
{
    struct Case {
        PopupSize size;
        OverlayStyle::Metrics metrics;
    };
    const Case cases[] = {
        { PopupSize::compact, { 24, 26, 15 } },
        { PopupSize::regular, { 26, 30, 17 } },
        { PopupSize::large, { 30, 36, 20 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(OverlayStyle::rawValue(c.size).toStdString());
        EXPECT_EQ(OverlayStyle::metrics(c.size), c.metrics);
    }
}

TEST(OverlayStyleTest, DictionaryFontsDeriveFromTheFontSizeWithLowerBounds)
{
    struct Case {
        double fontSize;
        int headword, label, caption, footer;
    };
    const Case cases[] = {
        { 13, 21, 11, 10, 10 },
        { 10, 16, 9, 9, 9 },
        { 11, 18, 9, 9, 9 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fontSize);
        OverlayStyle style;
        style.fontSize = c.fontSize;
        EXPECT_EQ(style.dictHeadwordFont().pixelSize(), c.headword);
        EXPECT_EQ(style.dictLabelFont().pixelSize(), c.label);
        EXPECT_EQ(style.dictCaptionFont().pixelSize(), c.caption);
        EXPECT_EQ(style.dictFooterFont().pixelSize(), c.footer);
        EXPECT_EQ(style.messageFont().pixelSize(), static_cast<int>(c.fontSize));
        EXPECT_EQ(style.dictLabelFont().weight(), QFont::DemiBold);
        EXPECT_EQ(style.dictCaptionFont().weight(), QFont::Medium);
    }
    // The headword is a serif face, the transcriptions a face with IPA glyphs.
    OverlayStyle style;
    const QFontInfo headword(style.dictHeadwordFont());
    EXPECT_TRUE(headword.family().contains(QStringLiteral("Serif"), Qt::CaseInsensitive))
        << headword.family().toStdString();
    EXPECT_TRUE(QFontMetrics(style.phoneticFont()).inFont(QChar(0x0259))); // ə
}

TEST(OverlayStyleTest, OddStoredSizesAreBoundedBeforeTheyReachAFont)
{
    struct Case {
        double stored;
        int pixels;
    };
    const Case cases[] = { { 0, 6 }, { -3, 6 }, { 1e300, 96 }, { std::nan(""), 13 }, { 13.4, 13 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        OverlayStyle style;
        style.fontSize = c.stored;
        style.lineSpacing = c.stored;
        EXPECT_EQ(style.messageFont().pixelSize(), c.pixels);
        EXPECT_GE(style.usableLineSpacing(), 0);
        EXPECT_LE(style.usableLineSpacing(), 48);
        EXPECT_LE(style.dictHeadwordFont().pixelSize(), 154);
    }
}

TEST(OverlayStyleTest, MissingOrEmptyFontNameTakesTheSystemFont)
{
    const QString system = OverlayStyle::systemFont(13).family();
    for (const std::optional<QString>& name :
        { std::optional<QString>(), std::optional(QString()), std::optional(QStringLiteral("No Such Font 42")) }) {
        OverlayStyle style;
        style.fontName = name;
        EXPECT_EQ(style.messageFont().family(), system);
        EXPECT_EQ(style.messageFont().pixelSize(), 13);
    }
    OverlayStyle serif;
    serif.fontName = QStringLiteral("DejaVu Serif");
    EXPECT_EQ(serif.messageFont().family(), QStringLiteral("DejaVu Serif"));
}

TEST(OverlayStyleTest, AccentsHaveDistinctLightAndDarkColoursAndNames)
{
    QPalette light;
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    light.setColor(QPalette::Highlight, QColor(1, 2, 3));
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    for (Accent accent : OverlayStyle::allAccents()) {
        SCOPED_TRACE(OverlayStyle::rawValue(accent).toStdString());
        EXPECT_FALSE(OverlayStyle::displayName(accent).isEmpty());
        if (accent == Accent::system) {
            EXPECT_EQ(OverlayStyle::accentColor(accent, light), QColor(1, 2, 3));
        } else {
            EXPECT_NE(OverlayStyle::accentColor(accent, light), OverlayStyle::accentColor(accent, dark));
        }
    }
    EXPECT_EQ(OverlayStyle::displayName(Accent::graphite), QStringLiteral("石墨"));
}

// Symbols, labels and captions are drawn in these colours on the overlay's
// window and text backgrounds: each must read there, in both modes.
TEST(OverlayStyleTest, AccentsAndLabelsReadOnBothModes)
{
    struct Mode {
        const char* name;
        QColor window;
        QColor base;
    };
    const Mode modes[] = {
        { "light", QColor(239, 239, 239), QColor(255, 255, 255) },
        { "dark", QColor(45, 45, 45), QColor(30, 30, 30) },
    };
    for (const Mode& mode : modes) {
        QPalette palette;
        palette.setColor(QPalette::Window, mode.window);
        palette.setColor(QPalette::Base, mode.base);
        palette.setColor(QPalette::WindowText, mode.window.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black));
        palette.setColor(QPalette::Highlight, QColor(48, 140, 198));
        for (Accent accent : OverlayStyle::allAccents()) {
            SCOPED_TRACE(std::string(mode.name) + " " + OverlayStyle::rawValue(accent).toStdString());
            const QColor color = OverlayStyle::accentColor(accent, palette);
            EXPECT_GE(OverlayColor::contrast(color, mode.window), 4.5);
            EXPECT_GE(OverlayColor::contrast(color, mode.base), 4.5);
        }
        for (auto role : { OverlayColor::Role::label, OverlayColor::Role::secondaryLabel,
                 OverlayColor::Role::tertiaryLabel, OverlayColor::Role::systemGreen, OverlayColor::Role::systemRed }) {
            SCOPED_TRACE(std::string(mode.name) + " role " + std::to_string(static_cast<int>(role)));
            QColor color = OverlayColor::color(role, palette);
            // Translucent text is seen over the window.
            const double a = color.alphaF();
            color = QColor::fromRgbF(color.redF() * a + mode.window.redF() * (1 - a),
                color.greenF() * a + mode.window.greenF() * (1 - a), color.blueF() * a + mode.window.blueF() * (1 - a));
            EXPECT_GE(OverlayColor::contrast(color, mode.window), 4.5);
        }
    }
}

TEST(OverlayStyleTest, ALegibleShadeKeepsAColourThatAlreadyReadsAndItsHue)
{
    QPalette light;
    light.setColor(QPalette::Window, QColor(255, 255, 255));
    light.setColor(QPalette::Base, QColor(255, 255, 255));
    EXPECT_EQ(OverlayColor::legible(QColor(0, 0, 0), light), QColor(0, 0, 0));
    const QColor pale(255, 149, 0);
    const QColor shade = OverlayColor::legible(pale, light);
    EXPECT_GE(OverlayColor::contrast(shade, Qt::white), 4.5);
    EXPECT_NEAR(shade.hslHueF(), pale.hslHueF(), 0.02);
    EXPECT_LT(shade.lightness(), pale.lightness());
    EXPECT_NEAR(OverlayColor::contrast(Qt::black, Qt::white), 21.0, 0.01);
}

// The application's selection colour is shaded until the selected text reads
// on it, also as item views draw it (a little translucent over the window or
// the field), for as long as the keeper lives and whenever the application
// palette changes: a pale selection under white text on a light theme, then a
// dark theme's light blue. Without the keeper a palette stays as it is set.
TEST(OverlayStyleTest, TheSelectionIsShadedForEveryPaletteWhileKept)
{
    const auto themed = [](const QColor& window, const QColor& base, const QColor& highlight) {
        QPalette palette = QApplication::palette();
        for (auto group : { QPalette::Active, QPalette::Inactive }) {
            palette.setColor(group, QPalette::Window, window);
            palette.setColor(group, QPalette::Base, base);
            palette.setColor(group, QPalette::Highlight, highlight);
            palette.setColor(group, QPalette::HighlightedText, Qt::white);
        }
        return palette;
    };
    const auto readsAsDrawn = [](const QPalette& palette, QPalette::ColorGroup group) {
        const QColor text = palette.color(group, QPalette::HighlightedText);
        QColor selection = palette.color(group, QPalette::Highlight);
        if (OverlayColor::contrast(selection, text) < 4.5) {
            return false;
        }
        selection.setAlphaF(0.88f);
        for (QPalette::ColorRole role : { QPalette::Window, QPalette::Base }) {
            const QColor drawn = OverlayColor::composite(selection, palette.color(group, role));
            if (OverlayColor::contrast(drawn, text) < 4.5) {
                return false;
            }
        }
        return true;
    };
    const QPalette former = QApplication::palette();
    const QColor pale(200, 225, 255);
    const QColor lightBlue(61, 174, 233);
    QApplication::setPalette(themed(QColor(239, 239, 239), Qt::white, pale));
    {
        const OverlayColor::LegibleSelection keeper;
        for (auto group : { QPalette::Active, QPalette::Inactive }) {
            EXPECT_TRUE(readsAsDrawn(QApplication::palette(), group)) << group;
            EXPECT_NEAR(QApplication::palette().color(group, QPalette::Highlight).hslHueF(), pale.hslHueF(), 0.02);
        }
        QApplication::setPalette(themed(QColor(45, 45, 48), QColor(30, 30, 32), lightBlue));
        for (auto group : { QPalette::Active, QPalette::Inactive }) {
            EXPECT_TRUE(readsAsDrawn(QApplication::palette(), group)) << group;
            EXPECT_NEAR(QApplication::palette().color(group, QPalette::Highlight).hslHueF(), lightBlue.hslHueF(), 0.02);
        }
    }
    QApplication::setPalette(themed(QColor(45, 45, 48), QColor(30, 30, 32), lightBlue));
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), lightBlue) << "no longer kept";
    QApplication::setPalette(former);
}

// The desktop's theme changes while the keeper lives: the application palette
// takes the new theme's colours but keeps the roles set on it, among them the
// selection colour shaded for the former theme. That shade gives way to the
// theme's own selection colour, shaded for the new palette.
TEST(OverlayStyleTest, AShadeForTheFormerThemeGivesWayToTheNewThemesSelection)
{
    const QPalette former = QApplication::palette();
    QApplication::setPalette(QPalette());
    const QPalette theme = QApplication::palette();
    const QColor themeOwn = theme.color(QPalette::Active, QPalette::Highlight);
    {
        const OverlayColor::LegibleSelection keeper;
        const QColor ours = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
        if (ours == themeOwn) {
            GTEST_SKIP() << "the desktop's selection colour reads as it is";
        }
        // What the theme change leaves: new colours, the former shade kept.
        QPalette switched = QApplication::palette();
        for (auto group : { QPalette::Active, QPalette::Inactive }) {
            switched.setColor(group, QPalette::Window, QColor(45, 45, 48));
            switched.setColor(group, QPalette::WindowText, Qt::white);
            switched.setColor(group, QPalette::Base, QColor(30, 30, 32));
            switched.setColor(group, QPalette::Text, Qt::white);
        }
        QPalette fresh = switched;
        for (auto group : { QPalette::Active, QPalette::Inactive }) {
            fresh.setColor(group, QPalette::Highlight, theme.color(group, QPalette::Highlight));
        }
        const QColor expected = OverlayColor::withLegibleSelection(fresh).color(QPalette::Active, QPalette::Highlight);
        ASSERT_NE(expected, ours) << "the dark palette needs another shade";
        QApplication::setPalette(switched);
        EXPECT_EQ(QApplication::palette().color(QPalette::Active, QPalette::Highlight), expected);
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(45, 45, 48));
    }
    QApplication::setPalette(former);
}

// The answer's column clears its window and text backgrounds so that the
// surface shows through; its symbols must still be drawn for the mode.
TEST(OverlayStyleTest, AClearedBackgroundTakesTheModeFromTheText)
{
    QPalette light;
    light.setColor(QPalette::Window, Qt::transparent);
    light.setColor(QPalette::Base, Qt::transparent);
    light.setColor(QPalette::WindowText, Qt::black);
    QPalette dark = light;
    dark.setColor(QPalette::WindowText, Qt::white);
    EXPECT_FALSE(OverlayColor::isDark(light));
    EXPECT_TRUE(OverlayColor::isDark(dark));
    EXPECT_GE(OverlayColor::contrast(OverlayStyle::accentColor(Accent::green, light), Qt::white), 4.5);
    EXPECT_GE(OverlayColor::contrast(OverlayStyle::accentColor(Accent::green, dark), QColor(30, 30, 30)), 4.5);
}

} // namespace

// The interface font: one face for the application, its menus and the
// overlay. In Chinese the Chinese face leads and its dash "——" reads as one
// line (each dash inked across its whole width, not two Latin dashes with a
// gap); in English the desktop's face leads, with its Latin quotes.
TEST(OverlayStyleTest, TheInterfaceFontIsOneFacePerLanguage)
{
    if (!QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK SC"))) {
        GTEST_SKIP() << "the Simplified Chinese face is not installed";
    }
    const QFont before = QApplication::font();
    const QFont menuBefore = QApplication::font("QMenu");
    const QString desktop = QFontInfo(before).family();
    for (const bool chinese : { true, false }) {
        SCOPED_TRACE(chinese ? "Chinese" : "English");
        QApplication::setFont(menuBefore, "QMenu");
        QApplication::setFont(before);
        OverlayStyle::installInterfaceFont(chinese);
        const QString face = QFontInfo(QApplication::font()).family();
        EXPECT_EQ(face, chinese ? QStringLiteral("Noto Sans CJK SC") : desktop);
        EXPECT_EQ(QFontInfo(QApplication::font("QMenu")).family(), face);
        EXPECT_EQ(QFontInfo(OverlayStyle::systemFont(13)).family(), face);
        EXPECT_EQ(QApplication::font().pointSizeF(), before.pointSizeF());
        if (chinese) {
            const QFontMetricsF metrics(OverlayStyle::systemFont(20));
            const QString dash = QStringLiteral("—");
            EXPECT_GE(metrics.boundingRect(dash).width(), 0.9 * metrics.horizontalAdvance(dash));
        }
    }
    QApplication::setFont(menuBefore, "QMenu");
    QApplication::setFont(before);
}
