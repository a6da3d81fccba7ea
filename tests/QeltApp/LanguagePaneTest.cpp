#include "QeltApp/settings/LanguagePaneView.h"
#include "QeltCore/Strings.h"

#include "QeltApp/settings/LanguageSettings.h"
#include "QeltApp/settings/SettingsKeys.h"
#include "QeltApp/settings/SettingsRow.h"
#include "QeltPlatform/capture/ScreenOCR.h"
#include "SettingsWidgetFixture.h"
#include "TextCheck.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

using namespace qelt;
using namespace qelt::test;

namespace
{

const QStringList fakeSupported { "en-US", "fr-FR", "de-DE", "zh-Hans", "ja-JP" };

QString fakeName(const QString& code)
{
    static const QMap<QString, QString> names { { "en-US", "English" }, { "fr-FR", "French" }, { "de-DE", "German" },
        { "zh-Hans", "Chinese" }, { "ja-JP", "Japanese" } };
    return names.value(code, code);
}

class LanguagePaneTest : public SettingsWidgetFixture
{
protected:
    // Each callback with its argument and, after "|", what the store held
    // under that setting's key when it was called.
    QStringList calls;

    SettingsContext context()
    {
        SettingsContext c;
        c.onRewriteLanguageChanged = [this](TranslationLanguage language) {
            calls << "rewrite " + rawValue(language) + " | "
                    + defaults->string(SettingsKeys::rewriteLanguage).value_or("missing");
        };
        c.onTranslationChanged = [this](const TranslationPreference& p) {
            calls << "translation " + rawValue(p.primary) + ">" + rawValue(p.secondary) + " | "
                    + QString::fromUtf8(defaults->data(SettingsKeys::translationLanguages).value_or("missing"));
        };
        c.onOCRLanguagesChanged = [this](const QStringList& codes) {
            calls << "ocr " + codes.join(',') + " | "
                    + defaults->stringList(SettingsKeys::ocrLanguages).value_or(QStringList { "missing" }).join(',');
        };
        // The pane never reads the context's own rewrite language.
        c.rewriteLanguage = TranslationLanguage::korean;
        return c;
    }

    std::unique_ptr<LanguagePaneView> pane(LanguagePaneState::Recognition recognition = { fakeSupported, fakeName })
    {
        auto built
            = std::make_unique<LanguagePaneView>(LanguagePaneState(context(), *defaults, std::move(recognition)));
        built->resize(560, 700);
        built->show();
        return built;
    }

    static QStringList items(const QComboBox* picker)
    {
        QStringList texts;
        for (int i = 0; i < picker->count(); ++i) {
            texts << picker->itemText(i);
        }
        return texts;
    }

    static void choose(QComboBox* picker, const QString& text)
    {
        const int index = picker->findText(text);
        ASSERT_GE(index, 0) << "no item " << text.toStdString();
        picker->setCurrentIndex(index);
        Q_EMIT picker->activated(index);
    }

    static QStringList checked(const QMenu* menu)
    {
        QStringList codes;
        for (const QAction* item : menu->actions()) {
            if (item->isChecked()) {
                codes << item->data().toString();
            }
        }
        return codes;
    }

    static void click(QMenu* menu, const QString& code)
    {
        for (QAction* item : menu->actions()) {
            if (item->data().toString() == code) {
                item->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no menu item " << code.toStdString();
    }
};

// The recognition languages' title in the interface language: a pair joined
// as that language joins one ("、" in Chinese, a comma in English); three or
// more by the first and how many there are in all, never read as the first
// and as many more.
TEST_F(LanguagePaneTest, TheRecognitionLanguagesAreSummedUpInTheInterfaceLanguage)
{
    struct Case {
        QStringList codes;
        QString chinese;
        QString english;
    };
    const Case cases[] = {
        { { "zh-Hans", "en-US" }, "Chinese、English", "Chinese, English" },
        { { "en-US", "zh-Hans", "ja-JP" }, "English 等 3 种", "3 languages: English, …" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codes.join(',').toStdString());
        defaults->setStringList(SettingsKeys::ocrLanguages, c.codes);
        EXPECT_EQ(LanguagePaneState(context(), *defaults, { fakeSupported, fakeName }).ocrLanguageSummary(), c.chinese);
        ASSERT_TRUE(strings::installTranslations(QStringLiteral("en")));
        const QString english
            = LanguagePaneState(context(), *defaults, { fakeSupported, fakeName }).ocrLanguageSummary();
        strings::removeTranslations();
        EXPECT_EQ(english, c.english);
    }
}

// In English the translation section's texts (the direction example, the
// secondary language's title) take the width of their card up to its end,
// and break between the languages' names, never inside one ("Simplified /
// Chinese"), at whatever width the window has.
TEST_F(LanguagePaneTest, InEnglishTheTextsUseTheirCardsWidthAndBreakBetweenNames)
{
    ASSERT_TRUE(strings::installTranslations(QStringLiteral("en")));
    const auto shown = pane();
    auto* example = find<QLabel>(shown.get(), "directionExample");
    auto* above = find<QLabel>(shown.get(), "secondaryLanguageLabel");
    QStringList broken;
    for (int width = 360; width <= 720; width += 8) {
        shown->resize(width, 700);
        QApplication::processEvents();
        for (QLabel* text : { example, above }) {
            SCOPED_TRACE(text->objectName().toStdString());
            // The card's panel: the frame the row stands in.
            const QWidget* card = text->parentWidget();
            while (card && !qobject_cast<const QFrame*>(card)) {
                card = card->parentWidget();
            }
            ASSERT_NE(card, nullptr);
            const int end = text->mapTo(card, QPoint(text->width(), 0)).x();
            EXPECT_GE(end, card->width() - 14) << "at a window " << width << " wide the text ends at " << end
                                               << " in a card " << card->width() << " wide";
        }
        for (const gallery::Finding& finding : gallery::checkPage(shown.get(), QColor(239, 239, 239), true)) {
            if (finding.reason.contains("inside the name")) {
                broken << QString::number(width) + QStringLiteral(": ") + finding.text + QStringLiteral(": ")
                        + finding.reason;
            }
        }
    }
    strings::removeTranslations();
    EXPECT_TRUE(broken.isEmpty()) << broken.join('\n').toStdString();
}

// The recognition languages open as a list, and the button says so as the
// pickers above it do: drawn as one of them, at their height.
TEST_F(LanguagePaneTest, TheRecognitionButtonReadsAsAPicker)
{
    const auto shown = pane();
    auto* picker = find<QComboBox>(shown.get(), "rewriteLanguagePicker");
    auto* button = find<QToolButton>(shown.get(), "ocrLanguageButton");
    EXPECT_EQ(button->height(), picker->height());
    EXPECT_FALSE(button->autoRaise());
    EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()) + 16)
        << "room for the text and the picker's arrow";
}

TEST_F(LanguagePaneTest, AFreshInstallationShowsTheDefaultsAndStoresNothing)
{
    const auto shown = pane();
    EXPECT_EQ(find<QComboBox>(shown.get(), "rewriteLanguagePicker")->currentText(), "英语");
    EXPECT_EQ(items(find<QComboBox>(shown.get(), "rewriteLanguagePicker")),
        (QStringList { "简体中文", "繁体中文", "英语", "日语", "韩语", "法语", "德语", "西班牙语", "俄语", "葡萄牙语",
            "意大利语" }));
    EXPECT_EQ(find<QComboBox>(shown.get(), "primaryLanguagePicker")->currentText(), "简体中文");
    EXPECT_EQ(find<QComboBox>(shown.get(), "secondaryLanguagePicker")->currentText(), "英语");
    EXPECT_EQ(find<QLabel>(shown.get(), "directionExample")->text(), "日语 → 简体中文　·　简体中文 → 英语");
    EXPECT_EQ(checked(find<QMenu>(shown.get(), "ocrLanguageMenu")), (QStringList { "en-US", "zh-Hans" }));
    EXPECT_EQ(find<QToolButton>(shown.get(), "ocrLanguageButton")->text(), "Chinese、English");
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(defaults->contains(SettingsKeys::rewriteLanguage));
    EXPECT_FALSE(defaults->contains(SettingsKeys::translationLanguages));
    EXPECT_FALSE(defaults->contains(SettingsKeys::ocrLanguages));
}

TEST_F(LanguagePaneTest, StoredValuesAreShownAndUnreadableOnesReadAsDefaults)
{
    struct Case {
        const char* name;
        QString rewrite;
        QByteArray translation;
        QStringList ocr;
        QString rewriteShown, primaryShown, secondaryShown, ocrShown;
    };
    const Case cases[] = {
        { "valid", "ja", R"({"primary":"ja","secondary":"en"})", { "ja-JP", "en-US", "fr-FR" }, "日语", "日语", "英语",
            "Japanese 等 3 种" },
        { "unknown identifiers", "klingon", R"({"primary":"xx","secondary":"en"})", { "tlh" }, "英语", "简体中文",
            "英语", "Chinese、English" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults->setString(SettingsKeys::rewriteLanguage, c.rewrite);
        defaults->setData(SettingsKeys::translationLanguages, c.translation);
        defaults->setStringList(SettingsKeys::ocrLanguages, c.ocr);
        const auto shown = pane();
        EXPECT_EQ(find<QComboBox>(shown.get(), "rewriteLanguagePicker")->currentText(), c.rewriteShown);
        EXPECT_EQ(find<QComboBox>(shown.get(), "primaryLanguagePicker")->currentText(), c.primaryShown);
        EXPECT_EQ(find<QComboBox>(shown.get(), "secondaryLanguagePicker")->currentText(), c.secondaryShown);
        EXPECT_EQ(find<QToolButton>(shown.get(), "ocrLanguageButton")->text(), c.ocrShown);
        EXPECT_EQ(defaults->string(SettingsKeys::rewriteLanguage), c.rewrite) << "nothing is written back";
    }
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(LanguagePaneTest, PickersExcludeEachOthersLanguageAndStoreBeforeTheyReport)
{
    const auto shown = pane();
    auto* rewrite = find<QComboBox>(shown.get(), "rewriteLanguagePicker");
    auto* primary = find<QComboBox>(shown.get(), "primaryLanguagePicker");
    auto* secondary = find<QComboBox>(shown.get(), "secondaryLanguagePicker");
    auto* example = find<QLabel>(shown.get(), "directionExample");
    auto* labelAbove = find<QLabel>(shown.get(), "secondaryLanguageLabel");

    EXPECT_FALSE(items(primary).contains("英语"));
    EXPECT_FALSE(items(secondary).contains("简体中文"));
    EXPECT_EQ(items(primary).size(), 10);
    EXPECT_EQ(labelAbove->text(), "原文已经是简体中文时，翻译为");

    struct Step {
        const char* name;
        QComboBox* picker;
        QString choice;
        QString example;
        QString secondaryLabel;
        QStringList newCalls;
    };
    const Step steps[] = {
        { "primary Japanese", primary, "日语", "简体中文 → 日语　·　日语 → 英语", "原文已经是日语时，翻译为",
            { R"(translation ja>en | {"primary":"ja","secondary":"en"})" } },
        { "the same primary again", primary, "日语", "简体中文 → 日语　·　日语 → 英语", "原文已经是日语时，翻译为",
            {} },
        { "secondary traditional Chinese", secondary, "繁体中文", "英语 → 日语　·　日语 → 繁体中文",
            "原文已经是日语时，翻译为", { R"(translation ja>zh-Hant | {"primary":"ja","secondary":"zh-Hant"})" } },
        { "rewrite French", rewrite, "法语", "英语 → 日语　·　日语 → 繁体中文", "原文已经是日语时，翻译为",
            { "rewrite fr | fr" } },
        { "the same rewrite language again", rewrite, "法语", "英语 → 日语　·　日语 → 繁体中文",
            "原文已经是日语时，翻译为", {} },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        calls.clear();
        choose(step.picker, step.choice);
        EXPECT_EQ(calls, step.newCalls);
        EXPECT_EQ(example->text(), step.example);
        EXPECT_EQ(labelAbove->text(), step.secondaryLabel);
        EXPECT_EQ(secondary->accessibleName(), step.secondaryLabel);
        EXPECT_FALSE(items(primary).contains(secondary->currentText()));
        EXPECT_FALSE(items(secondary).contains(primary->currentText()));
    }
}

TEST_F(LanguagePaneTest, DirectionExampleNamesTheFirstLanguageOfAnotherBase)
{
    struct Case {
        TranslationLanguage primary, secondary;
        QString example;
    };
    const Case cases[] = {
        { TranslationLanguage::simplifiedChinese, TranslationLanguage::english, "日语 → 简体中文　·　简体中文 → 英语" },
        { TranslationLanguage::japanese, TranslationLanguage::english, "简体中文 → 日语　·　日语 → 英语" },
        { TranslationLanguage::english, TranslationLanguage::traditionalChinese, "日语 → 英语　·　英语 → 繁体中文" },
        { TranslationLanguage::german, TranslationLanguage::french, "简体中文 → 德语　·　德语 → 法语" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.example.toStdString());
        TranslationSetting::save({ c.primary, c.secondary }, *defaults);
        EXPECT_EQ(LanguagePaneState(context(), *defaults, { fakeSupported, fakeName }).directionExample(), c.example);
    }
}

TEST_F(LanguagePaneTest, RecognitionMenuKeepsTheSupportedOrderAndTheLastLanguage)
{
    const auto shown = pane();
    QMenu* menu = find<QMenu>(shown.get(), "ocrLanguageMenu");
    auto* button = find<QToolButton>(shown.get(), "ocrLanguageButton");
    QStringList titles;
    for (const QAction* item : menu->actions()) {
        titles << item->text();
    }
    EXPECT_EQ(titles, (QStringList { "English", "French", "German", "Chinese", "Japanese" }));

    struct Step {
        const char* click;
        QStringList checked;
        QString title;
        QString call; // empty: nothing stored, nothing called
    };
    const Step steps[] = {
        { "ja-JP", { "en-US", "zh-Hans", "ja-JP" }, "English 等 3 种",
            "ocr en-US,zh-Hans,ja-JP | en-US,zh-Hans,ja-JP" },
        { "fr-FR", { "en-US", "fr-FR", "zh-Hans", "ja-JP" }, "English 等 4 种",
            "ocr en-US,fr-FR,zh-Hans,ja-JP | en-US,fr-FR,zh-Hans,ja-JP" },
        { "zh-Hans", { "en-US", "fr-FR", "ja-JP" }, "English 等 3 种", "ocr en-US,fr-FR,ja-JP | en-US,fr-FR,ja-JP" },
        { "zh-Hans", { "en-US", "fr-FR", "zh-Hans", "ja-JP" }, "English 等 4 种",
            "ocr en-US,fr-FR,zh-Hans,ja-JP | en-US,fr-FR,zh-Hans,ja-JP" },
        { "en-US", { "fr-FR", "zh-Hans", "ja-JP" }, "French 等 3 种", "ocr fr-FR,zh-Hans,ja-JP | fr-FR,zh-Hans,ja-JP" },
        { "fr-FR", { "zh-Hans", "ja-JP" }, "Chinese、Japanese", "ocr zh-Hans,ja-JP | zh-Hans,ja-JP" },
        { "ja-JP", { "zh-Hans" }, "Chinese", "ocr zh-Hans | zh-Hans" },
        { "zh-Hans", { "zh-Hans" }, "Chinese", "" },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.click);
        calls.clear();
        const auto storedBefore = defaults->stringList(SettingsKeys::ocrLanguages);
        click(menu, step.click);
        EXPECT_EQ(checked(menu), step.checked);
        EXPECT_EQ(button->text(), step.title);
        if (step.call.isEmpty()) {
            EXPECT_TRUE(calls.isEmpty());
            EXPECT_EQ(defaults->stringList(SettingsKeys::ocrLanguages), storedBefore);
        } else {
            EXPECT_EQ(calls, QStringList { step.call });
        }
    }
}

TEST_F(LanguagePaneTest, RecognitionMenuOffersTheInstalledData)
{
    const auto shown = pane(LanguagePaneState::Recognition::installed());
    QMenu* menu = find<QMenu>(shown.get(), "ocrLanguageMenu");
    const QStringList supported = ScreenOCR::supportedLanguages();
    ASSERT_EQ(menu->actions().size(), supported.size());
    for (int i = 0; i < supported.size(); ++i) {
        EXPECT_EQ(menu->actions()[i]->data().toString(), supported[i]);
        EXPECT_EQ(menu->actions()[i]->text(), ScreenOCR::displayName(supported[i]));
    }
    // The defaults are checked where they are installed.
    QStringList expected = ScreenOCR::sanitize(ScreenOCR::defaultLanguages());
    QStringList shownChecked = checked(menu);
    expected.sort();
    shownChecked.sort();
    EXPECT_EQ(shownChecked, expected);
    EXPECT_TRUE(calls.isEmpty());
}

// Each control is heard with the title of its row as its label; the example
// and the recognition languages' picker by what they show, so that the
// title is not heard twice and what they show is heard at all.
TEST_F(LanguagePaneTest, EveryControlIsHeardWithItsTitle)
{
    const auto shown = pane();
    const QString secondary = find<QLabel>(shown.get(), "secondaryLanguageLabel")->text();
    struct Case {
        const char* name;
        QString title;
        bool heardAsShown;
    };
    const Case cases[] = {
        { "rewriteLanguagePicker", "输出语言", false },
        { "primaryLanguagePicker", "主要翻译为", false },
        { "secondaryLanguagePicker", secondary, false },
        { "directionExample", "示例", true },
        { "ocrLanguageButton", "识别语言", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* widget = find<QWidget>(shown.get(), c.name);
        EXPECT_EQ(labelsOf(widget), QStringList { c.title });
        const QString name = QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
        EXPECT_FALSE(name.isEmpty());
        if (c.heardAsShown) {
            const auto* label = qobject_cast<QLabel*>(widget);
            EXPECT_EQ(name, label ? label->text() : static_cast<QToolButton*>(widget)->text());
        }
    }
}

} // namespace
