// The system and user texts of a model request, kept exactly as given.
#include "QeltCore/prompt/Prompt.h"

#include <gtest/gtest.h>

using namespace qelt;

TEST(Prompt, KeepsTextsUnchangedAndComparesBoth)
{
    const Prompt empty { QString(), QString() };
    EXPECT_TRUE(empty.system.isEmpty());
    EXPECT_TRUE(empty.user.isEmpty());
    EXPECT_EQ(empty, (Prompt { QString(), QString() }));

    const Prompt padded { QStringLiteral("  sys \n"), QStringLiteral("user text \n") };
    EXPECT_EQ(padded.system, QStringLiteral("  sys \n"));
    EXPECT_EQ(padded.user, QStringLiteral("user text \n"));
    EXPECT_NE(padded, (Prompt { QStringLiteral("  sys \n"), QStringLiteral("user text") }));
    EXPECT_NE(padded, (Prompt { QStringLiteral("sys"), QStringLiteral("user text \n") }));
    EXPECT_NE(
        (Prompt { QStringLiteral("a"), QStringLiteral("b") }), (Prompt { QStringLiteral("b"), QStringLiteral("a") }));
}
