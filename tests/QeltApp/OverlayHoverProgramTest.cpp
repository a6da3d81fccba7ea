// The real qelt program's overlay under a pointer moved as a hand moves it:
// in small steps through XTEST, then at rest. The button under the pointer
// lights up at once, and an unlabelled one names itself in a hint below it
// once the pointer rests; the hint goes when the pointer leaves, and
// with a click. On the capsule, the grid of further actions, the tone chooser
// and the answer panel's tools, with a window manager alone and with a
// compositing manager. The hint is found as the X server shows it (a window
// of qelt's just below the button it names, centred on it) and read as a
// screen reader reads it.

#include "QeltApp/support/AtspiDriver.h"
#include "QeltApp/support/DesktopWindows.h"
#include "QeltApp/support/ProgramFixture.h"
#include "QeltApp/support/ScreenGrab.h"
#include "QeltCore/UserDefaults.h"
#include "QeltCore/actions/ActionCatalog.h"
#include "QeltCore/actions/ActionStore.h"
#include "QeltCore/actions/RewriteProfileStore.h"
#include "QeltLLM/support/ChatEvents.h"
#include "common/CompositingManager.h"
#include "common/WaitUntil.h"

#include <QImage>

#include <algorithm>

#include <gtest/gtest.h>

using namespace qelt;

namespace
{

const QString condenseHint = QStringLiteral("把一段话压成几条要点");

class HoverProgram : public test::ProgramFixture
{
protected:
    HoverProgram()
        : ProgramFixture({ QStringLiteral("mousepad"), QStringLiteral("xdotool"), QStringLiteral("xwininfo") })
    {
    }

    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        useService(loopbackService());
        server.route("POST", chatPath, test::chatPair(QStringLiteral("请在周五前"), QStringLiteral("把报告发来。"), 0));
        // More than the capsule holds: translate, rewrite, two pinned tones and
        // the user's first prompt action (with a hint of its own) on the
        // capsule, the second one in the grid behind "更多".
        UserDefaults defaults(defaultsPath());
        ActionStore actions(defaults);
        QList<ActionDefinition> list = actions.load().actions;
        for (ActionDefinition& action : list) {
            if (action.id == ActionCatalog::condenseActionID()) {
                action.isEnabled = true;
                action.hint = condenseHint;
            } else if (action.id == ActionCatalog::headlineActionID()) {
                action.isEnabled = true;
            }
        }
        actions.save(list);
        RewriteProfileStore profiles(defaults);
        QList<RewriteProfile> tones = profiles.load();
        for (RewriteProfile& tone : tones) {
            tone.isPinnedToPrimary = tone.id == QStringLiteral("manager") || tone.id == QStringLiteral("client");
        }
        profiles.save(tones);

        QString content;
        for (int i = 0; i < 16; ++i) {
            content += QStringLiteral("Please send the report by Friday.\n");
        }
        ASSERT_NO_FATAL_FAILURE(openNote(QStringLiteral("note.txt"), content));
        // The text view takes the focus a moment after the window appears.
        test::serveEventsFor(800);
        ASSERT_NO_FATAL_FAILURE(startQelt());
        ASSERT_TRUE(test::atspi::connect());
        app = test::atspi::waitForApplication(qelt.processId());
        ASSERT_TRUE(app);
    }

    // Selects a line and waits for the capsule above it; the pointer is then
    // taken off the capsule, down the document.
    std::optional<test::DesktopWindow> selectLine(int row)
    {
        const QPoint end = dragLine(row);
        std::optional<test::DesktopWindow> capsule;
        const bool shown = waitFor(
            [&] {
                capsule = test::overlayDesktopWindow();
                return capsule && std::abs(capsule->area.center().x() - end.x()) < 160
                    && std::abs(capsule->area.center().y() - end.y()) < 80;
            },
            10000);
        if (!shown) {
            return std::nullopt;
        }
        test::glideTo(away());
        return capsule;
    }
    // A place on the document well below the overlay.
    QPoint away() const
    {
        return onLine(14, 60);
    }

    // The overlay's button of that name, once it is on screen.
    test::atspi::Node button(const QString& name) const
    {
        return app.waitFor({ ATSPI_ROLE_PUSH_BUTTON, name });
    }
    // Clicks the button and waits for the overlay to take another size.
    std::optional<test::DesktopWindow> clickAndWaitForChange(const QString& name, const test::DesktopWindow& before)
    {
        const test::atspi::Node node = button(name);
        if (!node) {
            return std::nullopt;
        }
        if (!clickOnOverlay(node.extents().center())) {
            return std::nullopt;
        }
        std::optional<test::DesktopWindow> after;
        const bool changed = waitFor(
            [&] {
                after = test::overlayDesktopWindow();
                return after && after->area.size() != before.area.size();
            },
            10000);
        return changed ? after : std::nullopt;
    }

    // The windows of qelt's on screen besides the overlay's own.
    QList<test::DesktopWindow> otherWindows(const test::DesktopWindow& overlay) const
    {
        QList<test::DesktopWindow> others;
        for (const test::DesktopWindow& window :
            test::visibleWindows({ QStringLiteral("--pid"), QString::number(qelt.processId()) })) {
            if (window.viewable && window.id != overlay.id && !window.area.isEmpty()) {
                others.append(window);
            }
        }
        return others;
    }

    // Where the hint that starts with the button's name shows, once the
    // screen reader reads the hint's text: the windows of qelt's besides the
    // overlay's, as the X server shows them.
    QList<QRect> hintAreas(const test::DesktopWindow& overlay, const QString& name, const QString& text) const
    {
        const QList<test::atspi::Node> read = app.findAll([&](const test::atspi::Node& node) {
            return node.role() != ATSPI_ROLE_PUSH_BUTTON && node.name().startsWith(name);
        });
        if (read.isEmpty() || read.front().name() != text) {
            return {};
        }
        QList<QRect> areas;
        for (const test::DesktopWindow& window : otherWindows(overlay)) {
            areas.append(window.area);
        }
        return areas;
    }
    // A hint stands beside the button it names: its top 6 points below the
    // button's bottom, centred on the button.
    static bool standsBelow(const QRect& hint, const QRect& button)
    {
        return std::abs(hint.top() - (button.bottom() + 1 + 6)) <= 2
            && std::abs(hint.center().x() - button.center().x()) <= 2;
    }
    static std::string describe(const QList<QRect>& areas, const QRect& button)
    {
        QString text = QStringLiteral("button at %1,%2 %3×%4; hints:")
                           .arg(button.x())
                           .arg(button.y())
                           .arg(button.width())
                           .arg(button.height());
        for (const QRect& area : areas) {
            text += QStringLiteral(" %1,%2 %3×%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
        }
        return text.toStdString();
    }

    // Rests the pointer on the button after a glide from where it is: the
    // button lights up, and an unlabelled one's hint shows with `text`,
    // beside the button.
    void restOn(const test::DesktopWindow& overlay, const QString& name, const std::optional<QString>& text)
    {
        SCOPED_TRACE(name.toStdString());
        const test::atspi::Node node = button(name);
        ASSERT_TRUE(node);
        const QRect area = node.extents();
        const QImage before = test::grabScreen(area);
        test::glideTo(area.center());
        EXPECT_TRUE(waitFor([&] { return test::grabScreen(area) != before; }, 5000)) << "no highlight";
        if (text) {
            QList<QRect> hints;
            EXPECT_TRUE(waitFor(
                [&] {
                    hints = hintAreas(overlay, name, *text);
                    return std::any_of(
                        hints.begin(), hints.end(), [&](const QRect& hint) { return standsBelow(hint, area); });
                },
                5000))
                << "no hint beside the button: " << describe(hints, area);
        }
    }

    test::atspi::Node app;
};

class OverlayHover : public test::OnEachDesktop<HoverProgram>
{
};

} // namespace

// On the capsule: Translate, the wand and a prompt action of the user's light
// up under the pointer and each names itself just below it once it rests;
// leaving the overlay takes the light and the hint away, and so does a click.
TEST_P(OverlayHover, TheCapsulesButtonsLightUpAndNameThemselvesAtRest)
{
    const std::optional<test::DesktopWindow> capsule = selectLine(6);
    ASSERT_TRUE(capsule.has_value()) << log().toStdString();
    const QString condense = QStringLiteral("压缩成要点");
    const std::pair<QString, QString> buttons[] = {
        { QStringLiteral("翻译"), QStringLiteral("翻译") },
        { QStringLiteral("改写（展开选择）"), QStringLiteral("改写（展开选择）") },
        { condense, condense + QStringLiteral(" —— ") + condenseHint },
    };
    for (const auto& [name, text] : buttons) {
        const QRect area = button(name).extents();
        const QImage unlit = test::grabScreen(area);
        ASSERT_NO_FATAL_FAILURE(restOn(*capsule, name, text));
        // Off the overlay, down the document: the light and the hint go.
        test::glideTo(away());
        EXPECT_TRUE(waitFor([&] { return test::grabScreen(area) == unlit; }, 5000)) << "the highlight stayed";
        EXPECT_TRUE(waitFor([&] { return otherWindows(*capsule).isEmpty(); }, 5000)) << "the hint stayed";
    }

    // A click on the wand while its hint shows opens the tone chooser, and
    // the hint goes.
    ASSERT_NO_FATAL_FAILURE(restOn(*capsule, QStringLiteral("改写（展开选择）"), QStringLiteral("改写（展开选择）")));
    test::xdotool({ QStringLiteral("click"), QStringLiteral("1") });
    EXPECT_TRUE(waitFor([&] {
        const auto now = test::overlayDesktopWindow();
        return now && now->area.height() > capsule->area.height() + 20;
    })) << "the chooser did not open";
    EXPECT_TRUE(waitFor([&] { return otherWindows(*capsule).isEmpty(); }, 5000)) << "the hint stayed";
}

// The grid of the actions beyond the capsule, the tone chooser and the
// answer panel's tools light up under the pointer too; an unlabelled tool
// names itself just below it.
TEST_P(OverlayHover, TheGridTheChooserAndThePanelsToolsLightUpUnderThePointer)
{
    std::optional<test::DesktopWindow> capsule = selectLine(6);
    ASSERT_TRUE(capsule.has_value()) << log().toStdString();

    std::optional<test::DesktopWindow> grid = clickAndWaitForChange(QStringLiteral("更多"), *capsule);
    ASSERT_TRUE(grid.has_value()) << log().toStdString();
    test::glideTo(away());
    ASSERT_NO_FATAL_FAILURE(restOn(*grid, QStringLiteral("起标题"), std::nullopt));
    test::clickAt(away());
    ASSERT_TRUE(waitFor([] { return !test::overlayDesktopWindow().has_value(); }, 5000));

    capsule = selectLine(8);
    ASSERT_TRUE(capsule.has_value()) << log().toStdString();
    std::optional<test::DesktopWindow> chooser = clickAndWaitForChange(QStringLiteral("改写（展开选择）"), *capsule);
    ASSERT_TRUE(chooser.has_value()) << log().toStdString();
    test::glideTo(away());
    ASSERT_NO_FATAL_FAILURE(restOn(*chooser, QStringLiteral("对同事"), std::nullopt));
    ASSERT_TRUE(clickAndWaitForChange(QStringLiteral("返回"), *chooser).has_value());

    std::optional<test::DesktopWindow> panel = clickAndWaitForChange(QStringLiteral("翻译"), *capsule);
    ASSERT_TRUE(panel.has_value()) << log().toStdString();
    test::glideTo(away());
    ASSERT_TRUE(waitFor([&] {
        panel = test::overlayDesktopWindow();
        return panel && panel->area.height() > 100;
    }));
    // Each of the panel's tools names itself beside it, wherever it stands
    // in the panel's top row.
    for (const QString& tool : { QStringLiteral("固定浮层"), QStringLiteral("复制结果") }) {
        ASSERT_NO_FATAL_FAILURE(restOn(*panel, tool, tool));
        test::glideTo(away());
        EXPECT_TRUE(waitFor([&] { return otherWindows(*panel).isEmpty(); }, 5000)) << "the hint stayed";
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, OverlayHover, ::testing::ValuesIn(test::desktopCases), test::desktopCaseName);
