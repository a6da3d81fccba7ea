#include "QeltPlatform/overlay/OverlayActionButton.h"

#include "QeltPlatform/overlay/OverlayColors.h"
#include "QeltPlatform/overlay/OverlayToolAction.h"
#include "QeltPlatform/overlay/SymbolCatalog.h"

#include "OverlayFixture.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

using namespace qelt;
using namespace std::chrono_literals;
using Role = OverlayActionButton::Role;
using Surface = OverlayStyle::Surface;

namespace
{

class OverlayActionButtonTest : public test::OverlayTest
{
protected:
    QColor accent() const
    {
        return OverlayGeometry::style().accentColor(QPalette());
    }
    static QColor color(OverlayColor::Role role)
    {
        return OverlayColor::color(role, QPalette());
    }
    static OverlayAction labelled(OverlayAction action)
    {
        action.showsLabel = true;
        return action;
    }
};

TEST_F(OverlayActionButtonTest, ColourRules)
{
    const OverlayAction custom { QStringLiteral("A1"), QStringLiteral("sparkles"), QStringLiteral("润色"), std::nullopt,
        false, false, false, std::nullopt };
    QColor accentBackground = accent();
    accentBackground.setAlphaF(0.18f);
    const QColor clear(Qt::transparent);
    struct Case {
        const char* name;
        OverlayAction action;
        Role role;
        Surface surface;
        bool highlighted;
        QColor background, icon, label;
    };
    const Case cases[] = {
        { "capsule action", custom, Role::action, Surface::card, false, clear, accent(), accent() },
        { "more stays neutral", OverlayAction::more(), Role::action, Surface::card, false, clear,
            color(OverlayColor::Role::label), color(OverlayColor::Role::label) },
        { "tool on card", OverlayToolAction::copy(), Role::tool, Surface::card, false, clear,
            color(OverlayColor::Role::label), color(OverlayColor::Role::label) },
        { "tool chip on paper", OverlayToolAction::copy(), Role::tool, Surface::paper, false,
            color(OverlayColor::Role::quaternaryLabel), color(OverlayColor::Role::label),
            color(OverlayColor::Role::label) },
        { "hovered tool", OverlayToolAction::copy(), Role::tool, Surface::paper, true, accentBackground, accent(),
            accent() },
        { "hovered back keeps a secondary label", OverlayAction::back(), Role::tool, Surface::card, true,
            accentBackground, accent(), color(OverlayColor::Role::secondaryLabel) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setSurface(c.surface);
        OverlayActionButton button(c.action, std::nullopt, c.role);
        button.setHighlighted(c.highlighted);
        button.applyBackground();
        EXPECT_EQ(button.highlightColor(), c.background);
        if (!c.highlighted) {
            EXPECT_EQ(button.iconTint(), c.icon);
            EXPECT_EQ(button.labelColor(), c.label);
            continue;
        }
        // On the tinted highlight the colours keep their hue, a shade deeper
        // where they would not read: the label at 4.5:1, the symbol at 3:1.
        const QColor behind = OverlayColor::composite(c.background, QPalette().color(QPalette::Window));
        EXPECT_GE(OverlayColor::contrast(button.labelColor(), behind), 4.5);
        EXPECT_GE(OverlayColor::contrast(button.iconTint(), behind), 3.0);
        EXPECT_NEAR(button.labelColor().hslHueF(), c.label.hslHueF(), 0.01);
        EXPECT_NEAR(button.iconTint().hslHueF(), c.icon.hslHueF(), 0.01);
    }
}

TEST_F(OverlayActionButtonTest, HighlightInsetsAndRadius)
{
    struct Case {
        const char* name;
        bool label;
        Role role;
        Surface surface;
        QSize size;
        QRectF rect;
        double radius;
    };
    const Case cases[] = {
        { "action", false, Role::action, Surface::card, { 26, 30 }, { 2, 3, 22, 24 }, 8 },
        { "action with label", true, Role::action, Surface::paper, { 104, 30 }, { 3, 3, 98, 24 }, 8 },
        { "tool on card", false, Role::tool, Surface::card, { 30, 30 }, { 2, 3, 26, 24 }, 8 },
        { "tool on paper", false, Role::tool, Surface::paper, { 30, 38 }, { 1, 6, 28, 26 }, 12 },
        { "low tool on paper", false, Role::tool, Surface::paper, { 30, 30 }, { 1, 6, 28, 18 }, 9 },
        { "tool with label on paper", true, Role::tool, Surface::paper, { 104, 34 }, { 3, 3, 98, 28 }, 12 },
        { "grid tool with label on card", true, Role::tool, Surface::card, { 104, 34 }, { 3, 3, 98, 28 }, 8 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setSurface(c.surface);
        OverlayAction action = OverlayToolAction::copy();
        action.showsLabel = c.label;
        OverlayActionButton button(action, std::nullopt, c.role);
        button.resize(c.size);
        EXPECT_EQ(button.highlightRect(), c.rect);
        EXPECT_EQ(button.highlightRadius(), c.radius);
    }
}

TEST_F(OverlayActionButtonTest, IconAndLabelPlacement)
{
    OverlayActionButton plain(OverlayToolAction::copy(), 12, Role::tool);
    plain.resize(30, 30);
    EXPECT_EQ(plain.iconRect(), QRectF(7.5, 7.5, 15, 15));
    EXPECT_TRUE(plain.labelRect().isNull());
    EXPECT_TRUE(plain.chevronRect().isNull());

    OverlayAction submenu = OverlayAction::back();
    submenu.expandsToSubmenu = true;
    OverlayActionButton withLabel(submenu, std::nullopt, Role::tool);
    withLabel.resize(104, 34);
    EXPECT_EQ(withLabel.iconRect(), QRectF(10, 7, 20, 20));
    EXPECT_EQ(withLabel.labelRect().left(), 37);
    EXPECT_LE(withLabel.labelRect().right(), 96);
    // The chevron sits at the icon's lower trailing corner.
    EXPECT_EQ(withLabel.chevronRect().right(), 34);
    EXPECT_EQ(withLabel.chevronRect().bottom(), 30);
    EXPECT_EQ(withLabel.toolTip(), OverlayAction::back().title + QStringLiteral("（展开选择）"));
}

TEST_F(OverlayActionButtonTest, UnknownSymbolsAndUnreadableImagesFallBack)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a png");
    file.close();

    OverlayAction unknown { QStringLiteral("X"), QStringLiteral("no.such.symbol"), QStringLiteral("x"), std::nullopt,
        false, false, false, std::nullopt };
    EXPECT_EQ(OverlayActionButton(unknown, std::nullopt, Role::action).shownSymbol(), SymbolCatalog::fallbackSymbol);

    OverlayAction withBrokenImage = OverlayToolAction::copy();
    withBrokenImage.iconPath = broken;
    OverlayActionButton fromSymbol(withBrokenImage, std::nullopt, Role::action);
    EXPECT_FALSE(fromSymbol.showsImageFile());
    EXPECT_EQ(fromSymbol.shownSymbol(), QStringLiteral("doc.on.doc"));

    QImage red(40, 40, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const QString good = dir.filePath(QStringLiteral("icon.png"));
    ASSERT_TRUE(red.save(good));
    OverlayAction withImage = OverlayToolAction::copy();
    withImage.iconPath = good;
    OverlayActionButton fromFile(withImage, std::nullopt, Role::action);
    fromFile.resize(26, 30);
    EXPECT_TRUE(fromFile.showsImageFile());
    EXPECT_EQ(fromFile.iconRect().size(), QSizeF(20, 20));
    // A non-template image keeps its own colour; a template one takes the tint.
    QImage shot = fromFile.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(13, 15)), QColor(Qt::red));
    withImage.iconIsTemplate = true;
    OverlayActionButton tinted(withImage, std::nullopt, Role::action);
    tinted.resize(26, 30);
    shot = tinted.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(13, 15)).rgb(), tinted.iconTint().rgb());
}

TEST_F(OverlayActionButtonTest, PinningOnlyChangesThePinTool)
{
    OverlayActionButton copy(OverlayToolAction::copy(), 12, Role::tool);
    copy.setPinned(true);
    EXPECT_FALSE(copy.isPinned());
    EXPECT_EQ(copy.shownSymbol(), QStringLiteral("doc.on.doc"));

    OverlayActionButton pin(OverlayToolAction::pin(), 12, Role::tool);
    pin.setPinned(true);
    EXPECT_EQ(pin.shownSymbol(), QStringLiteral("pin.fill"));
    EXPECT_EQ(pin.toolTip(), QStringLiteral("取消固定浮层"));
    EXPECT_EQ(pin.accessibleName(), QStringLiteral("取消固定浮层"));
    QColor background = accent();
    background.setAlphaF(0.18f);
    EXPECT_EQ(pin.highlightColor(), background);
    EXPECT_EQ(pin.iconTint(), accent());
    pin.setPinned(false);
    EXPECT_EQ(pin.shownSymbol(), QStringLiteral("pin"));
    EXPECT_EQ(pin.toolTip(), QStringLiteral("固定浮层"));
}

TEST_F(OverlayActionButtonTest, ConfirmationLastsPointNineSecondsAfterTheLastFlash)
{
    OverlayActionButton button(labelled(OverlayToolAction::copy()), 12, Role::tool);
    const QColor green = color(OverlayColor::Role::systemGreen);
    button.flashConfirmation();
    EXPECT_TRUE(button.isConfirming());
    EXPECT_EQ(button.shownSymbol(), QStringLiteral("checkmark"));
    EXPECT_EQ(button.iconTint(), green);
    EXPECT_EQ(button.labelColor(), green);

    clock().advance(500ms);
    button.flashConfirmation();
    clock().advance(800ms); // 1.3 s after the first flash, 0.8 s after the second
    EXPECT_TRUE(button.isConfirming());
    // A palette change during the flash keeps the check green.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    button.setPalette(dark);
    button.applyBackground();
    EXPECT_EQ(button.iconTint(), OverlayColor::color(OverlayColor::Role::systemGreen, dark));
    EXPECT_EQ(button.shownSymbol(), QStringLiteral("checkmark"));

    clock().advance(100ms);
    EXPECT_FALSE(button.isConfirming());
    EXPECT_EQ(button.shownSymbol(), QStringLiteral("doc.on.doc"));
    // Afterwards the colours follow the new palette.
    EXPECT_EQ(button.iconTint(), OverlayColor::color(OverlayColor::Role::label, dark));
}

TEST_F(OverlayActionButtonTest, AConfirmationOutlivedByItsButtonDoesNothing)
{
    auto button = std::make_unique<OverlayActionButton>(OverlayToolAction::copy(), 12, Role::tool);
    button->flashConfirmation();
    button.reset();
    clock().advance(1s);
    EXPECT_FALSE(clock().hasPending());
}

} // namespace
