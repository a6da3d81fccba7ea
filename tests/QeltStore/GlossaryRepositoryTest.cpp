#include "StoreTestSupport.h"

#include "QeltStore/GlossaryRepository.h"

#include <gtest/gtest.h>

namespace qelt
{
namespace
{

using test::rawQuery;

GlossaryTerm term(const char* text, const char* translation, bool enabled, std::optional<QString> note = std::nullopt)
{
    return GlossaryTerm { QString::fromUtf8(text), QString::fromUtf8(translation), std::move(note), enabled };
}

class GlossaryRepositoryTest : public test::TempDatabaseTest
{
};

TEST_F(GlossaryRepositoryTest, ListsByTermAndFiltersDisabledTerms)
{
    GlossaryRepository glossary(db);
    for (const GlossaryTerm& t : { term("latency", "延迟", true), term("API", "", true, QStringLiteral("keep")),
             term("Zebra", "斑马", false), term("灰度", "canary", true) }) {
        ASSERT_TRUE(glossary.upsert(t).has_value());
    }
    auto all = glossary.all(false);
    ASSERT_TRUE(all.has_value());
    // Byte order: upper-case before lower-case, CJK last.
    EXPECT_EQ(*all,
        (QList<GlossaryTerm> { term("API", "", true, QStringLiteral("keep")), term("Zebra", "斑马", false),
            term("latency", "延迟", true), term("灰度", "canary", true) }));
    auto enabled = glossary.all(true);
    ASSERT_TRUE(enabled.has_value());
    EXPECT_EQ(enabled->size(), 3);
    EXPECT_FALSE(enabled->contains(term("Zebra", "斑马", false)));

    auto matcher = glossary.matcher();
    ASSERT_TRUE(matcher.has_value());
    EXPECT_EQ(matcher->hits(u"the zebra has high LATENCY"), QList<GlossaryTerm> { term("latency", "延迟", true) });
}

TEST_F(GlossaryRepositoryTest, UpsertKeepsIdentityAndCreationTime)
{
    GlossaryRepository glossary(db);
    ASSERT_TRUE(glossary.upsert(term("token", "令牌", true, QStringLiteral("n"))).has_value());
    const QStringList before = rawQuery(dbPath(), QStringLiteral("SELECT id, created_at FROM glossary"));
    ASSERT_TRUE(glossary.upsert(term("token", "词元", false)).has_value());
    EXPECT_EQ(rawQuery(dbPath(), QStringLiteral("SELECT id, created_at FROM glossary")), before);
    EXPECT_EQ(glossary.all(false).value(), QList<GlossaryTerm> { term("token", "词元", false) });

    ASSERT_TRUE(glossary.deleteTerm(QStringLiteral("not stored")).has_value());
    EXPECT_EQ(glossary.all(false).value().size(), 1);
    ASSERT_TRUE(glossary.deleteTerm(QStringLiteral("token")).has_value());
    EXPECT_TRUE(glossary.all(false).value().isEmpty());

    auto empty = glossary.matcher();
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_TRUE(empty->hits(u"token").isEmpty());
}

} // namespace
} // namespace qelt
