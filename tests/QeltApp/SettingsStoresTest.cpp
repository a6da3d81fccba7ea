#include "QeltApp/settings/HotkeySetting.h"
#include "QeltApp/settings/LanguageSettings.h"
#include "QeltApp/settings/ModifierKeySetting.h"
#include "QeltApp/settings/SwitchSettings.h"
#include "QeltApp/settings/UILanguageSetting.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace qelt;

namespace
{

// Settings documents written to disk as the user's file would hold them, then
// read back through a fresh UserDefaults.
class SettingsStoresTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;

    std::unique_ptr<UserDefaults> defaultsWith(const QByteArray& documentBody)
    {
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{" + documentBody + "}");
        file.close();
        return std::make_unique<UserDefaults>(path);
    }
};

const QByteArray validHotkeys
    = R"("qelt.hotkeys": "{\"screenshot\":{\"display\":\"Ctrl+Shift+T\",\"modifiers\":4608,\"keyCode\":17,\"x\":1},\"rewrite\":{\"keyCode\":15,\"modifiers\":256,\"display\":\"Super+R\"}}")";

QString hotkeysText(const HotkeyBindings& b)
{
    return QStringLiteral("%1/%2/%3 %4/%5/%6")
        .arg(b.rewrite.keyCode)
        .arg(b.rewrite.modifiers)
        .arg(b.rewrite.display)
        .arg(b.screenshot.keyCode)
        .arg(b.screenshot.modifiers)
        .arg(b.screenshot.display);
}

QString keyText(std::optional<ModifierKey> key)
{
    return key ? rawValue(*key) : QStringLiteral("none");
}

// Every store's reading of one stored value, as text, so that one table covers
// every key × (missing, valid, wrong type, bad value).
struct ReadCase {
    const char* name;
    QByteArray document;
    std::function<QString(const UserDefaults&)> read;
    QString expected;
};

QString ocrSupported(const UserDefaults& d)
{
    const QStringList supported { "zh-Hans", "zh-Hant", "en-US", "ja-JP", "vi-VN" };
    return OCRLanguageSetting::load([&](const QStringList& c) { return OCRLanguageSetting::sanitize(c, supported); }, d)
        .join(',');
}

TEST_F(SettingsStoresTest, EveryKeyReadsMissingValidWrongTypeAndBadValues)
{
    const auto hotkeys = [](const UserDefaults& d) { return hotkeysText(HotkeySetting::load(d)); };
    const auto hold = [](const UserDefaults& d) { return keyText(HoldKeySetting::load(d)); };
    const auto tap = [](const UserDefaults& d) { return keyText(TapKeySetting::load(d)); };
    const auto pair = [](const UserDefaults& d) {
        const auto p = TranslationSetting::load(d);
        return rawValue(p.primary) + ">" + rawValue(p.secondary);
    };
    const auto rewrite = [](const UserDefaults& d) { return rawValue(RewriteLanguageSetting::load(d)); };
    const auto hover = [](const UserDefaults& d) { return QString::number(HoverHintSetting::isEnabled(d)); };
    const auto dump = [](const UserDefaults& d) { return QString::number(DiagnosticsSetting::isEnabled(d)); };
    const auto ui = [](const UserDefaults& d) { return UILanguageSetting::rawValue(UILanguageSetting::current(d)); };
    const QString defaultHotkeys = "15/2048/Alt+R 17/2048/Alt+T";

    const ReadCase cases[] = {
        { "hotkeys missing", "", hotkeys, defaultHotkeys },
        { "hotkeys valid, members reordered, extra member ignored", validHotkeys, hotkeys,
            "15/256/Super+R 17/4608/Ctrl+Shift+T" },
        { "hotkeys stored as an object, not data", R"("qelt.hotkeys": {"rewrite": {}})", hotkeys, defaultHotkeys },
        { "hotkeys not JSON", R"("qelt.hotkeys": "{rewrite")", hotkeys, defaultHotkeys },
        { "hotkeys screenshot without display: both default",
            R"("qelt.hotkeys": "{\"rewrite\":{\"keyCode\":1,\"modifiers\":256,\"display\":\"Super+S\"},\"screenshot\":{\"keyCode\":17,\"modifiers\":2048}}")",
            hotkeys, defaultHotkeys },
        { "hotkeys key code as text",
            R"("qelt.hotkeys": "{\"rewrite\":{\"keyCode\":\"15\",\"modifiers\":2048,\"display\":\"R\"},\"screenshot\":{\"keyCode\":17,\"modifiers\":2048,\"display\":\"T\"}}")",
            hotkeys, defaultHotkeys },
        { "hotkeys negative mask",
            R"("qelt.hotkeys": "{\"rewrite\":{\"keyCode\":15,\"modifiers\":-1,\"display\":\"R\"},\"screenshot\":{\"keyCode\":17,\"modifiers\":2048,\"display\":\"T\"}}")",
            hotkeys, defaultHotkeys },

        { "hold missing", "", hold, "control" },
        { "hold option", R"("qelt.hotkeys.holdScreenshot": "option")", hold, "option" },
        { "hold off", R"("qelt.hotkeys.holdScreenshot": "off")", hold, "none" },
        { "hold Control with capital C", R"("qelt.hotkeys.holdScreenshot": "Control")", hold, "none" },
        { "hold stored as a number reads as missing", R"("qelt.hotkeys.holdScreenshot": 3)", hold, "control" },

        { "tap missing", "", tap, "none" },
        { "tap option", R"("qelt.hotkeys.tapRewrite": "option")", tap, "option" },
        { "tap command", R"("qelt.hotkeys.tapRewrite": "command")", tap, "command" },
        { "tap unknown", R"("qelt.hotkeys.tapRewrite": "shift")", tap, "none" },
        { "tap stored as a Boolean", R"("qelt.hotkeys.tapRewrite": true)", tap, "none" },

        { "pair missing", "", pair, "zh-Hans>en" },
        { "pair valid", R"("qelt.translation.languages": "{\"secondary\":\"ja\",\"primary\":\"zh-Hant\"}")", pair,
            "zh-Hant>ja" },
        { "pair stored as an object, not data", R"("qelt.translation.languages": {"primary":"ja","secondary":"en"})",
            pair, "zh-Hans>en" },
        { "pair with identifier xx", R"("qelt.translation.languages": "{\"primary\":\"xx\",\"secondary\":\"en\"}")",
            pair, "zh-Hans>en" },
        { "pair missing secondary", R"("qelt.translation.languages": "{\"primary\":\"ja\"}")", pair, "zh-Hans>en" },

        { "rewrite language missing", "", rewrite, "en" },
        { "rewrite language zh-Hant", R"("qelt.rewrite.language": "zh-Hant")", rewrite, "zh-Hant" },
        { "rewrite language fr-CA", R"("qelt.rewrite.language": "fr-CA")", rewrite, "en" },
        { "rewrite language ZH-HANS (case)", R"("qelt.rewrite.language": "ZH-HANS")", rewrite, "en" },
        { "rewrite language as a list", R"("qelt.rewrite.language": ["ja"])", rewrite, "en" },

        { "ocr missing", "", ocrSupported, "zh-Hans,en-US" },
        { "ocr valid, order and duplicates kept", R"("qelt.ocr.languages": ["ja-JP", "zh-Hant", "ja-JP"])",
            ocrSupported, "ja-JP,zh-Hant,ja-JP" },
        { "ocr unsupported dropped", R"("qelt.ocr.languages": ["xx", "en-US"])", ocrSupported, "en-US" },
        { "ocr empty", R"("qelt.ocr.languages": [])", ocrSupported, "zh-Hans,en-US" },
        { "ocr only unsupported", R"("qelt.ocr.languages": ["tlh"])", ocrSupported, "zh-Hans,en-US" },
        { "ocr stored as text", R"("qelt.ocr.languages": "ja-JP")", ocrSupported, "zh-Hans,en-US" },
        { "ocr list holding a number", R"("qelt.ocr.languages": ["ja-JP", 4])", ocrSupported, "zh-Hans,en-US" },
        { "ocr Vietnamese under its old region", R"("qelt.ocr.languages": ["vi-VT", "en-US"])", ocrSupported,
            "vi-VN,en-US" },

        { "hover missing", "", hover, "1" },
        { "hover false", R"("qelt.overlay.hoverHint": false)", hover, "0" },
        { "hover 0", R"("qelt.overlay.hoverHint": 0)", hover, "0" },
        { "hover text YES", R"("qelt.overlay.hoverHint": "YES")", hover, "1" },
        { "hover text nonsense", R"("qelt.overlay.hoverHint": "nope")", hover, "0" },
        { "hover list", R"("qelt.overlay.hoverHint": [true])", hover, "0" },

        { "dump missing", "", dump, "0" },
        { "dump true", R"("qelt.diagnostics.dumpText": true)", dump, "1" },
        { "dump 2", R"("qelt.diagnostics.dumpText": 2)", dump, "1" },
        { "dump text true", R"("qelt.diagnostics.dumpText": "true")", dump, "1" },

        { "ui missing", "", ui, "system" },
        { "ui zh-Hant then en", R"("AppleLanguages": ["zh-Hant", "en"])", ui, "zh-Hans" },
        { "ui en-GB", R"("AppleLanguages": ["en-GB"])", ui, "en" },
        { "ui fr", R"("AppleLanguages": ["fr"])", ui, "system" },
        { "ui empty list", R"("AppleLanguages": [])", ui, "system" },
        { "ui as text", R"("AppleLanguages": "zh-Hans")", ui, "system" },
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto defaults = defaultsWith(c.document);
        EXPECT_EQ(c.read(*defaults), c.expected);
    }
}

TEST_F(SettingsStoresTest, WritesSurviveARestartAndBadValuesStayUntilReplaced)
{
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    HotkeyBindings custom { { 1, 0x1000 | 0x200, "Ctrl+Shift+S" }, { 17, 0x800, "Alt+T" } };
    {
        UserDefaults defaults(path);
        defaults.setString(QStringLiteral("qelt.rewrite.language"), QStringLiteral("xx"));
        EXPECT_EQ(RewriteLanguageSetting::load(defaults), TranslationLanguage::english);
        HotkeySetting::save(custom, defaults);
        HoldKeySetting::save(std::nullopt, defaults);
        TapKeySetting::save(ModifierKey::command, defaults);
        TranslationSetting::save({ TranslationLanguage::japanese, TranslationLanguage::korean }, defaults);
        UILanguageSetting::apply(UILanguageSetting::Choice::english, defaults);
    }
    UserDefaults reopened(path);
    EXPECT_EQ(HotkeySetting::load(reopened), custom);
    // "off" is written, so no key stays distinct from the missing value (Ctrl).
    EXPECT_EQ(reopened.string(QStringLiteral("qelt.hotkeys.holdScreenshot")), QStringLiteral("off"));
    EXPECT_EQ(HoldKeySetting::load(reopened), std::nullopt);
    EXPECT_EQ(TapKeySetting::load(reopened), ModifierKey::command);
    EXPECT_EQ(TranslationSetting::load(reopened),
        (TranslationPreference { TranslationLanguage::japanese, TranslationLanguage::korean }));
    EXPECT_EQ(reopened.stringList(QStringLiteral("AppleLanguages")), QStringList { "en" });
    // Reading never repairs a stored value.
    EXPECT_EQ(reopened.string(QStringLiteral("qelt.rewrite.language")), QStringLiteral("xx"));

    UILanguageSetting::apply(UILanguageSetting::Choice::system, reopened);
    EXPECT_FALSE(reopened.contains(QStringLiteral("AppleLanguages")));
    EXPECT_EQ(UILanguageSetting::current(reopened), UILanguageSetting::Choice::system);
    TapKeySetting::save(std::nullopt, reopened);
    EXPECT_EQ(TapKeySetting::load(reopened), std::nullopt);
}

TEST_F(SettingsStoresTest, RecognitionLanguagesGoThroughTheInstalledRecogniser)
{
    // Whatever the recogniser has installed, the defaults survive and an
    // unknown code never reaches it.
    const auto defaults = defaultsWith(R"("qelt.ocr.languages": ["tlh", "en-US"])");
    EXPECT_EQ(OCRLanguageSetting::load(*defaults), QStringList { "en-US" });
    EXPECT_EQ(OCRLanguageSetting::load(*defaultsWith("")), (QStringList { "zh-Hans", "en-US" }));
}

TEST(UILanguageChoice, NamesAndOrder)
{
    QStringList names;
    for (auto choice : UILanguageSetting::allChoices) {
        names << UILanguageSetting::rawValue(choice) + "=" + UILanguageSetting::displayName(choice);
    }
    EXPECT_EQ(names, (QStringList { "system=跟随系统", "zh-Hans=简体中文", "en=English" }));
}

} // namespace
