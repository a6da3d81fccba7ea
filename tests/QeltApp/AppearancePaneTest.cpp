#include "QeltApp/settings/AppearancePaneView.h"

#include "QeltApp/settings/OverlayPreviewHost.h"
#include "QeltApp/settings/PaneAccessibility.h"
#include "QeltPlatform/overlay/BlurSurface.h"
#include "QeltPlatform/overlay/OverlayActionBar.h"
#include "QeltPlatform/overlay/OverlayActionButton.h"
#include "QeltPlatform/overlay/OverlayColors.h"
#include "QeltPlatform/overlay/OverlayGeometry.h"
#include "QeltCore/Strings.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QFile>
#include <QDirIterator>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QSet>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace qelt;
using Surface = OverlayStyle::Surface;

namespace
{

class AppearancePaneTest : public ::testing::Test
{
public:
    ~AppearancePaneTest() override
    {
        // The live style belongs to the whole process.
        OverlayGeometry::setStyle(previousStyle);
    }

    SettingsContext context()
    {
        SettingsContext c;
        c.onOverlayStyleChanged = [this](const OverlayStyle& style) { changes << style; };
        return c;
    }

    void open(const OverlayStyle& style)
    {
        pane = std::make_unique<AppearancePaneView>(context(), style);
        pane->resize(620, 900);
        pane->show();
    }

    template <typename T> T* find(const QString& name)
    {
        T* found = pane->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    void click(const QString& name)
    {
        QTest::mouseClick(find<QAbstractButton>(name), Qt::LeftButton);
    }
    void chooseFont(const QString& data)
    {
        auto* box = find<QComboBox>("fontFamily");
        const int index = box->findData(data);
        ASSERT_GE(index, 0);
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
    }
    const BlurSurface& surface()
    {
        return dynamic_cast<const BlurSurface&>(*pane->preview()->surface());
    }

    OverlayStyle previousStyle = OverlayGeometry::style();
    QList<OverlayStyle> changes;
    std::unique_ptr<AppearancePaneView> pane;
};

TEST_F(AppearancePaneTest, ShowingThePaneCallsNothing)
{
    OverlayStyle odd = OverlayStyle::defaultStyle();
    odd.surface = Surface::glass;
    odd.fontName = "No Such Family";
    odd.fontSize = 30;
    odd.lineSpacing = 12;
    for (const OverlayStyle& style : { OverlayStyle::defaultStyle(), odd }) {
        open(style);
        QTest::qWait(20);
        EXPECT_EQ(changes, QList<OverlayStyle> {});
        EXPECT_EQ(pane->style(), style);
        EXPECT_EQ(find<QComboBox>("fontFamily")->currentText(),
            style.fontName ? *style.fontName : QStringLiteral("系统默认"));
    }
}

// Each control makes one call for each real change, with the whole new style,
// and none when it sets the value the style already holds.
TEST_F(AppearancePaneTest, EveryControlCallsOncePerChange)
{
    open(OverlayStyle::defaultStyle());
    // The first family of the list, after "系统默认" and the line under it.
    const QString family = find<QComboBox>("fontFamily")->itemData(2).toString();
    ASSERT_FALSE(family.isEmpty());
    struct Step {
        const char* what;
        std::function<void(AppearancePaneTest&)> act;
        std::function<void(OverlayStyle&)> expect; // null: no call
    };
    const Step steps[] = {
        { "paper again", [](AppearancePaneTest& t) { t.click("surface.0"); }, nullptr },
        { "card", [](AppearancePaneTest& t) { t.click("surface.1"); },
            [](OverlayStyle& s) { s.surface = Surface::card; } },
        { "glass", [](AppearancePaneTest& t) { t.click("surface.2"); },
            [](OverlayStyle& s) { s.surface = Surface::glass; } },
        { "large", [](AppearancePaneTest& t) { t.click("popupSize.2"); },
            [](OverlayStyle& s) { s.popupSize = OverlayStyle::PopupSize::large; } },
        { "green again", [](AppearancePaneTest& t) { t.click("accent.green"); }, nullptr },
        { "blue", [](AppearancePaneTest& t) { t.click("accent.blue"); },
            [](OverlayStyle& s) { s.accent = OverlayStyle::Accent::blue; } },
        { "a family", [&](AppearancePaneTest& t) { t.chooseFont(family); },
            [&](OverlayStyle& s) { s.fontName = family; } },
        { "the same family", [&](AppearancePaneTest& t) { t.chooseFont(family); }, nullptr },
        { "system font", [](AppearancePaneTest& t) { t.chooseFont(QString()); },
            [](OverlayStyle& s) { s.fontName.reset(); } },
        { "larger", [](AppearancePaneTest& t) { t.click("fontLarger"); }, [](OverlayStyle& s) { s.fontSize = 14; } },
        { "smaller", [](AppearancePaneTest& t) { t.click("fontSmaller"); }, [](OverlayStyle& s) { s.fontSize = 13; } },
        { "spacing 5", [](AppearancePaneTest& t) { t.find<QSlider>("lineSpacing")->setValue(5); },
            [](OverlayStyle& s) { s.lineSpacing = 5; } },
        { "spacing 5 again", [](AppearancePaneTest& t) { t.find<QSlider>("lineSpacing")->setValue(5); }, nullptr },
        { "preview the result", [](AppearancePaneTest& t) { t.click("previewShape.1"); }, nullptr },
        { "preview the buttons", [](AppearancePaneTest& t) { t.click("previewShape.0"); }, nullptr },
    };
    OverlayStyle expected = OverlayStyle::defaultStyle();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        changes.clear();
        step.act(*this);
        if (step.expect) {
            step.expect(expected);
            EXPECT_EQ(changes, QList<OverlayStyle> { expected });
        } else {
            EXPECT_EQ(changes, QList<OverlayStyle> {});
        }
        EXPECT_EQ(pane->style(), expected);
        EXPECT_EQ(OverlayGeometry::style(), expected) << "the preview shows what was chosen";
    }
    EXPECT_EQ(find<QLabel>("accentName")->text(), "蓝");
    EXPECT_EQ(find<QLabel>("metrics")->text(), "图标 20 pt，按钮 30×36 pt");
    EXPECT_EQ(find<QLabel>("lineSpacingValue")->text(), "5 pt");
}

TEST_F(AppearancePaneTest, TheGlassNoteShowsWhileGlassIsChosen)
{
    open(OverlayStyle::defaultStyle());
    auto* note = find<QLabel>("glassNote");
    EXPECT_FALSE(note->isVisible());
    click("surface.2");
    EXPECT_TRUE(note->isVisible());
    click("surface.1");
    EXPECT_FALSE(note->isVisible());
}

// A stored size off the controls' grid is shown by its whole number and kept
// until the user changes that very value; a step lands back on the grid.
TEST_F(AppearancePaneTest, StoredValuesOffTheGridSurviveUntilChanged)
{
    struct Case {
        double fontSize;
        double lineSpacing;
        const char* sizeLabel;
        const char* spacingLabel;
        const char* step; // the stepper button pressed
        double stepped;
    };
    const Case cases[] = {
        { 13.5, 2.5, "13 pt", "2 pt", "fontLarger", 14 },
        { 13.5, 2.5, "13 pt", "2 pt", "fontSmaller", 13 },
        { 30, 12, "30 pt", "12 pt", "fontSmaller", 18 },
        { 9, 0, "9 pt", "0 pt", "fontLarger", 11 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fontSize);
        OverlayStyle stored = OverlayStyle::defaultStyle();
        stored.fontSize = c.fontSize;
        stored.lineSpacing = c.lineSpacing;
        changes.clear();
        open(stored);
        EXPECT_EQ(find<QLabel>("fontSizeValue")->text(), c.sizeLabel);
        EXPECT_EQ(find<QLabel>("lineSpacingValue")->text(), c.spacingLabel);
        EXPECT_EQ(find<QToolButton>("fontLarger")->isEnabled(), c.fontSize < AppearancePaneView::maximumFontSize);

        click("accent.teal");
        ASSERT_EQ(changes.size(), 1);
        EXPECT_EQ(changes[0].fontSize, c.fontSize);
        EXPECT_EQ(changes[0].lineSpacing, c.lineSpacing);

        click(c.step);
        ASSERT_EQ(changes.size(), 2);
        EXPECT_EQ(changes[1].fontSize, c.stepped);
        EXPECT_EQ(changes[1].lineSpacing, c.lineSpacing);
    }
}

TEST_F(AppearancePaneTest, ThePreviewMakesANewSurfaceOnlyWhenTheDrawnKindChanges)
{
    open(OverlayStyle::defaultStyle());
    OverlayPreviewHost* preview = pane->preview();
    EXPECT_EQ(preview->surfaceKind(), Surface::paper);
    EXPECT_TRUE(surface().showsPaper());
    EXPECT_EQ(surface().currentShape(), OverlayShape::capsule);
    EXPECT_EQ(preview->height(), 90);

    struct Step {
        const char* what;
        const char* click;
        Surface kind;
        bool replaced;
    };
    const Step steps[] = {
        { "paper to card", "surface.1", Surface::card, true },
        // Glass is drawn as card: the surface stays and is restyled.
        { "card to glass", "surface.2", Surface::card, false },
        { "glass to card", "surface.1", Surface::card, false },
        { "an accent", "accent.pink", Surface::card, false },
        { "the result preview", "previewShape.1", Surface::card, false },
        { "card to paper", "surface.0", Surface::paper, true },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const QPointer<QWidget> before = preview->surface()->widget();
        click(step.click);
        EXPECT_EQ(preview->surfaceKind(), step.kind);
        EXPECT_EQ(surface().showsPaper(), step.kind == Surface::paper);
        EXPECT_EQ(before.isNull(), step.replaced);
        EXPECT_EQ(preview->surface()->widget()->parentWidget(), preview);
    }
    EXPECT_TRUE(preview->showingMessage());
    EXPECT_EQ(preview->height(), 150);
    EXPECT_EQ(surface().currentShape(), OverlayShape::panel);
    ASSERT_TRUE(surface().currentMessage());
    EXPECT_EQ(surface().currentMessage()->text(), OverlayPreviewHost::sampleText());
    // The surface is centred in the host.
    const QRect frame = preview->surface()->widget()->geometry();
    EXPECT_LE(std::abs(frame.center().x() - preview->rect().center().x()), 1);
    EXPECT_LE(std::abs(frame.center().y() - preview->rect().center().y()), 1);
}

TEST_F(AppearancePaneTest, HoverHighlightsTheButtonUnderThePointerAndClicksDoNothing)
{
    open(OverlayStyle::defaultStyle());
    OverlayPreviewHost* preview = pane->preview();
    const auto buttons = surface().bar()->capsuleButtons();
    ASSERT_EQ(buttons.size(), 2);
    const QPoint first = buttons[0]->mapTo(preview, buttons[0]->rect().center());
    QMouseEvent move(QEvent::MouseMove, QPointF(first), preview->mapToGlobal(QPointF(first)), Qt::NoButton,
        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(preview, &move);
    EXPECT_TRUE(buttons[0]->isHighlighted());
    EXPECT_FALSE(buttons[1]->isHighlighted());
    QTest::mouseClick(preview, Qt::LeftButton, {}, first);
    EXPECT_EQ(changes, QList<OverlayStyle> {});
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(preview, &leave);
    EXPECT_FALSE(buttons[0]->isHighlighted());
}

// The chosen segment is filled with the accent (the highlight), the others
// with the button colour, in light and dark palettes alike.
// The chosen segment is filled with the selection colour, shaded where the
// selected text would not read on it (a dark desktop's light blue under white
// text); the others with the button colour.
TEST_F(AppearancePaneTest, TheChosenSegmentIsFilledWithTheHighlightItsTextReadsOn)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        open(OverlayStyle::defaultStyle());
        if (dark) {
            QPalette palette = pane->palette();
            palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2d));
            palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3c));
            palette.setColor(QPalette::ButtonText, Qt::white);
            palette.setColor(QPalette::WindowText, Qt::white);
            palette.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
            pane->setPalette(palette);
        }
        QApplication::processEvents();
        auto* chosen = find<QAbstractButton>("surface.0");
        auto* other = find<QAbstractButton>("surface.1");
        ASSERT_TRUE(chosen && other);
        ASSERT_TRUE(chosen->isChecked());
        const QPoint inside(4, chosen->height() / 2);
        const QColor fill = chosen->grab().toImage().pixelColor(inside);
        const QColor highlight = chosen->palette().color(QPalette::Highlight);
        EXPECT_NEAR(fill.hslHueF(), highlight.hslHueF(), 0.02) << fill.name().toStdString();
        EXPECT_GE(OverlayColor::contrast(fill, chosen->palette().color(QPalette::HighlightedText)), 4.5)
            << fill.name().toStdString();
        EXPECT_EQ(chosen->palette().color(QPalette::ButtonText), chosen->palette().color(QPalette::HighlightedText))
            << "its text in the selected text's colour";
        EXPECT_EQ(other->grab().toImage().pixelColor(inside), other->palette().color(QPalette::Button));
    }
}

namespace
{

// A TrueType font of this system copied into `folder` under a foundry of the
// test's own (its OS/2 vendor tag) and added to the application: Qt then knows
// the family from two foundries and names each "Family [Foundry]". The added
// font's identifier, or -1.
int addFontOfAnotherFoundry(const QString& folder)
{
    QDirIterator files(
        QStringLiteral("/usr/share/fonts"), { QStringLiteral("*.ttf") }, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        QByteArray font = file.readAll();
        const auto be = [&font](qsizetype at, int bytes) {
            quint32 value = 0;
            for (int i = 0; i < bytes; ++i) {
                value = (value << 8) | quint8(font.at(at + i));
            }
            return value;
        };
        if (font.size() < 12) {
            continue;
        }
        const quint32 tables = be(4, 2);
        for (quint32 table = 0; table < tables && 12 + 16 * (table + 1) <= quint32(font.size()); ++table) {
            const qsizetype record = 12 + 16 * qsizetype(table);
            const qsizetype vendor = qsizetype(be(record + 8, 4)) + 58;
            if (font.mid(record, 4) != "OS/2" || vendor + 4 > font.size()) {
                continue;
            }
            font.replace(vendor, 4, "QTST");
            QFile copy(QDir(folder).filePath(QStringLiteral("other-foundry.ttf")));
            if (copy.open(QIODevice::WriteOnly) && copy.write(font) == font.size()) {
                copy.close();
                return QFontDatabase::addApplicationFont(copy.fileName());
            }
        }
    }
    return -1;
}

} // namespace

// The font list names a family as the user knows it, once, without the
// foundry tag by which Qt tells apart a family that several foundries make
// ("C059", not "C059 [UKWN]" and "C059 [urw]"); a family stored with such a
// tag shows by its name.
TEST_F(AppearancePaneTest, FontsAreListedOnceByTheirFamilyNames)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const int added = addFontOfAnotherFoundry(folder.path());
    ASSERT_GE(added, 0) << "no TrueType font of this system could be copied";
    const QString family = QFontDatabase::applicationFontFamilies(added).value(0);
    const QStringList known = QFontDatabase::families();
    ASSERT_TRUE(known.contains(family + QStringLiteral(" [QTST]"))) << known.join(", ").toStdString();

    OverlayStyle stored = OverlayStyle::defaultStyle();
    stored.fontName = family + QStringLiteral(" [QTST]");
    open(stored);
    auto* box = find<QComboBox>("fontFamily");
    QStringList listed;
    for (int i = 0; i < box->count(); ++i) {
        listed << box->itemText(i);
    }
    EXPECT_EQ(listed.count(family), 1) << listed.join(", ").toStdString();
    static const QRegularExpression tag(QStringLiteral("\\s*\\[[^\\]]*\\]$"));
    EXPECT_TRUE(listed.filter(tag).isEmpty()) << listed.filter(tag).join(", ").toStdString();
    QStringList missing;
    for (const QString& each : known) {
        if (!listed.contains(QString(each).remove(tag))) {
            missing << each;
        }
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
    EXPECT_EQ(box->currentText(), family);
    EXPECT_EQ(changes, QList<OverlayStyle> {});

    // Chosen, the family is stored by its name.
    chooseFont(family);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].fontName, std::optional(family));
    pane.reset();
    QFontDatabase::removeApplicationFont(added);
}

TEST_F(AppearancePaneTest, EveryControlHasAnAccessibleNameAndEveryFieldALabel)
{
    open(OverlayStyle::defaultStyle());
    for (QWidget* control : pane->findChildren<QWidget*>()) {
        if (qobject_cast<QComboBox*>(control) || qobject_cast<QAbstractButton*>(control)
            || qobject_cast<QSlider*>(control)) {
            SCOPED_TRACE(control->objectName().toStdString());
            EXPECT_FALSE(control->accessibleName().isEmpty());
        }
    }
    for (const char* name : { "fontFamily", "fontSize", "lineSpacing" }) {
        SCOPED_TRACE(name);
        bool labelled = false;
        for (QLabel* label : pane->findChildren<QLabel*>()) {
            labelled = labelled || (label->buddy() && label->buddy()->objectName() == name);
        }
        EXPECT_TRUE(labelled);
    }
}

// Every row of the pane, in the result text's section as in the overlay's,
// stands on one label column: its field (or what holds it beside its label,
// the slider between its captions) starts where every other one does, in
// both languages.
TEST_F(AppearancePaneTest, TheRowsOfEverySectionStartTheirFieldsAtOnePlace)
{
    for (const bool english : { false, true }) {
        SCOPED_TRACE(english ? "English" : "Chinese");
        if (english) {
            ASSERT_TRUE(strings::installTranslations(QStringLiteral("en")));
        }
        open(OverlayStyle::defaultStyle());
        QApplication::processEvents();
        QStringList starts;
        QSet<int> places;
        for (QLabel* label : pane->findChildren<QLabel*>()) {
            const QWidget* field = label->buddy();
            if (!field || !label->isVisible()) {
                continue;
            }
            while (field->parentWidget() && field->parentWidget() != label->parentWidget()) {
                field = field->parentWidget();
            }
            const int x = field->mapTo(pane.get(), QPoint(0, 0)).x();
            starts << label->text() + QStringLiteral(" at ") + QString::number(x);
            places.insert(x);
        }
        if (english) {
            strings::removeTranslations();
        }
        EXPECT_EQ(starts.size(), 5) << starts.join(", ").toStdString();
        EXPECT_EQ(places.size(), 1) << starts.join(", ").toStdString();
    }
}

// The accent colours are one choice, as a keyboard and a screen reader meet
// them: each a radio button named after its colour, one Tab stop (the chosen
// colour), and the arrow keys choose the next colour and take the focus to it.
TEST_F(AppearancePaneTest, TheAccentsAreOneChoiceMadeWithTheArrowKeys)
{
    open(OverlayStyle::defaultStyle());
    pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    const QList<OverlayStyle::Accent>& accents = OverlayStyle::allAccents();
    QList<QAbstractButton*> swatches;
    for (OverlayStyle::Accent accent : accents) {
        SCOPED_TRACE(OverlayStyle::rawValue(accent).toStdString());
        auto* swatch = find<QAbstractButton>(QStringLiteral("accent.") + OverlayStyle::rawValue(accent));
        ASSERT_NE(swatch, nullptr);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(swatch);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::RadioButton);
        EXPECT_EQ(accessible->text(QAccessible::Name), OverlayStyle::displayName(accent));
        EXPECT_EQ(accessible->state().checked, accent == OverlayStyle::defaultStyle().accent);
        swatches << swatch;
    }
    const auto swatchStops = [&] {
        QList<QAbstractButton*> stops;
        for (QWidget* stop : PaneKit::tabStops(pane.get())) {
            if (swatches.contains(stop)) {
                stops << static_cast<QAbstractButton*>(stop);
            }
        }
        return stops;
    };
    const qsizetype chosen = accents.indexOf(OverlayStyle::defaultStyle().accent);
    ASSERT_EQ(swatchStops(), QList<QAbstractButton*> { swatches[chosen] });

    // A key as the desktop hands it in: to the widget with the focus.
    const auto press = [](Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &event);
    };
    const qsizetype next = chosen + 1 < swatches.size() ? chosen + 1 : chosen - 1;
    swatches[chosen]->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(swatches[chosen]->hasFocus());
    press(next > chosen ? Qt::Key_Right : Qt::Key_Left);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].accent, accents[next]);
    EXPECT_TRUE(swatches[next]->hasFocus());
    EXPECT_TRUE(swatches[next]->isChecked());
    EXPECT_FALSE(swatches[chosen]->isChecked());
    EXPECT_EQ(swatchStops(), QList<QAbstractButton*> { swatches[next] });

    press(next > chosen ? Qt::Key_Left : Qt::Key_Right);
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[1].accent, accents[chosen]);
    EXPECT_TRUE(swatches[chosen]->hasFocus());
}

} // namespace
