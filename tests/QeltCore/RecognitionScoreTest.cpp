// Choosing the best of several recognition passes.
#include "QeltCore/text/RecognitionScore.h"

#include <gtest/gtest.h>

#include <limits>

using namespace qelt;
using RecognitionScore::Line;

TEST(RecognitionScore, WeightedCharactersCountsUserPerceivedCharacters)
{
    struct Case {
        const char* name;
        std::vector<Line> lines;
        float expected;
    };
    const Case cases[] = {
        { "empty pass", {}, 0.f },
        { "ten characters at one half", { { QStringLiteral("abcdefghij"), 0.5f } }, 5.f },
        { "lines added up", { { QStringLiteral("ab"), 1.f }, { QStringLiteral("中文字"), 0.5f } }, 3.5f },
        { "emoji and CR LF are one character each", { { QStringLiteral("👨‍👩‍👧\r\n"), 1.f } }, 2.f },
        { "empty lines count nothing", { { QString(), 1.f } }, 0.f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(RecognitionScore::weightedCharacters(c.lines), c.expected);
    }
}

TEST(RecognitionScore, BestIndex)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<std::vector<Line>> passes;
        std::optional<qsizetype> expected;
    };
    const Case cases[] = {
        { "no passes", {}, std::nullopt },
        { "every pass scores 0", { {}, { { QStringLiteral("abc"), 0.f } }, { { QString(), 1.f } } }, std::nullopt },
        { "more characters at lower confidence win",
            { { { QStringLiteral("abcd"), 1.f } }, { { QStringLiteral("abcdefghij"), 0.5f } } }, 1 },
        { "ties go to the earlier pass", { { { QStringLiteral("ab"), 1.f } }, { { QStringLiteral("abcd"), 0.5f } } },
            0 },
        { "zero passes before a positive one are skipped", { {}, { { QStringLiteral("a"), 0.1f } } }, 1 },
        { "negative confidence never wins", { { { QStringLiteral("abc"), -1.f } }, { { QStringLiteral("a"), 0.2f } } },
            1 },
        { "a score that is not a number never wins",
            { { { QStringLiteral("abc"), nan } }, { { QStringLiteral("a"), 0.2f } } }, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RecognitionScore::bestIndex(c.passes), c.expected);
    }
}
