// The history pane's state against the running coordinator's real database
// and screenshot folder: counts, the newest rows, the confirmations' counts,
// clearing, deleting, the limit pickers that prune at once, and the export.
#include "AppFixture.h"

#include "QeltApp/settings/HistoryPaneState.h"
#include "QeltApp/settings/SettingsBridge.h"
#include "QeltCore/Json.h"
#include "QeltCore/text/ByteCount.h"
#include "common/PngBytes.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTimeZone>

using namespace qelt;
using namespace qelt::test;

namespace
{

class HistoryPaneStateTest : public AppFixture
{
protected:
    void SetUp() override
    {
        app = launch();
        ASSERT_TRUE(app->history().has_value());
    }

    // A row with the given input, optionally with a screenshot `age` old.
    void addRow(const QString& input, std::optional<std::chrono::hours> screenshotAge = std::nullopt)
    {
        HistoryEntry row;
        row.ts = QDateTime(QDate(2026, 3, 1), QTime(8, 0), QTimeZone::utc());
        row.channel = QStringLiteral("划选翻译");
        row.input = input;
        row.output = input + QStringLiteral(" →");
        row.service = QStringLiteral("本地 · qwen");
        row.llmMs = 120;
        if (screenshotAge) {
            const auto name = app->historyImages().save(filledPng({ 4, 4 }, Qt::blue));
            ASSERT_TRUE(name.has_value());
            QFile file(*app->historyImages().url(*name));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            const QDateTime now = desktop->simClock().utcNow();
            ASSERT_TRUE(file.setFileTime(
                now.addSecs(-std::chrono::seconds(*screenshotAge).count()), QFileDevice::FileModificationTime));
            row.imageName = name;
        }
        ASSERT_TRUE(app->history()->record(row).has_value());
    }

    HistoryPaneState shownState()
    {
        SettingsContext context = app->settingsBridge().settingsContext();
        // Counts how often the pane asks the coordinator to prune.
        auto prune = context.onHistoryImageLimitsChanged;
        context.onHistoryImageLimitsChanged = [this, prune] {
            ++prunes;
            prune();
        };
        HistoryPaneState state(std::move(context), defaults);
        state.reload();
        return state;
    }

    // Three rows with screenshots 40, 20 and 1 day old, the two older 300 MB
    // each (files with a hole: they take no room on the disk), and no limit
    // stored.
    void keepThree()
    {
        ASSERT_TRUE(app->history()->clear().has_value());
        app->historyImages().removeAll();
        defaults.remove(QStringLiteral("qelt.history.images.maxAgeDays"));
        defaults.remove(QStringLiteral("qelt.history.images.maxBytes"));
        for (const int days : { 40, 20, 1 }) {
            ASSERT_NO_FATAL_FAILURE(addRow(QStringLiteral("%1 days").arg(days), std::chrono::hours(24 * days)));
        }
        const HistoryPaneState state = shownState();
        for (const HistoryEntry& row : state.listed()) {
            if (row.input != QStringLiteral("1 days")) {
                QFile file(*app->historyImages().url(*row.imageName));
                const QDateTime modified = QFileInfo(file).lastModified();
                ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                ASSERT_TRUE(file.resize(300'000'000));
                ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
            }
        }
    }

    // Answers every question of a limit change as given, recording it.
    HistoryPaneState::ConfirmPruning answer(bool yes)
    {
        return [this, yes](const HistoryPaneState::PruningQuestion& question) {
            asked.append(question);
            return yes;
        };
    }
    HistoryPaneState::ConfirmPruning agree()
    {
        return answer(true);
    }

    std::unique_ptr<Coordinator> app;
    int prunes = 0;
    QList<HistoryPaneState::PruningQuestion> asked;
};

} // namespace

TEST_F(HistoryPaneStateTest, CountsAndListsTheNewestRows)
{
    struct Case {
        int rows;
        const char* label;
        std::size_t listed;
    };
    const Case cases[] = {
        { 0, "共 0 条", 0 },
        { 200, "共 200 条", 200 },
        { 201, "共 201 条，列表显示最近 200 条（导出包含全部）", 200 },
    };
    int stored = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        for (; stored < c.rows; ++stored) {
            addRow(QStringLiteral("row %1").arg(stored + 1));
        }
        const HistoryPaneState state = shownState();
        EXPECT_FALSE(state.loadError().has_value());
        EXPECT_EQ(state.rowCount(), c.rows);
        EXPECT_EQ(state.countLabel(), QString::fromUtf8(c.label));
        EXPECT_EQ(state.hasRows(), c.rows > 0);
        ASSERT_EQ(state.listed().size(), c.listed);
        if (c.listed > 0) {
            EXPECT_EQ(state.listed().front().input, QStringLiteral("row %1").arg(c.rows));
            EXPECT_EQ(state.listed().back().input, QStringLiteral("row %1").arg(c.rows - 199));
        }
        EXPECT_EQ(state.clearButtonTitle(), QStringLiteral("清空 %1 条记录").arg(c.rows));
    }
    // The export holds every row, newest first.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.json"));
    ASSERT_TRUE(shownState().exportTo(path).has_value());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto exported = json::parse(file.readAll());
    ASSERT_TRUE(exported && exported->is_array());
    ASSERT_EQ(exported->size(), 201u);
    EXPECT_EQ(exported->front()["input"], "row 201");
    EXPECT_EQ(exported->back()["input"], "row 1");
}

TEST_F(HistoryPaneStateTest, TheEmptyListSaysWhetherRecordingIsOn)
{
    HistoryPaneState state = shownState();
    EXPECT_EQ(state.emptyText(), QStringLiteral("还没有记录 —— 划词翻译或用改写快捷键改写一次就有了。"));
    state.setRecording(false);
    EXPECT_EQ(state.emptyText(), QStringLiteral("记录已暂停。"));
    EXPECT_EQ(defaults.boolValue(QStringLiteral("qelt.history.enabled")), false);
    // Turning recording off leaves the screenshot switch alone.
    EXPECT_FALSE(defaults.contains(QStringLiteral("qelt.history.images")));
    state.setKeepImages(false);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("qelt.history.images")), false);
    EXPECT_EQ(prunes, 0);
}

TEST_F(HistoryPaneStateTest, ClearingEmptiesRowsAndScreenshots)
{
    addRow(QStringLiteral("a"), std::chrono::hours(1));
    addRow(QStringLiteral("b"), std::chrono::hours(2));
    addRow(QStringLiteral("c"));
    HistoryPaneState state = shownState();
    EXPECT_EQ(state.clearButtonTitle(), QStringLiteral("清空 3 条记录"));
    EXPECT_EQ(state.deleteImagesButtonTitle(), QStringLiteral("删除 2 张截图"));
    EXPECT_TRUE(state.showsImageUsage());
    EXPECT_EQ(state.imageCount(), 2);
    EXPECT_EQ(state.imageUsage(),
        QStringLiteral("已存 2 张，占用 %1").arg(formatByteCount(app->historyImages().totalBytes())));

    state.clearHistory();
    EXPECT_EQ(state.rowCount(), 0);
    EXPECT_TRUE(state.listed().empty());
    EXPECT_FALSE(state.showsImageUsage());
    EXPECT_EQ(app->historyImages().count(), 0);
}

TEST_F(HistoryPaneStateTest, DeletingScreenshotsKeepsTheRows)
{
    addRow(QStringLiteral("a"), std::chrono::hours(1));
    addRow(QStringLiteral("b"));
    HistoryPaneState state = shownState();
    state.deleteImages();
    EXPECT_EQ(state.rowCount(), 2);
    EXPECT_FALSE(state.showsImageUsage());
    for (const HistoryEntry& row : state.listed()) {
        EXPECT_FALSE(row.imageName.has_value());
    }
}

TEST_F(HistoryPaneStateTest, ALimitPickedPrunesAtOnce)
{
    addRow(QStringLiteral("new"), std::chrono::hours(24));
    addRow(QStringLiteral("old"), std::chrono::hours(24 * 10));
    HistoryPaneState state = shownState();
    ASSERT_EQ(state.imageCount(), 2);
    EXPECT_EQ(state.ageChoice(), std::optional<std::size_t>(0));
    EXPECT_EQ(state.byteChoice(), std::optional<std::size_t>(2));

    EXPECT_TRUE(state.chooseAge(1, agree())); // 7 days
    EXPECT_EQ(prunes, 1);
    EXPECT_EQ(defaults.integer(QStringLiteral("qelt.history.images.maxAgeDays")), 7);
    EXPECT_EQ(state.imageCount(), 1);
    EXPECT_EQ(state.ageChoice(), std::optional<std::size_t>(1));
    // The same choice again changes nothing.
    EXPECT_FALSE(state.chooseAge(1, agree()));
    EXPECT_EQ(prunes, 1);

    EXPECT_TRUE(state.chooseBytes(5, agree())); // no size limit
    EXPECT_EQ(prunes, 2);
    EXPECT_EQ(defaults.integer(QStringLiteral("qelt.history.images.maxBytes")), 0);
    EXPECT_EQ(state.imageMaxBytes(), std::nullopt);
    EXPECT_TRUE(state.chooseBytes(0, agree())); // 500 MB
    EXPECT_EQ(defaults.integer(QStringLiteral("qelt.history.images.maxBytes")), 500'000'000);
    EXPECT_EQ(prunes, 3);
    // Only the first of them deleted a screenshot: it alone asked.
    EXPECT_EQ(asked.size(), 1);
}

// A limit that would delete kept screenshots is stored only once the user
// agreed to the number the question names; refused, the previous limit stays
// stored and shown and every screenshot stays. A limit that deletes nothing
// asks nothing.
TEST_F(HistoryPaneStateTest, ALimitThatWouldDeleteScreenshotsIsStoredOnlyOnceTheUserAgrees)
{
    struct Case {
        const char* name;
        bool age; // the age picker, else the size picker
        std::size_t choice;
        qint64 going; // how many screenshots the question names; 0: no question
        const char* title;
    };
    // Three screenshots, 40, 20 and 1 day old, the two older 300 MB each.
    const Case cases[] = {
        { "30 days", true, 2, 1, "保留时长改为「30 天」？" },
        { "7 days", true, 1, 2, "保留时长改为「7 天」？" },
        { "500 MB", false, 0, 1, "占用上限改为「500 MB」？" },
        { "365 days", true, 5, 0, nullptr },
        { "5 GB", false, 3, 0, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool yes : { false, true }) {
            SCOPED_TRACE(yes ? "agreed" : "refused");
            ASSERT_NO_FATAL_FAILURE(keepThree());
            HistoryPaneState state = shownState();
            ASSERT_EQ(state.imageCount(), 3);
            asked.clear();
            prunes = 0;
            const bool stored
                = c.age ? state.chooseAge(c.choice, answer(yes)) : state.chooseBytes(c.choice, answer(yes));
            if (c.going == 0) {
                EXPECT_TRUE(asked.isEmpty());
            } else {
                ASSERT_EQ(asked.size(), 1);
                EXPECT_EQ(asked[0].count, c.going);
                EXPECT_EQ(asked[0].title, QString::fromUtf8(c.title));
                EXPECT_EQ(asked[0].message,
                    QStringLiteral(
                        "已存的截图里有 %1 张超出新的限制，会马上删除；历史的文字记录不受影响。删除后无法恢复。")
                        .arg(c.going));
                EXPECT_EQ(asked[0].button, QStringLiteral("删除 %1 张截图").arg(c.going));
            }
            const bool changes = yes || c.going == 0;
            EXPECT_EQ(stored, changes);
            EXPECT_EQ(prunes, changes ? 1 : 0);
            // Refused: nothing stored, the pickers show the previous limits.
            EXPECT_EQ(defaults.contains(QStringLiteral("qelt.history.images.maxAgeDays")), changes && c.age);
            EXPECT_EQ(defaults.contains(QStringLiteral("qelt.history.images.maxBytes")), changes && !c.age);
            EXPECT_EQ(c.age ? state.ageChoice() : state.byteChoice(),
                changes ? std::optional(c.choice) : std::optional<std::size_t>(c.age ? 0 : 2));
            // Agreed: exactly as many went as the question said.
            EXPECT_EQ(app->historyImages().count(), changes ? 3 - c.going : 3);
            EXPECT_EQ(state.imageCount(), app->historyImages().count());
        }
    }
}

// Agreed to a number, the change goes ahead only if no more would go by now:
// a screenshot that aged past the new limit while the question was up is
// asked about again, with the new number.
TEST_F(HistoryPaneStateTest, MoreGoingThanTheQuestionSaidIsAskedAgain)
{
    addRow(QStringLiteral("old"), std::chrono::hours(24 * 10));
    addRow(QStringLiteral("nearly"), std::chrono::hours(24 * 7 - 1));
    HistoryPaneState state = shownState();
    int questions = 0;
    std::vector<qint64> counts;
    EXPECT_TRUE(state.chooseAge(1, [&](const HistoryPaneState::PruningQuestion& question) {
        counts.push_back(question.count);
        if (++questions == 1) {
            // The user reads for two hours.
            desktop->simClock().advance(std::chrono::hours(2));
        }
        return true;
    }));
    EXPECT_EQ(counts, (std::vector<qint64> { 1, 2 }));
    EXPECT_EQ(app->historyImages().count(), 0);

    // Refused the second time: nothing goes, not even the one first agreed to.
    defaults.remove(QStringLiteral("qelt.history.images.maxAgeDays"));
    addRow(QStringLiteral("old"), std::chrono::hours(24 * 10));
    addRow(QStringLiteral("nearly"), std::chrono::hours(24 * 7 - 1));
    HistoryPaneState again = shownState();
    questions = 0;
    EXPECT_FALSE(again.chooseAge(1, [&](const HistoryPaneState::PruningQuestion&) {
        if (++questions == 1) {
            desktop->simClock().advance(std::chrono::hours(2));
            return true;
        }
        return false;
    }));
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(app->historyImages().count(), 2);
    EXPECT_FALSE(defaults.contains(QStringLiteral("qelt.history.images.maxAgeDays")));
}

TEST_F(HistoryPaneStateTest, AStoredLimitNoChoiceOffersSelectsNone)
{
    defaults.setInteger(QStringLiteral("qelt.history.images.maxAgeDays"), 14);
    defaults.setInteger(QStringLiteral("qelt.history.images.maxBytes"), 3'000'000'000);
    const HistoryPaneState state = shownState();
    EXPECT_EQ(state.imageMaxAge(), std::optional<double>(14 * 86'400.0));
    EXPECT_EQ(state.ageChoice(), std::nullopt);
    EXPECT_EQ(state.byteChoice(), std::nullopt);
}

TEST_F(HistoryPaneStateTest, AnUnreadableHistoryWarnsInsteadOfLookingEmpty)
{
    addRow(QStringLiteral("a"));
    // Another program broke the table.
    ASSERT_TRUE(app->history()
                    ->database->queue()
                    .write([](Connection& db) { return db.execute(QStringLiteral("DROP TABLE history")); })
                    .has_value());
    const HistoryPaneState state = shownState();
    ASSERT_TRUE(state.loadError().has_value());
    EXPECT_TRUE(state.loadError()->startsWith(QStringLiteral("读取历史记录失败：")));
    EXPECT_FALSE(state.hasRows());
    EXPECT_TRUE(lines().filter(QStringLiteral("历史记录读取失败：")).size() == 1) << lines().join('\n').toStdString();

    // Without a database at all.
    SettingsContext context;
    HistoryPaneState without(context, defaults);
    without.reload();
    EXPECT_EQ(without.loadError(), QStringLiteral("历史数据库没能打开，记录暂时看不到。"));
    QTemporaryDir dir;
    EXPECT_FALSE(without.exportTo(dir.filePath(QStringLiteral("x.json"))).has_value());
}

TEST(HistoryRowText, SummaryAndPreview)
{
    HistoryEntry entry;
    entry.service = QStringLiteral("DeepSeek · deepseek-chat");
    entry.llmMs = 850;
    EXPECT_EQ(HistoryPaneState::meta(entry), QStringLiteral("DeepSeek · deepseek-chat　LLM 850ms"));
    entry.appName = QStringLiteral("Mousepad");
    entry.writePath = QStringLiteral("ax");
    EXPECT_EQ(
        HistoryPaneState::meta(entry), QStringLiteral("DeepSeek · deepseek-chat　LLM 850ms　来自 Mousepad　写回 ax"));
    EXPECT_EQ(HistoryPaneState::preview(QStringLiteral("one\ntwo\n\nthree")), QStringLiteral("one two  three"));
}

// A row's text on one line: a line break between words becomes a blank, but
// none where Chinese runs on across it ("。" and its kin take no blank after
// or before them, nor do two Chinese characters between them).
TEST(HistoryRowText, LineBreaksInChineseLeaveNoBlank)
{
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        { "周五前交报告。\n下周一开会", "周五前交报告。下周一开会" },
        { "第一段结束。\n\n第二段", "第一段结束。第二段" },
        { "请在周五前\n交报告", "请在周五前交报告" },
        { "他说：\n「好的」", "他说：「好的」" },
        { "确认收到\n！", "确认收到！" },
        { "Please send\nthe report.", "Please send the report." },
        { "Done.\n周五见", "Done. 周五见" },
        { "见附件\nreport.pdf", "见附件 report.pdf" },
        { "\n开头和结尾\n", " 开头和结尾 " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HistoryPaneState::preview(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown));
    }
}
