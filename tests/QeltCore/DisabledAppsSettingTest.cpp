// The disabled-applications list in the user defaults, including damaged
// stored values: they never switch an application off, are never rewritten by
// reading, and what can be read of them is still used.
#include "common/TestEnvironment.h"

#include "QeltCore/rules/DisabledAppsSetting.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qelt;

namespace
{
const QString kKey = QStringLiteral("qelt.disabledApps");
}

TEST(DisabledAppsSetting, SaveLoadAndContains)
{
    UserDefaults defaults;
    EXPECT_EQ(DisabledAppsSetting::key, kKey);
    EXPECT_TRUE(DisabledAppsSetting::load(defaults).empty());
    EXPECT_FALSE(DisabledAppsSetting::contains(QStringLiteral("x"), defaults));

    DisabledAppsSetting::save({ { "x", "One" }, { "y", "Two" }, { "x", "Uno" } }, defaults);
    const std::vector<DisabledApp> expected { { "x", "Uno" }, { "y", "Two" } };
    EXPECT_EQ(DisabledAppsSetting::load(defaults), expected);
    EXPECT_EQ(defaults.data(kKey), QByteArray(R"([{"bundleId":"x","name":"Uno"},{"bundleId":"y","name":"Two"}])"));
    EXPECT_TRUE(DisabledAppsSetting::contains(QStringLiteral("y"), defaults));
    EXPECT_FALSE(DisabledAppsSetting::contains(QStringLiteral("Y"), defaults));
    EXPECT_FALSE(DisabledAppsSetting::contains(QStringLiteral(" y"), defaults));
    EXPECT_EQ(expected[0].id(), QStringLiteral("x"));

    DisabledAppsSetting::save({}, defaults);
    EXPECT_EQ(defaults.data(kKey), QByteArray("[]"));
    EXPECT_TRUE(DisabledAppsSetting::load(defaults).empty());

    // A file-backed store keeps the list across instances.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    {
        UserDefaults stored(path);
        DisabledAppsSetting::save({ { "org.keepassxc.KeePassXC", "KeePassXC" } }, stored);
    }
    UserDefaults reopened(path);
    EXPECT_TRUE(DisabledAppsSetting::contains(QStringLiteral("org.keepassxc.KeePassXC"), reopened));
}

TEST(DisabledAppsSetting, DamagedValuesKeepTheirReadableEntriesAndStayStored)
{
    struct Case {
        const char* name;
        QByteArray stored;
        std::vector<DisabledApp> loaded;
        bool logs;
    };
    const Case cases[] = {
        { "element without name", R"([{"bundleId":"a","name":"A"},{"bundleId":"b"},{"bundleId":"c","name":"C"}])",
            { { "a", "A" }, { "c", "C" } }, true },
        { "element of another type", R"([{"bundleId":"a","name":"A"},42,{"bundleId":1,"name":"x"}])", { { "a", "A" } },
            true },
        { "extra keys are fine", R"([{"bundleId":"a","name":"A","icon":"x"}])", { { "a", "A" } }, false },
        { "not an array", R"({"bundleId":"a","name":"A"})", {}, true },
        { "malformed JSON", R"([{"bundleId":"a",)", {}, true },
        { "empty text", "", {}, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults defaults;
        defaults.setData(kKey, c.stored);
        test::LogCapture log;
        EXPECT_EQ(DisabledAppsSetting::load(defaults), c.loaded);
        for (const DisabledApp& app : c.loaded) {
            EXPECT_TRUE(DisabledAppsSetting::contains(app.bundleId, defaults));
        }
        EXPECT_FALSE(DisabledAppsSetting::contains(QStringLiteral("b"), defaults));
        // Reading never rewrites the stored value.
        EXPECT_EQ(defaults.data(kKey), c.stored);
        // One line, however often the damaged value is read.
        const QStringList lines = log.lines();
        EXPECT_EQ(lines.size(), c.logs ? 1 : 0) << lines.join(QLatin1Char('\n')).toStdString();
        if (c.logs) {
            EXPECT_TRUE(lines[0].contains(kKey));
        }
    }

    // A value that is not data at all reads as no list.
    UserDefaults defaults;
    defaults.setInteger(kKey, 7);
    EXPECT_TRUE(DisabledAppsSetting::load(defaults).empty());
    EXPECT_EQ(defaults.integer(kKey), 7);
}
