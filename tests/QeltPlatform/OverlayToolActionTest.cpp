#include "QeltPlatform/overlay/OverlayToolAction.h"

#include <gtest/gtest.h>

using namespace qelt;
namespace Tool = qelt::OverlayToolAction;

namespace
{

TEST(OverlayToolActionTest, FixedToolsCarryIdentifierSymbolAndTitle)
{
    struct Case {
        const OverlayAction& action;
        const char* id;
        const char* symbol;
        const char* title;
    };
    const Case cases[] = {
        { Tool::pin(), "tool.pin", "pin", "固定浮层" },
        { Tool::copy(), "tool.copy", "doc.on.doc", "复制结果" },
        { Tool::model(), "tool.model", "cube", "换模型重翻" },
        { Tool::reselect(), "tool.reselect", "viewfinder", "重新框选" },
        { Tool::append(), "tool.append", "plus.viewfinder", "追加截取" },
        { Tool::captureNext(), "tool.capture.next", "plus.viewfinder", "截下一段" },
        { Tool::captureDone(), "tool.capture.done", "checkmark.circle", "完成翻译" },
        { Tool::captureCancel(), "tool.capture.cancel", "xmark", "取消" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.action.id, QString::fromUtf8(c.id));
        EXPECT_EQ(c.action.icon, QString::fromUtf8(c.symbol));
        EXPECT_EQ(c.action.title, QString::fromUtf8(c.title));
        EXPECT_FALSE(c.action.iconPath || c.action.iconIsTemplate || c.action.showsLabel || c.action.expandsToSubmenu
            || c.action.hint);
    }
}

TEST(OverlayToolActionTest, BuildersAndParsersOfSectionIdentifiers)
{
    EXPECT_EQ(Tool::sectionCopy(3).id, QStringLiteral("tool.copy.section.3"));
    EXPECT_EQ(Tool::sectionCopy(-1).id, QStringLiteral("tool.copy.section.-1"));
    EXPECT_EQ(Tool::sectionCopy(3).title, QStringLiteral("复制这段"));
    EXPECT_EQ(Tool::sectionRetry(2).id, QStringLiteral("tool.retry.section.2"));
    EXPECT_EQ(Tool::sectionRetry(2).icon, QStringLiteral("arrow.clockwise"));

    struct Case {
        const char* id;
        std::optional<qint64> copyIndex;
        std::optional<qint64> retryIndex;
    };
    const Case cases[] = {
        { "tool.copy.section.3", 3, std::nullopt },
        { "tool.copy.section.+3", 3, std::nullopt },
        { "tool.copy.section.-1", -1, std::nullopt },
        { "tool.copy.section.", std::nullopt, std::nullopt },
        { "tool.copy.section.3a", std::nullopt, std::nullopt },
        { "tool.copy.section.-", std::nullopt, std::nullopt },
        { "tool.copy.section. 3", std::nullopt, std::nullopt },
        { "tool.copy.section.9223372036854775807", 9223372036854775807LL, std::nullopt },
        { "tool.copy.section.9223372036854775808", std::nullopt, std::nullopt },
        { "tool.retry.section.0", std::nullopt, 0 },
        { "tool.copy", std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Tool::sectionIndex(QString::fromUtf8(c.id)), c.copyIndex);
        EXPECT_EQ(Tool::retryIndex(QString::fromUtf8(c.id)), c.retryIndex);
    }
}

TEST(OverlayToolActionTest, PronunciationButtonsAndTheirRegions)
{
    struct Case {
        std::optional<QString> region;
        const char* id;
        const char* title;
    };
    const Case cases[] = {
        { QStringLiteral("uk"), "tool.speak.uk", "英式发音" },
        { QStringLiteral("us"), "tool.speak.us", "美式发音" },
        { QStringLiteral("fr"), "tool.speak.fr", "朗读" },
        { std::nullopt, "tool.speak.any", "朗读" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const OverlayAction action = Tool::speak(c.region);
        EXPECT_EQ(action.id, QString::fromUtf8(c.id));
        EXPECT_EQ(action.title, QString::fromUtf8(c.title));
        EXPECT_EQ(action.icon, QStringLiteral("speaker.wave.2.fill"));
    }
    EXPECT_EQ(Tool::speakRegion(QStringLiteral("tool.speak.any")), Tool::SpeakRegion(Tool::SpeakAnyRegion {}));
    EXPECT_EQ(Tool::speakRegion(QStringLiteral("tool.speak.uk")), Tool::SpeakRegion(QStringLiteral("uk")));
    EXPECT_EQ(Tool::speakRegion(QStringLiteral("tool.speak.")), Tool::SpeakRegion(QString()));
    EXPECT_EQ(Tool::speakRegion(QStringLiteral("tool.copy")), std::nullopt);
}

TEST(OverlayToolActionTest, MessageToolsOffered)
{
    using Tools = OverlayMessageTools;
    struct Case {
        const char* name;
        Tools tools;
        bool loadingOnly;
        QList<QString> ids;
    };
    const Case cases[] = {
        { "plain", Tools::standard(false, false), false, { "tool.pin", "tool.copy", "tool.model" } },
        { "appendable", Tools::standard(false, true), false, { "tool.pin", "tool.copy", "tool.model", "tool.append" } },
        { "both", Tools::standard(true, true), false,
            { "tool.pin", "tool.copy", "tool.model", "tool.reselect", "tool.append" } },
        { "loading", Tools::standard(false, true), true, { "tool.pin" } },
        { "loading reselectable", Tools::standard(true, true), true, { "tool.pin", "tool.reselect" } },
        { "capture", Tools::captureSession(), false,
            { "tool.capture.next", "tool.capture.done", "tool.capture.cancel" } },
        { "capture loading", Tools::captureSession(), true,
            { "tool.capture.next", "tool.capture.done", "tool.capture.cancel" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.tools.toolIDs(c.loadingOnly), c.ids);
    }
    EXPECT_NE(Tools::standard(true, false), Tools::standard(false, false));
    EXPECT_EQ(Tools::captureSession(), Tools::captureSession());
}

} // namespace
