// The stored choices about the built-in rewrite profiles: order, switched-off
// and pinned profiles, chosen symbols, and archives that cannot be read.
#include "QeltCore/UserDefaults.h"
#include "QeltCore/actions/RewriteProfileCatalog.h"
#include "QeltCore/actions/RewriteProfileStore.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace
{

const QString kKey = QStringLiteral("qelt.rewriteProfiles");

QStringList ids(const QList<RewriteProfile>& profiles)
{
    QStringList result;
    for (const RewriteProfile& profile : profiles) {
        result.append(profile.id);
    }
    return result;
}

QStringList where(const QList<RewriteProfile>& profiles, bool (*test)(const RewriteProfile&))
{
    QStringList result;
    for (const RewriteProfile& profile : profiles) {
        if (test(profile)) {
            result.append(profile.id);
        }
    }
    return result;
}

const QStringList kCatalogOrder = { "manager", "peer", "client", "email", "linkedin", "x", "reddit" };

} // namespace

TEST(RewriteProfileStore, LoadsChoicesOverTheCatalog)
{
    struct Case {
        const char* name;
        std::optional<nlohmann::json> raw;
        QStringList order;
        QStringList disabled;
        QStringList pinned;
    };
    const auto text = [](const char* json) { return nlohmann::json(std::string(json)); };
    const Case cases[] = {
        { "nothing stored", std::nullopt, kCatalogOrder, {}, {} },
        { "order with unknown and repeated identifiers",
            text(R"({"version":1,"order":["reddit","x","tiktok","reddit"]})"),
            { "reddit", "x", "manager", "peer", "client", "email", "linkedin" }, {}, {} },
        { "only a disabled list", text(R"({"disabled":["x"]})"), kCatalogOrder, { "x" }, {} },
        { "nulls read as defaults",
            text(R"({"version":null,"order":null,"disabled":null,"pinned":["peer"],"icons":null})"), kCatalogOrder, {},
            { "peer" } },
        { "unknown identifiers and keys ignored",
            text(R"({"disabled":["nope"],"pinned":["client","ghost"],"icons":{"ghost":"at"},"future":true})"),
            kCatalogOrder, {}, { "client" } },
        { "order as a text", text(R"({"order":"reddit","disabled":["x"]})"), kCatalogOrder, {}, {} },
        { "a number in a list", text(R"({"pinned":[1],"disabled":["x"]})"), kCatalogOrder, {}, {} },
        { "icons as a list", text(R"({"icons":["at"],"disabled":["x"]})"), kCatalogOrder, {}, {} },
        { "version as text", text(R"({"version":"2","disabled":["x"]})"), kCatalogOrder, {}, {} },
        { "not JSON", text("{\"order\":["), kCatalogOrder, {}, {} },
        { "not a data value", nlohmann::json::array({ "peer" }), kCatalogOrder, {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults defaults;
        if (c.raw) {
            defaults.setRawValue(kKey, *c.raw);
        }
        const QList<RewriteProfile> loaded = RewriteProfileStore(defaults).load();
        EXPECT_EQ(ids(loaded), c.order);
        EXPECT_EQ(where(loaded, [](const RewriteProfile& p) { return !p.isEnabled; }), c.disabled);
        EXPECT_EQ(where(loaded, [](const RewriteProfile& p) { return p.isPinnedToPrimary; }), c.pinned);
        for (const RewriteProfile& profile : loaded) {
            EXPECT_TRUE(profile.isBuiltin);
            EXPECT_EQ(profile.customTitle, std::nullopt);
            EXPECT_EQ(profile.instruction, RewriteProfileCatalog::profile(profile.id)->instruction);
        }
        // Loading never writes: an unreadable value stays until the next save.
        EXPECT_EQ(defaults.rawValue(kKey), c.raw);
    }
}

TEST(RewriteProfileStore, StoredSymbolsReplaceCatalogIcons)
{
    UserDefaults defaults;
    defaults.setData(kKey, R"({"icons":{"peer":"star","x":""}})");
    const QList<RewriteProfile> loaded = RewriteProfileStore(defaults).load();
    EXPECT_EQ(loaded[1].icon, ActionIcon::symbol(QStringLiteral("star")));
    EXPECT_EQ(loaded[5].icon, ActionIcon::symbol(QString()));
    EXPECT_EQ(loaded[0].icon, RewriteProfileCatalog::builtins()[0].icon);
}

TEST(RewriteProfileStore, SavesOnlyTheChoices)
{
    UserDefaults defaults;
    const RewriteProfileStore store(defaults);
    QList<RewriteProfile> profiles = store.load();
    store.save(profiles);
    EXPECT_EQ(*defaults.data(kKey),
        QByteArray(R"({"version":1,"order":["manager","peer","client","email","linkedin","x","reddit"],)"
                   R"("disabled":[],"pinned":[],"icons":{}})"));

    profiles.prepend(profiles.takeAt(6));
    profiles[2].icon = ActionIcon::symbol(QStringLiteral("star")); // peer
    profiles[4].isEnabled = false; // email
    profiles[4].isPinnedToPrimary = true;
    profiles[6].icon = ActionIcon::file(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E.png"), true); // x
    store.save(profiles);
    EXPECT_EQ(*defaults.data(kKey),
        QByteArray(R"({"version":1,"order":["reddit","manager","peer","client","email","linkedin","x"],)"
                   R"("disabled":["email"],"pinned":["email"],"icons":{"peer":"star","x":"sparkles"}})"));

    const QList<RewriteProfile> reloaded = store.load();
    EXPECT_EQ(ids(reloaded), ids(profiles));
    EXPECT_FALSE(reloaded[4].isEnabled);
    EXPECT_TRUE(reloaded[4].isPinnedToPrimary);
    EXPECT_EQ(reloaded[2].icon, ActionIcon::symbol(QStringLiteral("star")));
    EXPECT_EQ(reloaded[6].icon, ActionIcon::symbol(QStringLiteral("sparkles")));

    profiles = reloaded;
    profiles[2].icon = ActionIcon::symbol(QStringLiteral("person.2"));
    store.save(profiles);
    EXPECT_TRUE(defaults.data(kKey)->contains(R"("icons":{"x":"sparkles"})"));

    RewriteProfile foreign = profiles[0];
    foreign.id = QStringLiteral("tiktok");
    store.save({ foreign });
    EXPECT_TRUE(defaults.data(kKey)->contains(R"("icons":{"tiktok":"text.bubble"})"));
}
