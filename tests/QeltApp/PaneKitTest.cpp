#include "QeltApp/settings/PaneKit.h"
#include "QeltApp/settings/SettingsRow.h"
#include "QeltCore/Strings.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

using namespace qelt;

namespace
{

double luminance(const QColor& colour)
{
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette paletteWithWindow(const QColor& window, const QColor& text)
{
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    return palette;
}

struct English {
    English()
    {
        EXPECT_TRUE(strings::installTranslations(QStringLiteral("en")));
    }
    ~English()
    {
        strings::removeTranslations();
    }
};

} // namespace

// A switch reports a user's change (click or Space) once, and never a change
// made by code: filling a pane must not look like the user's doing.
TEST(ToggleSwitch, ReportsTheUsersChangesOnly)
{
    QWidget window;
    auto* toggle = new ToggleSwitch(QStringLiteral("显示"), &window);
    window.show();
    QSignalSpy clicks(toggle, &QAbstractButton::clicked);

    toggle->setChecked(true);
    toggle->setChecked(false);
    EXPECT_EQ(clicks.count(), 0);

    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_TRUE(clicks.at(0).at(0).toBool());
    toggle->setFocus();
    QTest::keyClick(toggle, Qt::Key_Space);
    ASSERT_EQ(clicks.count(), 2);
    EXPECT_FALSE(clicks.at(1).at(0).toBool());
    EXPECT_EQ(toggle->accessibleName(), "显示");
    EXPECT_NE(toggle->focusPolicy(), Qt::NoFocus);
}

TEST(SegmentedControl, ReportsAPickOncePerRealChange)
{
    QWidget window;
    auto* control = new SegmentedControl({ "纸面", "卡片", "玻璃" }, QStringLiteral("浮层材质"), &window);
    window.show();
    QSignalSpy picks(control, &SegmentedControl::picked);
    EXPECT_EQ(control->currentIndex(), 0);

    control->setCurrentIndex(2);
    EXPECT_EQ(control->currentIndex(), 2);
    EXPECT_EQ(picks.count(), 0) << "set from code";

    struct Click {
        int segment;
        int expectedPicks;
    };
    // The segment already chosen (2, set from code) reports nothing; each other one once.
    const Click clicks[] = { { 2, 0 }, { 0, 1 }, { 0, 1 }, { 1, 2 } };
    for (const Click& click : clicks) {
        QTest::mouseClick(control->segment(click.segment), Qt::LeftButton);
        EXPECT_EQ(control->currentIndex(), click.segment);
        EXPECT_EQ(picks.count(), click.expectedPicks) << "after a click on " << click.segment;
    }
    EXPECT_EQ(picks.last().at(0).toInt(), 1);
    EXPECT_EQ(control->accessibleName(), "浮层材质");
    for (int i = 0; i < control->count(); ++i) {
        EXPECT_FALSE(control->segment(i)->accessibleName().isEmpty());
    }
}

TEST(WarningLine, ShowsWhileThereIsAMessageInAReadableOrange)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* line = new WarningLine(&window);
    column->addWidget(line);
    window.show();
    EXPECT_FALSE(line->isVisible());
    line->setMessage(QStringLiteral("快捷键被占用"));
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->message(), "快捷键被占用");
    EXPECT_EQ(line->accessibleName(), "快捷键被占用");
    line->setMessage(std::nullopt);
    EXPECT_FALSE(line->isVisible());

    struct Mode {
        const char* name;
        QColor window;
        QColor text;
    };
    const Mode modes[] = {
        { "light", QColor(246, 245, 244), QColor(30, 30, 30) },
        { "light on white", QColor(255, 255, 255), QColor(0, 0, 0) },
        { "dark", QColor(36, 36, 36), QColor(238, 238, 238) },
        { "dark on black", QColor(0, 0, 0), QColor(255, 255, 255) },
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        QWidget host;
        host.setPalette(paletteWithWindow(mode.window, mode.text));
        WarningLine warning(&host);
        const QColor orange = WarningLine::warningColor(&warning);
        EXPECT_GE(contrast(orange, mode.window), 4.5);
        EXPECT_GT(orange.red(), orange.green()) << "reads as orange";
        EXPECT_GT(orange.green(), orange.blue());
    }
}

TEST(HintLine, ShowsItsTextBesideTheSymbol)
{
    HintLine hint(QStringLiteral("info.circle"), QStringLiteral("改动立即生效"));
    EXPECT_EQ(hint.text(), "改动立即生效");
    hint.setText(QStringLiteral("重启后生效"));
    EXPECT_EQ(hint.label()->text(), "重启后生效");
}

// An icon-only button says what it does in either language; its tooltip may
// say more.
TEST(SymbolButton, AddAndRemoveAreNamedInBothLanguages)
{
    struct Case {
        bool english;
        const char* plus;
        const char* minus;
    };
    const Case cases[] = { { false, "添加", "删除" }, { true, "Add", "Remove" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english ? "en" : "zh");
        std::optional<English> english;
        if (c.english) {
            english.emplace();
        }
        QWidget parent;
        SymbolButton* plus = SymbolButton::plus(QStringLiteral("新建动作"), &parent);
        SymbolButton* minus = SymbolButton::minus(QStringLiteral("删除选中的动作"), &parent);
        EXPECT_EQ(plus->accessibleName(), c.plus);
        EXPECT_EQ(minus->accessibleName(), c.minus);
        EXPECT_EQ(plus->toolTip(), "新建动作");
        EXPECT_EQ(plus->symbol(), "plus");
        EXPECT_EQ(minus->symbol(), "minus");
        EXPECT_FALSE(plus->icon().isNull());
    }
    SymbolButton eye(QStringLiteral("eye"), QStringLiteral("显示 / 隐藏 API Key"));
    EXPECT_EQ(eye.toolTip(), "显示 / 隐藏 API Key") << "a name without a tooltip becomes the tooltip";
    eye.setSymbol(QStringLiteral("eye.slash"));
    EXPECT_EQ(eye.symbol(), "eye.slash");
}

// A field is heard with its label: the label is the buddy of the focusable
// widget of the field and lends it its text, unless the field has a name.
TEST(PaneKit, TiesALabelToItsField)
{
    struct Case {
        const char* name;
        std::function<QWidget*(QWidget*&)> field; // returns the field, sets the focusable part
        const char* presetName;
        const char* expectedName;
    };
    const Case cases[] = {
        { "plain field",
            [](QWidget*& focus) {
                focus = new QLineEdit;
                return focus;
            },
            "", "模型" },
        { "composite field",
            [](QWidget*& focus) {
                auto* box = new QWidget;
                auto* row = new QHBoxLayout(box);
                auto* caption = new QLabel(QStringLiteral("前缀"), box);
                row->addWidget(caption);
                focus = new QComboBox(box);
                row->addWidget(focus);
                return box;
            },
            "", "模型" },
        { "named field",
            [](QWidget*& focus) {
                focus = new QLineEdit;
                return focus;
            },
            "模型名称", "模型名称" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget parent;
        QWidget* focus = nullptr;
        QWidget* field = c.field(focus);
        field->setParent(&parent);
        focus->setAccessibleName(QString::fromUtf8(c.presetName));
        auto* label = new QLabel(QStringLiteral("模型"), &parent);
        PaneKit::tieLabel(label, field);
        EXPECT_EQ(label->buddy(), focus);
        EXPECT_EQ(focus->accessibleName(), QString::fromUtf8(c.expectedName));
    }

    // A settings row does it for its own label.
    auto* field = new QComboBox;
    SettingsRow row(QStringLiteral("协议"), std::nullopt, field, nullptr);
    EXPECT_EQ(row.label()->buddy(), field);
    EXPECT_EQ(field->accessibleName(), "协议");
}
