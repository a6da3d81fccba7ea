// The overlay panel's content: copied text, failure and loading state, equality.
#include "QeltCore/overlay/OverlayDictEntry.h"
#include "QeltCore/overlay/OverlayMessage.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace
{

OverlaySection section(const QString& service, const QString& output, bool placeholder = false)
{
    OverlaySection s;
    s.service = service;
    s.output = output;
    s.isLoadingPlaceholder = placeholder;
    return s;
}

OverlayMessage bilingualOf(QList<OverlaySection> translations)
{
    return OverlayMessage::bilingual(
        OverlayBilingual(QStringLiteral("original text"), QByteArray("png"), std::move(translations)));
}

} // namespace

TEST(OverlayMessage, TextForCopy)
{
    const auto a = section(QStringLiteral("OpenAI · gpt"), QStringLiteral("first"));
    const auto b = section(QStringLiteral("DeepSeek · chat"), QStringLiteral("second"));
    const auto emptyOutput = section(QStringLiteral("S"), QString());
    struct Case {
        const char* name;
        OverlayMessage message;
        QString text;
    };
    const Case cases[] = {
        { "working", OverlayMessage::working(QStringLiteral("改写中…")), QStringLiteral("改写中…") },
        { "result", OverlayMessage::result(QStringLiteral("done\n")), QStringLiteral("done\n") },
        { "markdown", OverlayMessage::markdown(QStringLiteral("**x**")), QStringLiteral("**x**") },
        { "failure retryable", OverlayMessage::failure(QStringLiteral("网络错误"), true), QStringLiteral("网络错误") },
        { "failure final", OverlayMessage::failure(QStringLiteral("网络错误"), false), QStringLiteral("网络错误") },
        { "comparison of two", OverlayMessage::comparison({ a, b }),
            QStringLiteral("—— OpenAI · gpt ——\nfirst\n\n—— DeepSeek · chat ——\nsecond") },
        { "comparison of one keeps its header", OverlayMessage::comparison({ a }),
            QStringLiteral("—— OpenAI · gpt ——\nfirst") },
        { "empty output keeps header and line break", OverlayMessage::comparison({ emptyOutput, a }),
            QStringLiteral("—— S ——\n\n\n—— OpenAI · gpt ——\nfirst") },
        { "empty comparison", OverlayMessage::comparison({}), QString() },
        { "bilingual without translations", bilingualOf({}), QString() },
        { "bilingual with one translation has no header", bilingualOf({ a }), QStringLiteral("first") },
        { "bilingual with two translations", bilingualOf({ a, b }),
            QStringLiteral("—— OpenAI · gpt ——\nfirst\n\n—— DeepSeek · chat ——\nsecond") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.message.text(), c.text);
    }
}

TEST(OverlayMessage, FailureAndLoadingOnly)
{
    auto failed = section(QStringLiteral("S"), QStringLiteral("err"));
    failed.isFailure = true;
    const auto loading = section(QStringLiteral("S"), QString(), true);
    const auto ready = section(QStringLiteral("T"), QStringLiteral("ok"));
    struct Case {
        const char* name;
        OverlayMessage message;
        bool isFailure;
        bool loadingOnly;
    };
    const Case cases[] = {
        { "failure", OverlayMessage::failure(QStringLiteral("x"), false), true, false },
        { "working", OverlayMessage::working(QStringLiteral("x")), false, false },
        { "result", OverlayMessage::result(QString()), false, false },
        { "markdown", OverlayMessage::markdown(QString()), false, false },
        { "comparison of failed sections", OverlayMessage::comparison({ failed, failed }), false, false },
        { "all placeholders", OverlayMessage::comparison({ loading, loading }), false, true },
        { "one section arrived", OverlayMessage::comparison({ loading, ready }), false, false },
        { "empty comparison", OverlayMessage::comparison({}), false, false },
        { "bilingual placeholders", bilingualOf({ loading }), false, true },
        { "bilingual arrived", bilingualOf({ ready, loading }), false, false },
        { "bilingual empty", bilingualOf({}), false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.message.isFailure(), c.isFailure);
        EXPECT_EQ(c.message.isLoadingOnly(), c.loadingOnly);
    }
}

TEST(OverlayMessage, EqualityByCaseAndPayload)
{
    EXPECT_EQ(OverlayMessage::failure(QStringLiteral("x"), true), OverlayMessage::failure(QStringLiteral("x"), true));
    EXPECT_NE(OverlayMessage::failure(QStringLiteral("x"), true), OverlayMessage::failure(QStringLiteral("x"), false));
    EXPECT_NE(OverlayMessage::result(QStringLiteral("x")), OverlayMessage::markdown(QStringLiteral("x")));
    EXPECT_NE(OverlayMessage::working(QStringLiteral("x")), OverlayMessage::result(QStringLiteral("x")));
    EXPECT_EQ(OverlayMessage::failure(QStringLiteral("x"), true).kind(), OverlayMessage::Kind::failure);
    EXPECT_EQ(bilingualOf({}).kind(), OverlayMessage::Kind::bilingual);

    OverlayBilingual withImage(QStringLiteral("o"), QByteArray("png"), {});
    OverlayBilingual withoutImage(QStringLiteral("o"), std::nullopt, {});
    EXPECT_NE(withImage, withoutImage);
    EXPECT_EQ(withoutImage.note, std::nullopt);
    OverlayBilingual noted(QStringLiteral("o"), std::nullopt, {}, QStringLiteral("note"));
    EXPECT_EQ(noted.note, QStringLiteral("note"));
    EXPECT_NE(noted, withoutImage);

    auto s1 = section(QStringLiteral("S"), QStringLiteral("o"));
    auto s2 = s1;
    s2.isStreaming = true;
    EXPECT_NE(s1, s2);
    s2 = s1;
    s2.dictionaryEntry = OverlayDictEntry { QStringLiteral("word"), std::nullopt, {}, {} };
    EXPECT_NE(s1, s2);
}

TEST(OverlayDictEntry, AbsentAndEmptyOptionalsDiffer)
{
    using Phonetic = OverlayDictEntry::Phonetic;
    using Sense = OverlayDictEntry::Sense;
    const OverlayDictEntry absentRegion { QStringLiteral("run"), std::nullopt,
        { Phonetic { std::nullopt, QStringLiteral("rʌn") } },
        { Sense { QStringLiteral("v."), QStringLiteral("跑") } } };
    OverlayDictEntry emptyRegion = absentRegion;
    emptyRegion.phonetics[0].region = QString();
    EXPECT_NE(absentRegion, emptyRegion);
    EXPECT_EQ(absentRegion, absentRegion);

    OverlayDictEntry emptyLabel = absentRegion;
    emptyLabel.senses[0].label = std::nullopt;
    EXPECT_NE(absentRegion, emptyLabel);
    OverlayDictEntry withSelection = absentRegion;
    withSelection.selection = QStringLiteral("running");
    EXPECT_NE(absentRegion, withSelection);
    OverlayDictEntry reordered = absentRegion;
    reordered.senses.append(Sense { std::nullopt, QStringLiteral("运行") });
    EXPECT_NE(absentRegion, reordered);
}
