// The disabled-apps list as the pane edits it, with applications picked from
// a folder of real desktop entries (tests/QeltPlatform/data/applications).
#include "QeltApp/settings/DisabledAppsPaneState.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qelt;

namespace
{

const QString kApplications = QStringLiteral(QELT_SOURCE_DIR "/tests/QeltPlatform/data/applications");

QString entry(const char* name)
{
    return QDir(kApplications).filePath(QString::fromUtf8(name));
}

QStringList ids(const std::vector<DisabledApp>& apps)
{
    QStringList list;
    for (const DisabledApp& app : apps) {
        list.append(app.bundleId);
    }
    return list;
}

} // namespace

TEST(DisabledAppsPaneState, AddsApplicationsUnderTheirLocalizedNames)
{
    struct Case {
        const char* locale;
        const char* notes;
        const char* writer;
    };
    const Case cases[] = {
        { "zh_CN", "笔记", "文字处理" },
        { "en_US", "Notes", "Writer" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        UserDefaults defaults;
        DisabledAppsPaneState state(defaults, { kApplications }, QLocale(QString::fromUtf8(c.locale)));
        state.addFiles({ entry("org.example.Notes.desktop"), entry("nameless.desktop"),
            entry("org.example.Helper.desktop"), entry("office/writer.desktop"), entry("example-link.desktop"),
            entry("org.example.Gone.desktop"), entry("not-an-entry.desktop") });
        const std::vector<DisabledApp> expected {
            { QStringLiteral("org.example.Notes"), QString::fromUtf8(c.notes) },
            { QStringLiteral("nameless"), QStringLiteral("nameless") },
            { QStringLiteral("org.example.Helper"), QStringLiteral("Example Helper\\Tool") },
            { QStringLiteral("office-writer"), QString::fromUtf8(c.writer) },
        };
        EXPECT_EQ(state.apps(), expected);
        EXPECT_EQ(DisabledAppsSetting::load(defaults), expected);
        EXPECT_EQ(state.iconName(QStringLiteral("org.example.Notes")), QStringLiteral("accessories-text-editor"));
        EXPECT_EQ(state.iconName(QStringLiteral("nameless")), QString());
    }
}

TEST(DisabledAppsPaneState, AnApplicationAddedAgainMovesToTheEnd)
{
    UserDefaults defaults;
    DisabledAppsSetting::save({ { QStringLiteral("org.example.Notes"), QStringLiteral("Old name") },
                                  { QStringLiteral("org.example.Other"), QStringLiteral("Other") } },
        defaults);
    DisabledAppsPaneState state(defaults, { kApplications }, QLocale(QStringLiteral("en_US")));
    // The same application twice in one pick, and one already listed.
    state.addFiles(
        { entry("org.example.Notes.desktop"), entry("nameless.desktop"), entry("org.example.Notes.desktop") });
    EXPECT_EQ(ids(state.apps()),
        (QStringList {
            QStringLiteral("org.example.Other"), QStringLiteral("nameless"), QStringLiteral("org.example.Notes") }));
    EXPECT_EQ(state.apps().back().name, QStringLiteral("Notes"));
    EXPECT_EQ(DisabledAppsSetting::load(defaults), state.apps());
}

TEST(DisabledAppsPaneState, AConfirmedPickStoresEvenWhenNothingWasUsable)
{
    UserDefaults defaults;
    // A damaged stored list: what can be read shows; the next confirmed pick replaces it.
    defaults.setData(DisabledAppsSetting::key, R"([{"bundleId":"kept","name":"Kept"},{"name":5}])");
    DisabledAppsPaneState state(defaults, { kApplications });
    EXPECT_EQ(ids(state.apps()), QStringList { QStringLiteral("kept") });
    state.addFiles({ entry("example-link.desktop") });
    EXPECT_EQ(defaults.data(DisabledAppsSetting::key), QByteArray(R"([{"bundleId":"kept","name":"Kept"}])"));
}

TEST(DisabledAppsPaneState, RemovesTheSelection)
{
    UserDefaults defaults;
    DisabledAppsSetting::save(
        { { QStringLiteral("a"), QStringLiteral("A") }, { QStringLiteral("b"), QStringLiteral("B") },
            { QStringLiteral("c"), QStringLiteral("C") } },
        defaults);
    DisabledAppsPaneState state(defaults, { kApplications });
    EXPECT_FALSE(state.canRemove());
    state.setSelection({ QStringLiteral("a"), QStringLiteral("c") });
    EXPECT_TRUE(state.canRemove());
    state.removeSelected();
    EXPECT_EQ(ids(state.apps()), QStringList { QStringLiteral("b") });
    EXPECT_EQ(ids(DisabledAppsSetting::load(defaults)), QStringList { QStringLiteral("b") });
    EXPECT_TRUE(state.selection().isEmpty());
    EXPECT_FALSE(state.canRemove());
}

TEST(DisabledAppsPaneState, BuildingWritesNothing)
{
    UserDefaults defaults;
    DisabledAppsPaneState state(defaults, { kApplications });
    EXPECT_TRUE(state.apps().empty());
    EXPECT_TRUE(defaults.keys().isEmpty());
    EXPECT_EQ(DisabledAppsPaneState::pickerStart(), QStringLiteral("/usr/share/applications"));
    EXPECT_EQ(state.pickerFolders(), QStringList { kApplications });
}
