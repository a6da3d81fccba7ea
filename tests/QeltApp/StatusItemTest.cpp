// The tray menu as data, row by row in each state, its commands, the QMenu
// while its rows change under it, and the geometry of the drawn bamboo icon
// at 1× and 2×.

#include "QeltApp/MenuBarIcon.h"
#include "QeltApp/StatusItemController.h"
#include "QeltCore/time/Clock.h"
#include "common/WaitUntil.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace qelt;
using Command = StatusItemController::Command;

namespace
{

// "—" for a separator, else the title with "(off)" when disabled.
QStringList describe(const QList<StatusItemController::MenuRow>& rows)
{
    QStringList result;
    for (const auto& row : rows) {
        result.append(row.isSeparator ? QStringLiteral("—") : row.title + (row.enabled ? "" : "(off)"));
    }
    return result;
}

// The entries of the QMenu in the same form.
QStringList describe(const QMenu& menu)
{
    QStringList result;
    for (const QAction* action : menu.actions()) {
        result.append(
            action->isSeparator() ? QStringLiteral("—") : action->text() + (action->isEnabled() ? "" : "(off)"));
    }
    return result;
}

QAction* entry(const QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == title) {
            return action;
        }
    }
    return nullptr;
}

} // namespace

TEST(StatusItem, MenuRowsInEveryState)
{
    const QString hint = QStringLiteral("Alt+R 改写输入框　Alt+T 截图翻译");
    const QStringList tail = { "—", "打开规则文件夹…", "设置…", "—", "退出 Qelt" };
    struct Case {
        const char* name;
        bool permissionMissing, apiKeyMissing, paused;
        QStringList rows;
    };
    auto rows = [&](QStringList head, bool paused) {
        head += { hint + "(off)", "—", paused ? "翻译剪贴板图片(off)" : "翻译剪贴板图片", paused ? "继续" : "暂停" };
        head += tail.mid(1);
        return head;
    };
    const Case cases[] = {
        { "all well", false, false, false, rows({}, false) },
        { "paused", false, false, true, rows({}, true) },
        { "no key", false, true, false, rows({ "⚠️ 还没配 API Key，改写不可用", "—" }, false) },
        { "no permission", true, false, false,
            rows({ "⚠️ 缺少辅助功能权限，核心功能不可用", "—" }, false) },
        { "both warnings, paused", true, true, true,
            rows({ "⚠️ 缺少辅助功能权限，核心功能不可用", "—",
                     "⚠️ 还没配 API Key，改写不可用", "—" },
                true) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatusItemController item({}, false);
        item.permissionMissing = c.permissionMissing;
        item.apiKeyMissing = c.apiKeyMissing;
        item.isPaused = c.paused;
        item.rebuildMenu();
        EXPECT_EQ(describe(item.rows()), c.rows);
        // The QMenu shows the same rows.
        EXPECT_EQ(describe(*item.menu()), c.rows);
        EXPECT_EQ(item.rows().last().shortcut, QKeySequence("Ctrl+Q"));
        EXPECT_EQ(item.rows()[item.rows().size() - 3].shortcut, QKeySequence("Ctrl+,"));
        // The warning sign carries its emoji presentation selector.
        if (c.permissionMissing) {
            EXPECT_TRUE(item.rows().first().title.startsWith(QString::fromUtf16(u"\u26A0\uFE0F ")));
        }
    }
}

// What a run could not do is said in the menu with its reason, once each,
// whatever else it warns about.
TEST(StatusItem, WarningsOfTheRunShowWithTheirReason)
{
    StatusItemController item({}, false);
    item.apiKeyMissing = true;
    item.warnings = { QStringLiteral("历史记录不可用：数据库文件已损坏：/home/a/qelt.db"),
        QStringLiteral("设置文件无法读取（内容损坏），所有设置已恢复默认；原文件另存在 /home/a/x") };
    item.rebuildMenu();
    EXPECT_EQ(describe(item.rows()).mid(0, 5),
        (QStringList { "⚠️ 还没配 API Key，改写不可用", "—",
            "⚠️ 历史记录不可用：数据库文件已损坏：/home/a/qelt.db",
            "⚠️ 设置文件无法读取（内容损坏），所有设置已恢复默认；原文件另存在 "
            "/home/a/x",
            "—" }));
    // Shown at full contrast (enabled), with nothing to do when chosen.
    EXPECT_TRUE(item.rows()[2].enabled);
    EXPECT_FALSE(item.rows()[2].command.has_value());
}

TEST(StatusItem, AnUnreachableKeyringIsNotCalledAMissingKey)
{
    StatusItemController item({}, false);
    item.apiKeyMissing = true;
    item.keyringProblem = QStringLiteral("连不上系统密钥环（Secret Service）（-25291）");
    item.rebuildMenu();
    ASSERT_FALSE(item.rows().isEmpty());
    EXPECT_EQ(item.rows().first().title,
        QStringLiteral("⚠️ 读不到 API Key：连不上系统密钥环（Secret Service）（-25291）"));
    EXPECT_FALSE(item.rows().first().title.contains(QStringLiteral("还没配")));
}

TEST(StatusItem, FlagsRedrawOnlyWhenAsked)
{
    StatusItemController item({}, false);
    item.isPaused = true;
    EXPECT_EQ(item.iconKind(), MenuBarIcon::Kind::normal);
    EXPECT_EQ(describe(item.rows())[3], "暂停");
    item.configureButton();
    EXPECT_EQ(item.iconKind(), MenuBarIcon::Kind::paused);
    item.rebuildMenu();
    EXPECT_EQ(describe(item.rows())[3], "继续");
}

TEST(StatusItem, CommandsCallTheirCallbacks)
{
    QStringList calls;
    StatusItemController::Callbacks callbacks;
    callbacks.onTogglePause = [&](bool paused) { calls.append(paused ? "pause" : "resume"); };
    callbacks.onTranslateClipboardImage = [&] { calls.append("image"); };
    callbacks.onOpenRulesFolder = [&] { calls.append("rules"); };
    callbacks.onRequestPermission = [&] { calls.append("permission"); };
    callbacks.onOpenSettings = [&] { calls.append("settings"); };
    callbacks.onQuit = [&] { calls.append("quit"); };
    StatusItemController item(callbacks, false);
    for (Command command : { Command::togglePause, Command::translateClipboardImage, Command::openRules,
             Command::requestPermission, Command::openSettings, Command::quit }) {
        item.perform(command);
    }
    // The owner sets the flag; the toggle only asks.
    item.isPaused = true;
    item.perform(Command::togglePause);
    item.perform(Command::translateClipboardImage); // ignored while paused
    EXPECT_EQ(calls, (QStringList { "pause", "image", "rules", "permission", "settings", "quit", "resume" }));

    // Triggering the QMenu's entry reaches the same handler.
    item.rebuildMenu();
    calls.clear();
    item.menu()->actions().last()->trigger();
    EXPECT_EQ(calls, QStringList { "quit" });
}

// The flags change while the menu is open (the launch and the system change
// them as they please): the menu on the screen stays, with the rows it opened
// with, and the row clicked does what it said, not what the new flags say.
// Once it has closed it shows the new rows.
TEST(StatusItem, AnOpenMenuStaysAndDoesWhatItShowsUntilItCloses)
{
    struct Case {
        const char* name;
        bool pausedBefore;
        std::function<void(StatusItemController&)> change;
        QString clicked;
        QStringList calls;
    };
    const Case cases[] = {
        { "paused meanwhile", false, [](StatusItemController& item) { item.isPaused = true; }, QStringLiteral("暂停"),
            { "pause" } },
        { "continued meanwhile", true, [](StatusItemController& item) { item.isPaused = false; },
            QStringLiteral("继续"), { "resume" } },
        { "a warning meanwhile", false,
            [](StatusItemController& item) { item.warnings = { QStringLiteral("数据库打不开") }; },
            QStringLiteral("设置…"), { "settings" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList calls;
        StatusItemController::Callbacks callbacks;
        callbacks.onTogglePause = [&](bool paused) { calls.append(paused ? "pause" : "resume"); };
        callbacks.onOpenSettings = [&] { calls.append("settings"); };
        StatusItemController item(callbacks, false);
        item.isPaused = c.pausedBefore;
        item.rebuildMenu();
        const QPointer<QMenu> open = item.menu();
        ASSERT_TRUE(open);
        open->popup(QPoint(100, 100));
        ASSERT_TRUE(test::waitUntil([&] { return open->isVisible(); }));
        const QStringList opened = describe(*open);

        c.change(item);
        item.configureButton();
        item.rebuildMenu();
        ASSERT_TRUE(open) << "the open menu was deleted";
        EXPECT_EQ(item.menu(), open.data());
        EXPECT_TRUE(open->isVisible());
        EXPECT_EQ(describe(*open), opened);
        EXPECT_NE(describe(item.rows()), opened);

        QAction* row = entry(*open, c.clicked);
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(open, Qt::LeftButton, {}, open->actionGeometry(row).center());
        EXPECT_EQ(calls, c.calls) << calls.join(' ').toStdString();
        EXPECT_TRUE(test::waitUntil([&] { return !open->isVisible() && describe(*open) == describe(item.rows()); }))
            << describe(*open).join(' ').toStdString();
        EXPECT_EQ(item.menu(), open.data());
    }
}

// A menu closed while its rows were outdated and opened again before the
// event loop came round (as the tray opens it by itself on a click) shows the
// new rows; a row of them does what it says.
TEST(StatusItem, AMenuOpenedAgainAtOnceShowsTheNewRows)
{
    QStringList calls;
    StatusItemController::Callbacks callbacks;
    callbacks.onTogglePause = [&](bool paused) { calls.append(paused ? "pause" : "resume"); };
    StatusItemController item(callbacks, false);
    const QPointer<QMenu> open = item.menu();
    ASSERT_TRUE(open);
    open->popup(QPoint(100, 100));
    ASSERT_TRUE(test::waitUntil([&] { return open->isVisible(); }));
    item.isPaused = true;
    item.rebuildMenu();
    ASSERT_TRUE(open) << "the open menu was deleted";

    open->hide();
    open->popup(QPoint(100, 100));
    EXPECT_TRUE(open->isVisible());
    EXPECT_EQ(describe(*open), describe(item.rows()));
    QAction* row = entry(*open, QStringLiteral("继续"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(open, Qt::LeftButton, {}, open->actionGeometry(row).center());
    EXPECT_EQ(calls, QStringList { "resume" }) << calls.join(' ').toStdString();
}

// What follows the icon runs once it is up: at once without a tray, from the
// event loop when the tray draws no window of its own (no tray host here),
// and never once the tray item is gone.
TEST(StatusItem, WhatFollowsTheIconWaitsForIt)
{
    {
        SCOPED_TRACE("kept as data");
        StatusItemController item({}, false);
        int calls = 0;
        item.whenShown([&] { ++calls; }, systemScheduler(), std::chrono::seconds(1));
        EXPECT_EQ(calls, 1);
    }
    {
        SCOPED_TRACE("a tray that draws nothing");
        StatusItemController item({}, true);
        int calls = 0;
        item.whenShown([&] { ++calls; }, systemScheduler(), std::chrono::seconds(1));
        EXPECT_EQ(calls, 0);
        EXPECT_TRUE(test::waitUntil([&] { return calls > 0; }, 2000));
        test::serveEventsFor(50);
        EXPECT_EQ(calls, 1);
    }
    {
        SCOPED_TRACE("gone first");
        int calls = 0;
        {
            StatusItemController item({}, true);
            item.whenShown([&] { ++calls; }, systemScheduler(), std::chrono::seconds(1));
        }
        test::serveEventsFor(50);
        EXPECT_EQ(calls, 0);
    }
}

TEST(MenuBarIcon, StemSnapsToDevicePixels)
{
    EXPECT_EQ(MenuBarIcon::culmRects(1), (QList<QRectF> { QRectF(2, 1, 3, 7), QRectF(2, 9, 3, 6) }));
    EXPECT_EQ(MenuBarIcon::culmRects(2), (QList<QRectF> { QRectF(2, 1, 3, 6.5), QRectF(2, 8.5, 3, 6.5) }));

    // The gap is whole device pixels: empty rows between two fully inked ones.
    struct Case {
        double scale;
        int column;
        int lastUpperRow, firstGapRow, lastGapRow, firstLowerRow;
    };
    for (const Case& c : { Case { 1, 3, 7, 8, 8, 9 }, Case { 2, 6, 14, 15, 16, 17 } }) {
        SCOPED_TRACE(c.scale);
        const QImage image = MenuBarIcon::bambooImage(1, c.scale);
        ASSERT_EQ(image.size(), QSize(int(16 * c.scale), int(16 * c.scale)));
        EXPECT_EQ(image.devicePixelRatio(), c.scale);
        EXPECT_EQ(qAlpha(image.pixel(c.column, c.lastUpperRow)), 255);
        EXPECT_EQ(qAlpha(image.pixel(c.column, c.firstGapRow)), 0);
        EXPECT_EQ(qAlpha(image.pixel(c.column, c.lastGapRow)), 0);
        EXPECT_EQ(qAlpha(image.pixel(c.column, c.firstLowerRow)), 255);
        // Left of the stem and above it nothing is drawn.
        EXPECT_EQ(qAlpha(image.pixel(int(1 * c.scale), c.lastUpperRow)), 0);
        EXPECT_EQ(qAlpha(image.pixel(c.column, 0)), 0);
    }
}

TEST(MenuBarIcon, LeavesStayInTheirBands)
{
    struct Case {
        const char* name;
        MenuBarIcon::Leaf leaf;
        QRectF band; // x from, y from, width, height
    };
    const Case cases[] = {
        { "A rises to the upper right", MenuBarIcon::leafA, QRectF(QPointF(6, 1.6), QPointF(14.5, 7.41)) },
        { "B falls to the lower right", MenuBarIcon::leafB, QRectF(QPointF(6, 8.35), QPointF(14.5, 14.4)) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QPointF> outline = c.leaf.outline(MenuBarIcon::leafSamples);
        ASSERT_EQ(outline.size(), 2 * MenuBarIcon::leafSamples + 2);
        // Both edges meet at the base and at the tip.
        EXPECT_NEAR(outline.first().x(), c.leaf.base.x(), 1e-9);
        EXPECT_NEAR(outline.first().y(), c.leaf.base.y(), 1e-9);
        EXPECT_NEAR(outline[MenuBarIcon::leafSamples].x(), c.leaf.tip.x(), 1e-9);
        EXPECT_NEAR(outline[MenuBarIcon::leafSamples].y(), c.leaf.tip.y(), 1e-9);
        EXPECT_NEAR(outline.last().y(), c.leaf.base.y(), 1e-9);
        for (const QPointF& p : outline) {
            EXPECT_GE(p.x(), c.band.left() - 1e-9);
            EXPECT_LE(p.x(), c.band.right() + 1e-9);
            EXPECT_GE(p.y(), c.band.top() - 1e-9);
            EXPECT_LE(p.y(), c.band.bottom() + 1e-9);
        }
        // Thickest in the middle: the two edges are apart there.
        const QPointF outer = outline[MenuBarIcon::leafSamples / 2];
        const QPointF inner = outline[outline.size() - 1 - MenuBarIcon::leafSamples / 2];
        EXPECT_GT(QLineF(outer, inner).length(), 1.5);
    }
    EXPECT_TRUE(QRectF(QPointF(0, 0), MenuBarIcon::canvas).contains(MenuBarIcon::bambooPath(2).boundingRect()));
}

TEST(MenuBarIcon, PausedIsFadedAndPermissionShowsTheWarning)
{
    for (double scale : { 1.0, 2.0 }) {
        SCOPED_TRACE(scale);
        const QImage normal = MenuBarIcon::image(MenuBarIcon::Kind::normal, scale);
        const QImage paused = MenuBarIcon::image(MenuBarIcon::Kind::paused, scale);
        const QImage warning = MenuBarIcon::image(MenuBarIcon::Kind::permissionMissing, scale);
        int inked = 0;
        int differing = 0;
        for (int y = 0; y < normal.height(); ++y) {
            for (int x = 0; x < normal.width(); ++x) {
                const int a = qAlpha(normal.pixel(x, y));
                inked += a > 0 ? 1 : 0;
                EXPECT_NEAR(qAlpha(paused.pixel(x, y)), a * 0.4, 1.0) << x << "," << y;
                differing += (qAlpha(warning.pixel(x, y)) > 0) != (a > 0) ? 1 : 0;
            }
        }
        EXPECT_GT(inked, int(40 * scale * scale));
        EXPECT_GT(differing, int(20 * scale * scale));
        EXPECT_EQ(warning.size(), normal.size());
    }
    const QIcon icon = MenuBarIcon::icon(MenuBarIcon::Kind::normal, Qt::black);
    EXPECT_EQ(icon.availableSizes().size(), 2);
}
