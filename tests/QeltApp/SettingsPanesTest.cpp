// Checks that hold for every pane of the settings window, in one table over
// the sidebar's entries: a pane added later is checked as soon as the factory
// builds it.

#include "FakeDesktopSeams.h"
#include "FakeSettingsContext.h"
#include "QeltApp/settings/SettingsRootView.h"
#include "QeltCore/actions/ActionCatalog.h"
#include "QeltCore/actions/RewriteProfileCatalog.h"
#include "SettingsWidgetFixture.h"
#include "common/WaitUntil.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

using namespace qelt;
using namespace qelt::test;

namespace
{

class SettingsPanesTest : public SettingsWidgetFixture
{
protected:
    FakeSettingsContext fake;
    FakeDesktopSeams seams;

    void SetUp() override
    {
        model->addInstance(presetNamed(QStringLiteral("openai")));
        model->setKey(QStringLiteral("sk-proj-0123456789abcdef"));
        commits.clear();
        fake.values.version = QStringLiteral("1.4.0");
        fake.values.ruleCount = 12;
        fake.values.actions = ActionCatalog::seed();
        fake.values.actions[2].isEnabled = true;
        fake.values.rewriteProfiles = RewriteProfileCatalog::builtins();
        fake.values.supportDirectory = QUrl::fromLocalFile(dir.path());
        defaults->setBool(QStringLiteral("qelt.overlay.hoverHint"), false);
    }

    std::unique_ptr<SettingsRootView> build(SettingsPane pane)
    {
        auto root = std::make_unique<SettingsRootView>(model.get(), fake.context(), pane,
            SettingsEnvironment { defaults.get(), &seams, ProviderPreset::makeAll(true) });
        root->resize(760, 600);
        return root;
    }

    std::map<QString, nlohmann::json> storedValues() const
    {
        std::map<QString, nlohmann::json> values;
        for (const QString& key : defaults->keys()) {
            values[key] = *defaults->rawValue(key);
        }
        return values;
    }
};

// The focusable widgets of a pane that a keyboard user reaches.
QList<QWidget*> focusStops(QWidget* pane)
{
    QList<QWidget*> stops;
    for (QWidget* widget : pane->findChildren<QWidget*>()) {
        if (widget->focusPolicy() & Qt::TabFocus && widget->isVisibleTo(pane->window()) && !widget->focusProxy()) {
            stops << widget;
        }
    }
    return stops;
}

bool isField(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QComboBox*>(widget)
        || qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QPlainTextEdit*>(widget)
        || qobject_cast<const QTextEdit*>(widget);
}

bool hasLabel(QWidget* field)
{
    if (!field->accessibleName().isEmpty()) {
        return true;
    }
    for (const QLabel* label : field->window()->findChildren<QLabel*>()) {
        if (label->buddy() == field && !label->text().isEmpty()) {
            return true;
        }
    }
    return false;
}

QString describe(const QWidget* widget)
{
    return QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName();
}

// Building a pane and showing it is no change: no callback of the context,
// no key written, no commit of the services, nothing asked of the desktop.
TEST_F(SettingsPanesTest, BuildingAndShowingAPaneChangesNothing)
{
    for (SettingsPane pane : allSettingsPanes) {
        SCOPED_TRACE(rawValue(pane).toStdString());
        fake.calls.clear();
        const auto before = storedValues();
        auto root = build(pane);
        root->show();
        ASSERT_EQ(root->pane(), pane);
        serveEventsFor(50);
        root->hide();
        root.reset();
        serveEventsFor(0);
        EXPECT_EQ(fake.names(), QStringList {});
        EXPECT_EQ(storedValues(), before);
        EXPECT_EQ(commits.size(), 0);
        EXPECT_EQ(seams.kinds(), QStringList {});
    }
}

// Every control a keyboard reaches has a name, and every field its label.
TEST_F(SettingsPanesTest, EveryControlIsNamedAndEveryFieldLabelled)
{
    for (SettingsPane pane : allSettingsPanes) {
        SCOPED_TRACE(rawValue(pane).toStdString());
        auto root = build(pane);
        root->show();
        serveEventsFor(0);
        for (QWidget* widget : focusStops(root->detail())) {
            SCOPED_TRACE(describe(widget).toStdString());
            if (isField(widget)) {
                EXPECT_TRUE(hasLabel(widget)) << "a field without a label";
                continue;
            }
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            ASSERT_NE(accessible, nullptr);
            EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty()) << "a control without a name";
        }
    }
}

} // namespace
