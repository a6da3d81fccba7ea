#include "PaneWidgetFixture.h"
#include "RuleFiles.h"
#include "QeltApp/settings/AboutPane.h"
#include "QeltApp/settings/PaneKit.h"
#include "QeltCore/Strings.h"
#include "QeltCore/rules/RuleLoader.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace qelt;
using namespace qelt::test;

namespace
{

class RulesAndAboutPaneTest : public PaneWidgetFixture
{
protected:
    static QStringList texts(const QWidget* pane)
    {
        QStringList list;
        for (const QLabel* label : pane->findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) {
                list << label->text();
            }
        }
        return list;
    }
};

TEST_F(RulesAndAboutPaneTest, RulesPaneCountsTheLoadedRulesAndOpensTheirFolder)
{
    struct Case {
        int count;
        const char* zh;
        const char* en;
    };
    const Case cases[] = { { 0, "0 条", "0" }, { 1, "1 条", "1" }, { 12, "12 条", "12" } };
    for (const Case& c : cases) {
        for (const bool english : { false, true }) {
            SCOPED_TRACE(std::to_string(c.count) + (english ? " en" : " zh"));
            if (english) {
                ASSERT_TRUE(strings::installTranslations(QStringLiteral("en")));
            }
            fake.values.ruleCount = c.count;
            auto pane = showPane(SettingsPane::rules);
            EXPECT_EQ(pane->findChild<QLabel*>("ruleCount")->text(), english ? c.en : c.zh);
            if (english) {
                strings::removeTranslations();
            }
        }
    }
    auto pane = showPane(SettingsPane::rules);
    EXPECT_TRUE(texts(pane.get())
                    .contains("规则决定改写用哪个语气档（对客户 / 对上级 / 对同事），以及哪些场景干脆不打扰。"
                              "内置规则之外，放进这个文件夹的 YAML 会一起装载。"));
    auto* open = pane->findChild<QPushButton*>("openRulesFolder");
    EXPECT_EQ(open->text(), "打开规则文件夹…");
    EXPECT_EQ(fake.names(), QStringList {});
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(fake.names(), QStringList { "onOpenRulesFolder" });
}

// Beside the count, which holds only the rules that loaded, each user rule
// file that failed is named with what is wrong and on which line, in the
// words the loader used for the real files.
TEST_F(RulesAndAboutPaneTest, RulesPaneNamesEveryRuleFileThatFailedToLoad)
{
    EXPECT_TRUE(showPane(SettingsPane::rules)->findChildren<WarningLine*>("ruleError").isEmpty());

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(writeRuleFilesTwoBad(folder.path()));
    for (const bool english : { false, true }) {
        SCOPED_TRACE(english ? "en" : "zh");
        if (english) {
            ASSERT_TRUE(strings::installTranslations(QStringLiteral("en")));
        }
        fake.values.ruleErrors.clear();
        for (const RuleLoader::FileError& error : RuleLoader::loadDirectory(folder.path()).errors) {
            fake.values.ruleErrors << error.description();
        }
        ASSERT_EQ(fake.values.ruleErrors.size(), 2);
        fake.values.ruleCount = 4;
        auto pane = showPane(SettingsPane::rules, QSize(520, 600));
        const QList<WarningLine*> lines = pane->findChildren<WarningLine*>("ruleError");
        ASSERT_EQ(lines.size(), 2);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(i);
            const RuleFile& file = kRuleFilesTwoBad[i + 1];
            const QString line = english ? QStringLiteral("line %1").arg(file.errorLine)
                                         : QStringLiteral("第 %1 行").arg(file.errorLine);
            EXPECT_TRUE(lines[i]->isVisible());
            EXPECT_EQ(lines[i]->message(), fake.values.ruleErrors[i]);
            EXPECT_EQ(lines[i]->accessibleName(), fake.values.ruleErrors[i]);
            EXPECT_TRUE(lines[i]->message().contains(file.name)) << lines[i]->message().toStdString();
            EXPECT_TRUE(lines[i]->message().contains(line)) << lines[i]->message().toStdString();
            // The whole message shows: wrapped, never cut at the pane's edge.
            QLabel* text = lines[i]->label();
            EXPECT_LE(text->mapTo(pane.get(), QPoint(text->width(), 0)).x(), pane->width());
            EXPECT_GE(text->height(), text->heightForWidth(text->width()));
        }
        if (english) {
            strings::removeTranslations();
        }
    }
}

TEST_F(RulesAndAboutPaneTest, AboutPaneNamesTheSurfaceReallyInUse)
{
    struct Case {
        std::optional<OverlayStyle::Surface> stored;
        bool glassAvailable;
        const char* name;
    };
    const Case cases[] = {
        { std::nullopt, false, "纸面" },
        { OverlayStyle::Surface::paper, true, "纸面" },
        { OverlayStyle::Surface::card, false, "材质卡片" },
        { OverlayStyle::Surface::glass, true, "液态玻璃" },
        { OverlayStyle::Surface::glass, false, "液态玻璃（系统不支持，实际为材质卡片）" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults->remove(OverlayStyleSetting::key);
        if (c.stored) {
            OverlayStyle style;
            style.surface = *c.stored;
            OverlayStyleSetting::save(style, *defaults);
        }
        fake.values.liquidGlassAvailable = c.glassAvailable;
        auto pane = showPane(SettingsPane::about);
        EXPECT_EQ(pane->findChild<QLabel*>("material")->text(), c.name);
    }
    // A stored style that cannot be read is the default style.
    defaults->setData(OverlayStyleSetting::key, R"({"surface":"marble"})");
    EXPECT_EQ(showPane(SettingsPane::about)->findChild<QLabel*>("material")->text(), "纸面");
}

TEST_F(RulesAndAboutPaneTest, AboutPaneShowsVersionAndDataLocationAsTheyCome)
{
    fake.values.version = QStringLiteral("开发版");
    fake.values.supportDirectory = QUrl::fromLocalFile(QStringLiteral("/home/lin/.local/share/Qelt"));
    auto pane = showPane(SettingsPane::about);
    EXPECT_EQ(pane->findChild<QLabel*>("version")->text(), "开发版");
    QLabel* location = pane->findChild<QLabel*>("dataLocation");
    EXPECT_EQ(location->text(), "/home/lin/.local/share/Qelt") << "a path, not an address";
    EXPECT_TRUE(location->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(
        texts(pane.get()).contains("Qelt 面向在英文工作环境里的中文母语者：用中文打草稿，发出去的是地道英文。"));
    EXPECT_EQ(fake.names(), QStringList {});
}

// The sentence about where requests go names the page of the services as the
// sidebar calls it, in either language.
TEST_F(RulesAndAboutPaneTest, AboutPaneNamesTheServicesPageAsTheSidebarDoes)
{
    struct Case {
        bool english;
        const char* sidebar;
        const char* privacy;
    };
    const Case cases[] = {
        { false, "模型", "请求直连你在「模型」页填的地址，不经任何第三方中转。" },
        { true, "Models",
            "Requests go straight to the address you entered on the \u201cModels\u201d page, through no third party." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english ? "en" : "zh");
        if (c.english) {
            ASSERT_TRUE(strings::installTranslations(QStringLiteral("en")));
        }
        EXPECT_EQ(title(SettingsPane::services), QString::fromUtf8(c.sidebar));
        auto pane = showPane(SettingsPane::about);
        EXPECT_EQ(pane->findChild<QLabel*>("privacy")->text(), QString::fromUtf8(c.privacy));
        if (c.english) {
            strings::removeTranslations();
        }
    }
}

} // namespace
