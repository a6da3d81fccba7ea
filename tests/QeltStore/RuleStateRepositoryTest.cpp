#include "StoreTestSupport.h"

#include "QeltStore/RuleStateRepository.h"

#include <gtest/gtest.h>

namespace qelt
{
namespace
{

using test::rawQuery;

Rule rule(const char* id, double weight)
{
    Rule r;
    r.id = QString::fromLatin1(id);
    r.title = r.id;
    r.weight = weight;
    return r;
}

class RuleStateRepositoryTest : public test::TempDatabaseTest
{
};

TEST_F(RuleStateRepositoryTest, SecondSetReplacesTheFirst)
{
    RuleStateRepository states(db);
    ASSERT_TRUE(states.set(QStringLiteral("r"), false, 2.5).has_value());
    ASSERT_TRUE(states.set(QStringLiteral("r"), true, std::nullopt).has_value());
    EXPECT_EQ(
        rawQuery(dbPath(), QStringLiteral("SELECT rule_id, enabled, quote(weight_override) FROM rules_user_state")),
        QStringList { "r|1|NULL" });
    using State = RuleStateRepository::State;
    EXPECT_EQ(
        states.states().value(), (QHash<QString, State> { { QStringLiteral("r"), State { true, std::nullopt } } }));
}

TEST_F(RuleStateRepositoryTest, ApplyDropsDisabledRulesAndReplacesWeights)
{
    const std::vector<Rule> loaded { rule("a", 1.0), rule("b", 2.0), rule("c", 3.0), rule("d", 4.0) };
    struct Setting {
        const char* id;
        bool enabled;
        std::optional<double> weight;
    };
    struct Case {
        const char* name;
        std::vector<Setting> settings;
        std::vector<Rule> expected;
    };
    const Case cases[] = {
        { "no states", {}, loaded },
        { "one disabled", { { "b", false, std::nullopt } }, { rule("a", 1.0), rule("c", 3.0), rule("d", 4.0) } },
        { "disabled with a weight", { { "a", false, 9.0 } }, { rule("b", 2.0), rule("c", 3.0), rule("d", 4.0) } },
        { "weight override", { { "c", true, 0.5 } },
            { rule("a", 1.0), rule("b", 2.0), rule("c", 0.5), rule("d", 4.0) } },
        { "enabled without weight keeps the rule's own", { { "d", true, std::nullopt } }, loaded },
        { "state of a rule that is not loaded", { { "zz", false, std::nullopt } }, loaded },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ASSERT_TRUE(test::rawExecute(dbPath(), QStringLiteral("DELETE FROM rules_user_state")).isEmpty());
        RuleStateRepository states(db);
        for (const Setting& setting : testCase.settings) {
            ASSERT_TRUE(states.set(QString::fromLatin1(setting.id), setting.enabled, setting.weight).has_value());
        }
        auto applied = states.apply(loaded);
        ASSERT_TRUE(applied.has_value());
        EXPECT_EQ(*applied, testCase.expected);
    }
}

} // namespace
} // namespace qelt
