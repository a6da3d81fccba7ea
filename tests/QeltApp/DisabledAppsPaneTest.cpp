// The disabled-apps pane: applications picked from a folder of real desktop
// entries through the seams' picker, the empty state, removal by selection,
// and a cancelled picker that writes nothing.

#include "PaneWidgetFixture.h"
#include "QeltCore/rules/DisabledAppsSetting.h"

#include <QDir>
#include <QListWidget>
#include <QToolButton>

using namespace qelt;
using namespace qelt::test;

namespace
{

const QString kApplications = QStringLiteral(QELT_SOURCE_DIR "/tests/QeltPlatform/data/applications");

class DisabledAppsPaneTest : public PaneWidgetFixture
{
protected:
    std::unique_ptr<QWidget> build()
    {
        return showPane(SettingsPane::disabledApps, QSize(560, 420));
    }

    static QStringList listed(const QWidget* pane)
    {
        QStringList ids;
        auto* list = pane->findChild<QListWidget*>(QStringLiteral("disabledAppsList"));
        for (int i = 0; list && i < list->count(); ++i) {
            ids << list->item(i)->data(Qt::UserRole).toString();
        }
        return ids;
    }
};

} // namespace

TEST_F(DisabledAppsPaneTest, PicksApplicationsFromTheirDesktopEntries)
{
    auto pane = build();
    EXPECT_TRUE(shown(find<QWidget>(pane.get(), "disabledAppsEmpty")));
    EXPECT_FALSE(find<QToolButton>(pane.get(), "disabledAppsRemove")->isEnabled());

    // Cancelled: nothing is written.
    seams.desktopEntryChoices = std::nullopt;
    find<QToolButton>(pane.get(), "disabledAppsAdd")->click();
    EXPECT_EQ(seams.kinds(), QStringList { QStringLiteral("openDesktopEntries") });
    EXPECT_FALSE(defaults->contains(DisabledAppsSetting::key));

    seams.desktopEntryChoices = QStringList { QDir(kApplications).filePath(QStringLiteral("nameless.desktop")),
        QDir(kApplications).filePath(QStringLiteral("example-link.desktop")),
        QDir(kApplications).filePath(QStringLiteral("office/writer.desktop")) };
    find<QToolButton>(pane.get(), "disabledAppsAdd")->click();
    // Outside the applications folders an entry is known by its file name.
    EXPECT_EQ(listed(pane.get()), (QStringList { QStringLiteral("nameless"), QStringLiteral("writer") }));
    EXPECT_FALSE(shown(find<QWidget>(pane.get(), "disabledAppsEmpty")));
    EXPECT_EQ(DisabledAppsSetting::load(*defaults).size(), 2u);

    // Picked again: moved to the end, never twice.
    seams.desktopEntryChoices = QStringList { QDir(kApplications).filePath(QStringLiteral("nameless.desktop")) };
    find<QToolButton>(pane.get(), "disabledAppsAdd")->click();
    EXPECT_EQ(listed(pane.get()), (QStringList { QStringLiteral("writer"), QStringLiteral("nameless") }));
    EXPECT_TRUE(fake.calls.isEmpty());
}

TEST_F(DisabledAppsPaneTest, RemovesTheSelectedApplications)
{
    DisabledAppsSetting::save(
        { { QStringLiteral("gone.app"), QStringLiteral("Gone") }, { QStringLiteral("b"), QStringLiteral("B") } },
        *defaults);
    auto pane = build();
    auto* list = find<QListWidget>(pane.get(), "disabledAppsList");
    auto* remove = find<QToolButton>(pane.get(), "disabledAppsRemove");
    ASSERT_EQ(list->count(), 2);
    list->item(0)->setSelected(true);
    EXPECT_TRUE(remove->isEnabled());
    remove->click();
    EXPECT_EQ(listed(pane.get()), QStringList { QStringLiteral("b") });
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_EQ(DisabledAppsSetting::load(*defaults).size(), 1u);
}
