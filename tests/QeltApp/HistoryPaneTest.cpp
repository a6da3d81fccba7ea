// The history pane as a person uses it, against a real database file with
// screenshots: the counts, the rows that open on their content, the
// confirmations (answered through the seams), clearing, deleting, the limit
// pickers, the export and the copy of an answer.

#include "PaneWidgetFixture.h"
#include "QeltApp/settings/HistoryImageLimitSetting.h"
#include "QeltCore/Strings.h"
#include "QeltStore/HistoryImageStore.h"
#include "QeltStore/HistoryRepository.h"
#include "QeltStore/QeltDatabase.h"
#include "common/PngBytes.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <functional>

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

namespace
{

// The pane over a real screenshot folder that a change of a limit prunes, as
// the coordinator prunes it, asking through the real question box.
class HistoryLimitQuestionTest : public HistoryPaneTest
{
protected:
    // Three rows with screenshots 40, 20 and 1 day old, the two older 600 MB
    // each (files with a hole: they take no room on the disk); no limit
    // stored. Returns the screenshots' names, oldest first.
    QStringList keepThree()
    {
        EXPECT_TRUE(history->clear().has_value());
        images->removeAll();
        defaults->remove(QStringLiteral("qelt.history.images.maxAgeDays"));
        defaults->remove(QStringLiteral("qelt.history.images.maxBytes"));
        QStringList names;
        for (const int days : { 40, 20, 1 }) {
            HistoryEntry row;
            row.ts = QDateTime::currentDateTimeUtc().addDays(-days);
            row.channel = QStringLiteral("截图翻译");
            row.input = QStringLiteral("%1 days").arg(days);
            row.output = QStringLiteral("%1 天").arg(days);
            row.service = QStringLiteral("本地 · qwen");
            row.imageName = images->save(filledPng({ 40, 20 }, Qt::darkCyan));
            EXPECT_TRUE(row.imageName.has_value());
            QFile file(*images->url(*row.imageName));
            EXPECT_TRUE(file.open(QIODevice::ReadWrite));
            if (days > 1) {
                EXPECT_TRUE(file.resize(600'000'000));
            }
            EXPECT_TRUE(file.setFileTime(row.ts, QFileDevice::FileModificationTime));
            EXPECT_TRUE(history->record(row).has_value());
            names << *row.imageName;
        }
        return names;
    }

    QStringList kept() const
    {
        QStringList names = images->names().values();
        names.sort();
        return names;
    }

    std::unique_ptr<QWidget> buildAsking()
    {
        PaneInputs inputs;
        inputs.model = model.get();
        inputs.context = fake.context();
        inputs.context.onHistoryImageLimitsChanged = [this] {
            ++prunes;
            images->prune(HistoryImageLimitSetting::limits(*defaults));
        };
        inputs.defaults = defaults.get();
        inputs.seams = &realSeams;
        std::unique_ptr<QWidget> pane(buildPane(SettingsPane::history, inputs, nullptr));
        pane->resize(640, 800);
        pane->show();
        return pane;
    }

    SystemDesktopSeams realSeams;
    int prunes = 0;
};

// Answers the question box the pane puts up, once it shows, as the user
// answers it, and keeps what it said: its title, its message and its
// buttons. What `meanwhile` does happens while the box is up.
class Answerer
{
public:
    Answerer(std::function<void(QMessageBox*)> answer, std::function<void()> meanwhile)
    {
        QObject::connect(&m_look, &QTimer::timeout, [this, answer, meanwhile] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) {
                return;
            }
            m_look.stop();
            ++asked;
            said = QStringList { box->text(), box->informativeText() };
            for (QAbstractButton* button : box->buttons()) {
                said << button->text();
            }
            meanwhile();
            answer(box);
        });
        m_look.start(5);
    }

    int asked = 0;
    QStringList said;

private:
    QTimer m_look;
};

void clickDestructive(QMessageBox* box)
{
    for (QAbstractButton* button : box->buttons()) {
        if (box->buttonRole(button) == QMessageBox::DestructiveRole) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "the question has no button that deletes";
    box->reject();
}

// One notch of the wheel over the drop-down's middle, down or up.
void turn(QComboBox* combo, bool down)
{
    const QPointF middle = QRectF(combo->rect()).center();
    QWheelEvent wheel(middle, combo->mapToGlobal(middle), QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(combo, &wheel);
}

} // namespace

// A lower limit that would delete kept screenshots asks first, in a question
// that names the new limit and how many go, however the drop-down was turned
// (arrow keys, the wheel, a pick from its list). Escape, Return (the default
// button is the safe one), Cancel and closing the question keep the previous
// limit, stored and shown, and every screenshot; more notches while it is up
// change nothing. Confirmed, exactly the screenshots it named go.
TEST_F(HistoryLimitQuestionTest, ALimitThatWouldDeleteScreenshotsAsksFirst)
{
    struct Picker {
        const char* name;
        bool down; // the lower limit lies below (the age) or above (the size) the stored one
        const char* before;
        const char* after;
        int going;
        const char* title;
    };
    const Picker pickers[] = {
        { "historyImageAge", true, "不限制", "7 天", 2, "保留时长改为「7 天」？" },
        { "historyImageBytes", false, "2 GB", "1 GB", 1, "占用上限改为「1 GB」？" },
    };
    const std::pair<const char*, std::function<void(QComboBox*, bool)>> changes[] = {
        { "keys",
            [](QComboBox* combo, bool down) {
                combo->setFocus();
                QTest::keyClick(combo, down ? Qt::Key_Down : Qt::Key_Up);
            } },
        { "wheel",
            [](QComboBox* combo, bool down) {
                combo->setFocus();
                turn(combo, down);
            } },
        { "list",
            [](QComboBox* combo, bool down) {
                combo->showPopup();
                QAbstractItemView* list = combo->view();
                ASSERT_TRUE(list->isVisible());
                const QModelIndex next = list->model()->index(combo->currentIndex() + (down ? 1 : -1), 0);
                list->setCurrentIndex(next);
                QTest::keyClick(list, Qt::Key_Return);
            } },
    };
    const std::pair<const char*, std::function<void(QMessageBox*)>> answers[] = {
        { "Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); } },
        { "Return", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); } },
        { "Cancel", [](QMessageBox* box) { box->button(QMessageBox::Cancel)->click(); } },
        { "closed", [](QMessageBox* box) { box->close(); } },
        { "confirmed", clickDestructive },
    };
    for (const Picker& picker : pickers) {
        for (const auto& [changed, change] : changes) {
            for (const auto& [answered, answer] : answers) {
                SCOPED_TRACE(std::string(picker.name) + " " + changed + " " + answered);
                const QStringList names = keepThree();
                auto pane = buildAsking();
                auto* combo = find<QComboBox>(pane.get(), QString::fromLatin1(picker.name));
                ASSERT_EQ(combo->currentText(), QString::fromUtf8(picker.before));
                prunes = 0;
                Answerer answerer(answer, [&] {
                    // Two more notches the same way while the question is up.
                    turn(combo, picker.down);
                    turn(combo, picker.down);
                });
                change(combo, picker.down);

                ASSERT_EQ(answerer.asked, 1);
                EXPECT_EQ(answerer.said.mid(0, 2),
                    (QStringList { QString::fromUtf8(picker.title),
                        QStringLiteral("已存的截图里有 %1 张超出新的限制，会马上删除；历史的文字记录不受影响。"
                                       "删除后无法恢复。")
                            .arg(picker.going) }));
                EXPECT_EQ(answerer.said.size(), 4);
                EXPECT_TRUE(answerer.said.contains(QStringLiteral("删除 %1 张截图").arg(picker.going)))
                    << answerer.said.join(" | ").toStdString();
                const bool confirmed = QString::fromLatin1(answered) == QStringLiteral("confirmed");
                QStringList left = names.mid(confirmed ? picker.going : 0);
                left.sort();
                EXPECT_EQ(kept(), left);
                EXPECT_EQ(prunes, confirmed ? 1 : 0);
                EXPECT_EQ(combo->currentText(), QString::fromUtf8(confirmed ? picker.after : picker.before));
                const UserDefaults stored(dir.filePath(QStringLiteral("defaults.json")));
                EXPECT_EQ(HistoryImageLimitSetting::limits(stored),
                    confirmed ? (picker.down ? ImageRetention::Limits { 7 * 86'400.0, 2'000'000'000 }
                                             : ImageRetention::Limits { std::nullopt, 1'000'000'000 })
                              : ImageRetention::Limits::defaultLimits());
                EXPECT_EQ(stored.contains(QStringLiteral("qelt.history.images.maxAgeDays")), confirmed && picker.down);
                EXPECT_EQ(stored.contains(QStringLiteral("qelt.history.images.maxBytes")), confirmed && !picker.down);
            }
        }
    }
}

// A change that deletes none of the kept screenshots asks nothing: stored and
// pruned at once.
TEST_F(HistoryLimitQuestionTest, ALimitThatDeletesNothingAsksNothing)
{
    const QStringList names = keepThree();
    auto pane = buildAsking();
    Answerer answerer([](QMessageBox* box) { box->reject(); }, [] {});
    auto* bytes = find<QComboBox>(pane.get(), "historyImageBytes");
    bytes->setFocus();
    QTest::keyClick(bytes, Qt::Key_Down);
    EXPECT_EQ(bytes->currentText(), QStringLiteral("5 GB"));
    auto* age = find<QComboBox>(pane.get(), "historyImageAge");
    age->showPopup();
    age->view()->setCurrentIndex(age->model()->index(5, 0));
    QTest::keyClick(age->view(), Qt::Key_Return);
    EXPECT_EQ(age->currentText(), QStringLiteral("365 天"));

    EXPECT_EQ(answerer.asked, 0);
    EXPECT_EQ(prunes, 2);
    const UserDefaults stored(dir.filePath(QStringLiteral("defaults.json")));
    EXPECT_EQ(HistoryImageLimitSetting::limits(stored), (ImageRetention::Limits { 365 * 86'400.0, 5'000'000'000 }));
    QStringList all = names;
    all.sort();
    EXPECT_EQ(kept(), all);
}

// Every count of the pane and its questions reads right in either language:
// "1 entry" and "2 entries" in English; Chinese has no plural.
TEST_F(HistoryPaneTest, CountsReadRightInEitherLanguage)
{
    struct Case {
        int rows;
        bool english;
        const char* count;
        const char* usage; // the start of the usage line
        const char* clear;
        const char* deleteImages;
        const char* question; // the start of the question of a limit that deletes them all
    };
    const Case cases[] = {
        { 1, false, "共 1 条", "已存 1 张，占用 ", "清空 1 条记录", "删除 1 张截图",
            "已存的截图里有 1 张超出新的限制" },
        { 1, true, "1 entry", "1 screenshot kept, using ", "Clear 1 entry", "Delete 1 screenshot",
            "1 kept screenshot is beyond the new limit" },
        { 2, true, "2 entries", "2 screenshots kept, using ", "Clear 2 entries", "Delete 2 screenshots",
            "2 kept screenshots are beyond the new limit" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + (c.english ? " en" : " zh"));
        ASSERT_TRUE(history->clear().has_value());
        images->removeAll();
        addRows(c.rows, true);
        for (const QString& name : images->names()) {
            QFile file(*images->url(name));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(
                file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-30), QFileDevice::FileModificationTime));
        }
        if (c.english) {
            ASSERT_TRUE(strings::installTranslations(QStringLiteral("en")));
        }
        seams.requests.clear();
        seams.confirmAnswer = false;
        {
            auto pane = build();
            EXPECT_EQ(find<QLabel>(pane.get(), "historyCount")->text(), QString::fromUtf8(c.count));
            EXPECT_TRUE(find<QLabel>(pane.get(), "historyImageUsage")->text().startsWith(QString::fromUtf8(c.usage)))
                << find<QLabel>(pane.get(), "historyImageUsage")->text().toStdString();
            find<QPushButton>(pane.get(), "historyClear")->click();
            find<QPushButton>(pane.get(), "historyDeleteImages")->click();
            auto* age = find<QComboBox>(pane.get(), "historyImageAge");
            age->setFocus();
            QTest::keyClick(age, Qt::Key_Down);
        }
        if (c.english) {
            strings::removeTranslations();
        }
        // Clearing, deleting, and the question of the shorter keep.
        EXPECT_EQ(seams.requests.size(), 3);
        if (seams.requests.size() != 3) {
            continue;
        }
        EXPECT_EQ(seams.requests[0].values.last(), QString::fromUtf8(c.clear));
        EXPECT_EQ(seams.requests[1].values.last(), QString::fromUtf8(c.deleteImages));
        EXPECT_TRUE(seams.requests[2].values[1].startsWith(QString::fromUtf8(c.question)))
            << seams.requests[2].values.join(" | ").toStdString();
        EXPECT_EQ(seams.requests[2].values.last(), QString::fromUtf8(c.deleteImages));
    }
    // More rows than the list shows.
    addRows(199);
    ASSERT_TRUE(strings::installTranslations(QStringLiteral("en")));
    {
        auto pane = build();
        EXPECT_EQ(find<QLabel>(pane.get(), "historyCount")->text(),
            QStringLiteral("201 entries; the list shows the latest 200 (the export has all)"));
    }
    strings::removeTranslations();
}
