// Checks that hold for every pane of the settings window, in one table over
// the sidebar's entries: a pane added later is checked as soon as the factory
// builds it.

#include "FakeDesktopSeams.h"
#include "FakeSettingsContext.h"
#include "QeltApp/settings/ActionsPane.h"
#include "QeltApp/settings/OverlayPreviewHost.h"
#include "QeltApp/settings/PaneAccessibility.h"
#include "QeltApp/settings/SettingsRootView.h"
#include "QeltApp/settings/SettingsStyle.h"
#include "QeltCore/actions/ActionCatalog.h"
#include "QeltCore/actions/RewriteProfileCatalog.h"
#include "QeltCore/Strings.h"
#include "SettingsWidgetFixture.h"
#include "common/WaitUntil.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include <algorithm>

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
    return !labelsOf(field).isEmpty();
}

QString nameOf(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

QString describe(const QWidget* widget)
{
    return QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName();
}

// Where a widget is in its window: inside a form's scroll area where the form
// puts it; a control on a row of a list or tree that is scrolled out of view
// at the edge of the list.
QRect placeOf(const QWidget* widget)
{
    QRect place(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    for (const QWidget* ancestor = widget->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        const auto* view = qobject_cast<const QAbstractItemView*>(ancestor->parentWidget());
        if (view && view->viewport() == ancestor) {
            const QRect shown(ancestor->mapTo(ancestor->window(), QPoint(0, 0)), ancestor->size());
            place.moveTop(std::clamp(place.top(), shown.top(), std::max(shown.top(), shown.bottom() - place.height())));
        }
    }
    return place;
}

// Whether `next` reads after `previous`: further along the same line, further
// down, or at the top of a column to the right.
bool readsAfter(const QRect& previous, const QRect& next)
{
    const int overlap = std::min(previous.bottom(), next.bottom()) - std::max(previous.top(), next.top());
    if (overlap > std::min(previous.height(), next.height()) / 2) {
        return next.left() >= previous.left();
    }
    return next.top() >= previous.center().y() || next.left() >= previous.right() - 2;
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

// What a screen reader hears of each pane, in Chinese and in English, and of
// the action editor on a built-in action, a prompt action and a tone: every
// field is labelled; a value is heard as itself beside its title, never as
// the title a second time; a button by the words it shows; and an English
// pane says nothing in Chinese words or marks, seen or not, and writes a term
// as the rest of the program does ("API key", as in the tray's warning).
TEST_F(SettingsPanesTest, EveryPaneIsHeardAsItShowsInEitherLanguage)
{
    static const QRegularExpression chinese(QStringLiteral("[\\p{Han}\\x{3001}\\x{3002}\\x{300C}-\\x{300F}"
                                                           "\\x{FF01}\\x{FF08}\\x{FF09}\\x{FF0C}\\x{FF1A}"
                                                           "\\x{FF1B}\\x{FF1F}]"));
    struct Shown {
        std::string what;
        SettingsPane pane;
        std::optional<ActionsPaneState::TreeRow> row;
        QString shows; // a widget the row's editor shows
    };
    for (const bool english : { false, true }) {
        SCOPED_TRACE(english ? "English" : "Chinese");
        struct Translations {
            explicit Translations(bool english)
                : installed(english && strings::installTranslations(QStringLiteral("en")))
            {
            }
            ~Translations()
            {
                if (installed) {
                    strings::removeTranslations();
                }
            }
            bool installed;
        } translations(english);
        ASSERT_EQ(translations.installed, english);
        // As a first launch in the language stores them (the shipped prompt
        // actions were made once already, in Chinese, for the fixture).
        fake.values.actions = ActionCatalog::seed();
        for (ActionDefinition& action : fake.values.actions) {
            action.title = QCoreApplication::translate("QeltCore", action.title.toUtf8().constData());
        }
        fake.values.rewriteProfiles = RewriteProfileCatalog::builtins();
        std::vector<Shown> shown;
        for (SettingsPane pane : allSettingsPanes) {
            shown.push_back({ rawValue(pane).toStdString(), pane, std::nullopt, QString() });
        }
        const auto prompt = std::find_if(fake.values.actions.cbegin(), fake.values.actions.cend(),
            [](const ActionDefinition& action) { return !action.isBuiltin(); });
        ASSERT_NE(prompt, fake.values.actions.cend());
        shown.push_back({ "a prompt action", SettingsPane::actions, ActionsPaneState::TreeRow::action(prompt->id),
            QStringLiteral("promptEditor") });
        shown.push_back({ "a tone", SettingsPane::actions,
            ActionsPaneState::TreeRow::profile(QStringLiteral("manager")), QStringLiteral("profileInstruction") });

        for (const Shown& each : shown) {
            SCOPED_TRACE(each.what);
            auto root = build(each.pane);
            root->show();
            serveEventsFor(0);
            if (each.row) {
                ActionsPane* actions = nullptr;
                for (QWidget* widget : root->findChildren<QWidget*>()) {
                    actions = actions ? actions : dynamic_cast<ActionsPane*>(widget);
                }
                ASSERT_NE(actions, nullptr);
                actions->state()->select(*each.row);
                ASSERT_TRUE(waitUntil([&] {
                    const QWidget* editor = root->findChild<QWidget*>(each.shows);
                    return editor && editor->isVisibleTo(root.get());
                })) << "the editor does not show";
            }
            const QList<QWidget*> stops = focusStops(root->detail());
            for (QWidget* widget : root->detail()->findChildren<QWidget*>()) {
                if (!widget->isVisibleTo(root.get())) {
                    continue;
                }
                const QString name = nameOf(widget);
                const QStringList labels = labelsOf(widget);
                SCOPED_TRACE(describe(widget).toStdString() + " \"" + name.toStdString() + "\" labelled by \""
                    + labels.join(", ").toStdString() + "\"");
                if (isField(widget) && stops.contains(widget)) {
                    EXPECT_FALSE(labels.isEmpty()) << "a field without a label";
                }
                // A value: a label with a title, or one the user can select and copy.
                const auto* value = qobject_cast<QLabel*>(widget);
                if (value && (!labels.isEmpty() || value->textInteractionFlags() & Qt::TextSelectableByMouse)) {
                    EXPECT_EQ(name, value->text()) << "a value not heard as itself";
                    EXPECT_FALSE(labels.contains(name)) << "a value heard as its own title";
                }
                // Words, not a sign ("+"): heard in its name or its description
                // (a shortcut recorder is named by its title and describes its keys).
                static const QRegularExpression letters(QStringLiteral("\\p{L}"));
                if (const auto* button = qobject_cast<QAbstractButton*>(widget);
                    button && button->text().contains(letters)) {
                    const QString words = button->text().remove(QLatin1Char('&'));
                    const QString heard = name + QLatin1Char('\n')
                        + QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Description);
                    EXPECT_TRUE(heard.contains(words)) << "a button heard by other words than it shows";
                }
                // What the user wrote or a tone's prompt, the prompt's
                // placeholder and the appearance preview's sample capsule (made
                // once, in the language of the process's first showing) are
                // left to any language.
                bool content = widget->objectName() == QStringLiteral("profileInstruction");
                for (const QWidget* at = widget; at && !content; at = at->parentWidget()) {
                    content = dynamic_cast<const OverlayPreviewHost*>(at) != nullptr;
                }
                if (english && !content) {
                    static const QRegularExpression placeholder(QStringLiteral("\\{\\{[^}]*\\}\\}"));
                    EXPECT_FALSE(QString(name).remove(placeholder).contains(chinese)) << "Chinese in an English name";
                    for (const QString& label : labels) {
                        EXPECT_FALSE(label.contains(chinese)) << "Chinese in an English label";
                    }
                    static const QRegularExpression term(
                        QStringLiteral("API key"), QRegularExpression::CaseInsensitiveOption);
                    for (auto it = term.globalMatch(name); it.hasNext();) {
                        EXPECT_EQ(it.next().captured(), QStringLiteral("API key")) << "a term written another way";
                    }
                }
            }
        }
    }
}

// Tab goes from the sidebar through every control of the pane in reading
// order and back to the sidebar; Shift+Tab goes the same way back. The pane
// and its scroll areas are never a stop of their own.
TEST_F(SettingsPanesTest, TabGoesThroughEveryPaneInReadingOrder)
{
    for (SettingsPane pane : allSettingsPanes) {
        SCOPED_TRACE(rawValue(pane).toStdString());
        auto root = build(pane);
        root->show();
        root->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
        root->sidebar()->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), root->sidebar());
        if (PaneKit::tabStops(root->detail()).isEmpty()) {
            // A pane with nothing to operate (about): Tab stays in the sidebar.
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QApplication::sendEvent(root->sidebar(), &tab);
            EXPECT_EQ(QApplication::focusWidget(), root->sidebar());
            continue;
        }

        QList<QWidget*> forward;
        for (int i = 0; i < 200; ++i) {
            QWidget* before = QApplication::focusWidget();
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QApplication::sendEvent(before, &tab);
            QWidget* now = QApplication::focusWidget();
            ASSERT_NE(now, before) << "Tab stays on " << describe(before).toStdString();
            if (now == root->sidebar()) {
                break;
            }
            forward << now;
        }
        ASSERT_FALSE(forward.isEmpty()) << "no control reached";
        EXPECT_EQ(QSet<QWidget*>(forward.begin(), forward.end()).size(), forward.size()) << "a stop visited twice";
        for (qsizetype i = 0; i < forward.size(); ++i) {
            SCOPED_TRACE(describe(forward[i]).toStdString());
            EXPECT_TRUE(root->detail()->isAncestorOf(forward[i]));
            EXPECT_EQ(qobject_cast<QScrollArea*>(forward[i]), nullptr) << "a scroll area takes the focus";
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(forward[i]);
            EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty()) << "an unnamed stop";
            if (i > 0) {
                EXPECT_TRUE(readsAfter(placeOf(forward[i - 1]), placeOf(forward[i])))
                    << "comes after " << describe(forward[i - 1]).toStdString() << " but reads before it";
            }
        }

        QList<QWidget*> backward;
        for (int i = 0; i < 200; ++i) {
            QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
            QApplication::sendEvent(QApplication::focusWidget(), &backtab);
            QWidget* now = QApplication::focusWidget();
            if (now == root->sidebar()) {
                break;
            }
            backward.prepend(now);
        }
        EXPECT_EQ(backward, forward);
    }
}

// Every checkable control a pane shows (switches, segments, swatches, check
// boxes) is switched by a click through its accessible "Toggle" too, so that
// what the pane does on the click runs for a screen reader's user as well.
TEST_F(SettingsPanesTest, EveryCheckableControlIsClickedByItsAccessibleToggle)
{
    int controls = 0;
    for (SettingsPane pane : allSettingsPanes) {
        SCOPED_TRACE(rawValue(pane).toStdString());
        auto root = build(pane);
        root->show();
        serveEventsFor(0);
        QList<QPointer<QAbstractButton>> checkable;
        for (QAbstractButton* button : root->detail()->findChildren<QAbstractButton*>()) {
            if (button->isCheckable() && button->isVisibleTo(root.get()) && button->isEnabled()) {
                checkable << button;
            }
        }
        for (const QPointer<QAbstractButton>& button : std::as_const(checkable)) {
            // A click before may have rebuilt part of the pane.
            if (!button || !button->isVisibleTo(root.get()) || !button->isEnabled()) {
                continue;
            }
            SCOPED_TRACE(describe(button).toStdString() + " " + button->accessibleName().toStdString());
            ++controls;
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
            ASSERT_NE(accessible, nullptr);
            ASSERT_NE(accessible->actionInterface(), nullptr);
            QSignalSpy clicks(button.data(), &QAbstractButton::clicked);
            accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
            EXPECT_TRUE(waitUntil([&] { return !button || clicks.count() == 1; }, 2000)) << "toggled without a click";
        }
    }
    EXPECT_GT(controls, 0);
}

// Every row of a list or tree in a pane is heard by its name, not only seen
// painted.
TEST_F(SettingsPanesTest, EveryRowIsNamed)
{
    int rows = 0;
    for (SettingsPane pane : allSettingsPanes) {
        SCOPED_TRACE(rawValue(pane).toStdString());
        auto root = build(pane);
        root->show();
        serveEventsFor(0);
        for (QAbstractItemView* view : root->findChildren<QAbstractItemView*>()) {
            if (!view->isVisibleTo(root.get())) {
                continue;
            }
            SCOPED_TRACE(describe(view).toStdString());
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view);
            for (int i = 0; i < accessible->childCount(); ++i) {
                QAccessibleInterface* row = accessible->child(i);
                const QAccessible::Role role = row ? row->role() : QAccessible::NoRole;
                if (role == QAccessible::ListItem || role == QAccessible::TreeItem || role == QAccessible::Cell
                    || role == QAccessible::Heading) {
                    ++rows;
                    EXPECT_FALSE(row->text(QAccessible::Name).trimmed().isEmpty()) << "row " << i;
                }
            }
        }
    }
    EXPECT_GT(rows, 0);
}

// The sections of a pane's form stand where every other pane's do: at the
// pane's left edge (they bring their own margins) and one right after the
// other, so that switching panes does not shift the page.
TEST_F(SettingsPanesTest, EveryPanesSectionsStartWhereTheOtherPanesDo)
{
    for (SettingsPane pane : allSettingsPanes) {
        SCOPED_TRACE(rawValue(pane).toStdString());
        auto root = build(pane);
        root->show();
        serveEventsFor(0);
        QList<QRect> places;
        for (QWidget* widget : root->detail()->findChildren<QWidget*>()) {
            // A form's sections, straight in its scroll area's form.
            auto* section = dynamic_cast<SettingsStyle::Section*>(widget);
            const QWidget* viewport = section ? section->parentWidget()->parentWidget() : nullptr;
            if (!section || !section->isVisibleTo(root.get()) || !viewport
                || !qobject_cast<QScrollArea*>(viewport->parentWidget())) {
                continue;
            }
            places << QRect(section->mapTo(section->parentWidget(), QPoint(0, 0)), section->size());
        }
        std::sort(places.begin(), places.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
        for (qsizetype i = 0; i < places.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(places[i].left(), 0) << "indented";
            if (i > 0) {
                EXPECT_LE(places[i].top() - places[i - 1].bottom() - 1, 6) << "a gap between sections";
            }
        }
    }
}

} // namespace
