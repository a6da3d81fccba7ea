#include "QeltApp/settings/ActionEditors.h"

#include "QeltApp/settings/ActionsPane.h"
#include "QeltApp/settings/SettingsStyle.h"
#include "QeltCore/Strings.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qelt
{

namespace
{

// Until the editors' forms exist: the selected row's title, kept current.
QWidget* titleOnly(const std::function<QString()>& title, ActionsPaneState& state, QWidget* parent)
{
    auto* editor = new QWidget(parent);
    editor->setObjectName(QStringLiteral("rowEditor"));
    auto* column = new QVBoxLayout(editor);
    column->setContentsMargins(20, 12, 20, 12);
    auto* label = new QLabel(title(), editor);
    label->setObjectName(QStringLiteral("editorTitle"));
    label->setTextFormat(Qt::PlainText);
    QFont font = SettingsStyle::bodyFont();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    column->addWidget(label);
    column->addStretch(1);
    const auto refresh = [label, title] { label->setText(title()); };
    QObject::connect(&state, &ActionsPaneState::actionsChanged, label, refresh);
    QObject::connect(&state, &ActionsPaneState::profilesChanged, label, refresh);
    return editor;
}

} // namespace

QWidget* buildActionEditor(ActionsPaneState& state, int index, const PaneInputs&, QWidget* parent)
{
    const QUuid id = state.actions()[index].id;
    return titleOnly(
        [&state, id] {
            for (const ActionDefinition& action : state.actions()) {
                if (action.id == id) {
                    return action.title;
                }
            }
            return QString();
        },
        state, parent);
}

QWidget* buildProfileEditor(ActionsPaneState& state, int index, const PaneInputs&, QWidget* parent)
{
    const QString id = state.profiles()[index].id;
    return titleOnly(
        [&state, id] {
            for (const RewriteProfile& profile : state.profiles()) {
                if (profile.id == id) {
                    return profile.title();
                }
            }
            return QString();
        },
        state, parent);
}

} // namespace qelt
