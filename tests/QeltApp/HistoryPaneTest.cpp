// The history pane as a person uses it, against a real database file with
// screenshots: the counts, the rows that open on their content, the
// confirmations (answered through the seams), clearing, deleting, the limit
// pickers, the export and the copy of an answer.

#include "PaneWidgetFixture.h"
#include "QeltStore/HistoryImageStore.h"
#include "QeltStore/HistoryRepository.h"
#include "QeltStore/QeltDatabase.h"
#include "common/PngBytes.h"

#include <QAccessible>
#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimeZone>
#include <QToolButton>

#include <utility>

using namespace qelt;
using namespace qelt::test;

namespace
{

class HistoryPaneTest : public PaneWidgetFixture
{
protected:
    void SetUp() override
    {
        auto db = QeltDatabase::open(dir.filePath(QStringLiteral("qelt.db")));
        ASSERT_TRUE(db.has_value());
        history.emplace(*db);
        images.emplace(dir.filePath(QStringLiteral("history-images")));
        fake.values.historyRepository = history;
        fake.values.historyImages = images;
    }

    void addRows(int count, bool withScreenshot = false)
    {
        for (int i = 0; i < count; ++i) {
            HistoryEntry row;
            row.ts = QDateTime(QDate(2026, 3, 1), QTime(8, 5), QTimeZone::utc());
            row.channel = QStringLiteral("划选翻译");
            row.input = QStringLiteral("第一行\n第二行 %1").arg(i);
            row.output = QStringLiteral("answer %1").arg(i);
            row.service = QStringLiteral("本地 · qwen");
            row.llmMs = 850;
            if (withScreenshot) {
                row.imageName = images->save(filledPng({ 40, 20 }, Qt::darkCyan));
            }
            ASSERT_TRUE(history->record(row).has_value());
        }
    }

    // Built and shown as the settings window shows it.
    std::unique_ptr<QWidget> build()
    {
        return showPane(SettingsPane::history, QSize(640, 800));
    }

    static QList<QWidget*> rows(const QWidget* pane)
    {
        return pane->findChildren<QWidget*>(QStringLiteral("historyRow"));
    }

    std::optional<HistoryRepository> history;
    std::optional<HistoryImageStore> images;
};

} // namespace

TEST_F(HistoryPaneTest, CountsRowsAndListsTheNewest200)
{
    struct Case {
        int rows;
        const char* count;
        int listed;
    };
    const Case cases[] = {
        { 0, "共 0 条", 0 },
        { 200, "共 200 条", 200 },
        { 201, "共 201 条，列表显示最近 200 条（导出包含全部）", 200 },
    };
    int stored = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        addRows(c.rows - stored);
        stored = c.rows;
        auto pane = build();
        EXPECT_EQ(find<QLabel>(pane.get(), "historyCount")->text(), QString::fromUtf8(c.count));
        EXPECT_EQ(rows(pane.get()).size(), c.listed);
        EXPECT_EQ(find<QPushButton>(pane.get(), "historyExport")->isEnabled(), c.rows > 0);
        EXPECT_EQ(find<QPushButton>(pane.get(), "historyClear")->isEnabled(), c.rows > 0);
        EXPECT_EQ(shown(find<QLabel>(pane.get(), "historyEmpty")), c.rows == 0);
    }
    EXPECT_TRUE(fake.calls.isEmpty());
}

TEST_F(HistoryPaneTest, TheEmptyListSaysWhetherRecordingIsOn)
{
    defaults->setBool(QStringLiteral("qelt.history.enabled"), false);
    auto pane = build();
    EXPECT_EQ(find<QLabel>(pane.get(), "historyEmpty")->text(), QStringLiteral("记录已暂停。"));
    find<QAbstractButton>(pane.get(), "historyRecording")->click();
    EXPECT_EQ(defaults->boolValue(QStringLiteral("qelt.history.enabled")), true);
    EXPECT_EQ(find<QLabel>(pane.get(), "historyEmpty")->text(),
        QStringLiteral("还没有记录 —— 划词翻译或用改写快捷键改写一次就有了。"));
    EXPECT_TRUE(fake.calls.isEmpty());
}

TEST_F(HistoryPaneTest, ARowOpensOnItsContentAndReadsItsScreenshotOnce)
{
    addRows(1, true);
    auto pane = build();
    ASSERT_EQ(rows(pane.get()).size(), 1);
    QWidget* row = rows(pane.get()).front();
    // Collapsed: one line of each text, Chinese lines run on without a blank;
    // no content built yet.
    EXPECT_EQ(find<QLabel>(row, "historyRowInput")->accessibleName(), QStringLiteral("第一行第二行 0"));
    EXPECT_EQ(row->findChild<QWidget*>("historyRowContent"), nullptr);

    find<QToolButton>(row, "historyRowToggle")->click();
    ASSERT_TRUE(shown(find<QWidget>(row, "historyRowContent")));
    EXPECT_FALSE(find<QLabel>(row, "historyRowThumbnail")->pixmap().isNull());
    EXPECT_EQ(find<QLabel>(row, "historyRowMeta")->text(), QStringLiteral("本地 · qwen　LLM 850ms"));
    // The request and the answer are heard as themselves, labelled by their captions.
    for (const auto& [name, caption] :
        { std::pair { "historyRowRequest", "请求" }, { "historyRowResponse", "返回" } }) {
        SCOPED_TRACE(name);
        auto* body = find<QLabel>(row, name);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(body)->text(QAccessible::Name), body->text());
        EXPECT_EQ(labelsOf(body), QStringList { QString::fromUtf8(caption) });
    }

    // The file gone: closing and opening again shows what was read the first time.
    images->removeAll();
    find<QToolButton>(row, "historyRowToggle")->click();
    EXPECT_FALSE(shown(find<QWidget>(row, "historyRowContent")));
    find<QToolButton>(row, "historyRowToggle")->click();
    EXPECT_FALSE(find<QLabel>(row, "historyRowThumbnail")->pixmap().isNull());

    find<QPushButton>(row, "historyRowCopy")->click();
    EXPECT_EQ(seams.clipboard, QStringLiteral("answer 0"));
}

TEST_F(HistoryPaneTest, ClearingAsksWithTheCountAndReloads)
{
    addRows(3, true);
    auto pane = build();
    // Cancelled: nothing happens.
    seams.confirmAnswer = false;
    find<QPushButton>(pane.get(), "historyClear")->click();
    ASSERT_EQ(seams.requests.size(), 1);
    EXPECT_EQ(seams.requests[0].values,
        (QStringList { QStringLiteral("清空全部历史？"), QStringLiteral("清空后无法恢复。要留档先导出。"),
            QStringLiteral("清空 3 条记录") }));
    EXPECT_TRUE(fake.calls.isEmpty());

    // Confirmed: the coordinator's clearing runs, then the pane reads again.
    seams.confirmAnswer = true;
    find<QPushButton>(pane.get(), "historyClear")->click();
    EXPECT_EQ(fake.names(), QStringList { QStringLiteral("onClearHistory") });
}

TEST_F(HistoryPaneTest, DeletingScreenshotsAsksWithTheirCount)
{
    addRows(2, true);
    auto pane = build();
    EXPECT_TRUE(shown(find<QPushButton>(pane.get(), "historyDeleteImages")));
    EXPECT_TRUE(find<QLabel>(pane.get(), "historyImageUsage")->text().startsWith(QStringLiteral("已存 2 张，占用 ")));
    seams.confirmAnswer = true;
    find<QPushButton>(pane.get(), "historyDeleteImages")->click();
    ASSERT_EQ(seams.requests.size(), 1);
    EXPECT_EQ(seams.requests[0].values.last(), QStringLiteral("删除 2 张截图"));
    EXPECT_EQ(fake.names(), QStringList { QStringLiteral("onDeleteHistoryImages") });
}

TEST_F(HistoryPaneTest, PickersStoreTheLimitAndAskForPruning)
{
    defaults->setInteger(QStringLiteral("qelt.history.images.maxAgeDays"), 14);
    auto pane = build();
    auto* age = find<QComboBox>(pane.get(), "historyImageAge");
    auto* bytes = find<QComboBox>(pane.get(), "historyImageBytes");
    // A stored limit none of the choices names selects none.
    EXPECT_EQ(age->currentIndex(), -1);
    EXPECT_EQ(bytes->currentText(), QStringLiteral("2 GB"));
    EXPECT_EQ(age->count(), 6);
    EXPECT_EQ(bytes->itemText(5), QStringLiteral("不限制"));

    age->setCurrentIndex(1);
    Q_EMIT age->activated(1);
    EXPECT_EQ(defaults->integer(QStringLiteral("qelt.history.images.maxAgeDays")), 7);
    Q_EMIT age->activated(1);
    Q_EMIT bytes->activated(5);
    EXPECT_EQ(defaults->integer(QStringLiteral("qelt.history.images.maxBytes")), 0);
    EXPECT_EQ(fake.names(),
        (QStringList { QStringLiteral("onHistoryImageLimitsChanged"), QStringLiteral("onHistoryImageLimitsChanged") }));
}

TEST_F(HistoryPaneTest, ExportsToTheChosenFileOrSaysWhyNot)
{
    addRows(2);
    auto pane = build();
    seams.saveChoice = std::nullopt;
    find<QPushButton>(pane.get(), "historyExport")->click();
    ASSERT_EQ(seams.requests.size(), 1);
    EXPECT_TRUE(seams.requests[0].values[1].startsWith(QStringLiteral("qelt-history-")));

    seams.saveChoice = dir.filePath(QStringLiteral("out.json"));
    find<QPushButton>(pane.get(), "historyExport")->click();
    QFile file(*seams.saveChoice);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\"answer 1\""));
    EXPECT_FALSE(shown(find<QWidget>(pane.get(), "historyExportWarning")));

    // A folder cannot be written over: the pane says so.
    seams.saveChoice = dir.path();
    find<QPushButton>(pane.get(), "historyExport")->click();
    EXPECT_TRUE(shown(find<QWidget>(pane.get(), "historyExportWarning")));
}

TEST_F(HistoryPaneTest, AnUnreadableHistoryShowsAWarningNotAnEmptyList)
{
    addRows(1);
    ASSERT_TRUE(history->database->queue()
                    .write([](Connection& db) { return db.execute(QStringLiteral("DROP TABLE history")); })
                    .has_value());
    auto pane = build();
    EXPECT_FALSE(shown(find<QLabel>(pane.get(), "historyCount")));
    EXPECT_FALSE(shown(find<QLabel>(pane.get(), "historyEmpty")));
    EXPECT_TRUE(shown(find<QWidget>(pane.get(), "historyLoadWarning")));
}
