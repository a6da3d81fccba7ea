#pragma once

// The edits the action editor and the rewrite-profile editor make to one list
// element, and the texts they show about it. Each edit returns the changed
// element, or nothing where it changes nothing; the actions pane writes the
// result into its list and reports the list.

#include "QeltCore/actions/ActionDefinition.h"
#include "QeltCore/actions/RewriteProfile.h"
#include "QeltCore/language/TranslationLanguage.h"
#include "QeltLLM/ServiceChannel.h"
#include "QeltLLM/ServiceSettings.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace qelt
{

namespace ActionEditing
{

enum class IconSource {
    symbol,
    file,
};

// A symbol name exists when the symbol catalog draws it; the text is taken as
// typed and the empty text never exists.
bool symbolExists(const QString& name);
// Every name a typed symbol can take, for the completer.
QStringList symbolNames();
// What the user reads for a symbol: a short name in the interface language
// ("字典" for "character.book.closed"). A name the catalog does not know comes
// back as it is.
QString symbolTitle(const QString& name);
// The symbol a typed text stands for: the symbol whose shown name it is (in
// the interface language or in Chinese, blanks and case aside), else the text
// as typed, which may be a symbol's own name.
QString symbolFor(const QString& text);

// The prompt text, empty for a built-in action.
QString promptText(const ActionDefinition& action);

ActionDefinition withTitle(ActionDefinition action, const QString& title);
// The empty text removes the hint; any other text (blanks too) is kept as typed.
ActionDefinition withHint(ActionDefinition action, const QString& hint);
// Prompt actions only; the first edit drops the output hint.
std::optional<ActionDefinition> withPrompt(ActionDefinition action, const QString& instruction);
ActionDefinition withService(ActionDefinition action, const std::optional<QUuid>& serviceID);

// rewrite for the built-in rewrite action, else translate.
ServiceChannel channel(const ActionDefinition& action);
QString modelNote();
QString builtinModelNote(const ActionDefinition& action, const ServiceRouting& routing);
// "<name> · <model>" of the service the channel resolves to, or "未配置".
QString channelSummary(const ServiceSettings& services, ServiceChannel channel);
// The services a prompt action can run on: every one but the on-device translator.
QList<ServiceInstance> pickableInstances(const QList<ServiceInstance>& instances);

IconSource iconSource(const ActionDefinition& action);
// A draft is the symbol field's text: a symbol's shown name or its own name
// (see symbolFor).
QString symbolNote(const QString& draft);
// The draft as the action's symbol, when it exists and differs from the icon.
std::optional<ActionDefinition> withSymbol(ActionDefinition action, const QString& draft);
// Back to a symbol: the draft when it exists, else the fallback symbol.
ActionDefinition withSymbolSource(ActionDefinition action, const QString& draft);
// Image icons only.
std::optional<ActionDefinition> withTemplate(ActionDefinition action, bool isTemplate);
// A newly imported image; the template flag carries over from a previous image.
ActionDefinition withImportedIcon(ActionDefinition action, const QString& fileName);

} // namespace ActionEditing

namespace ProfileEditing
{

// The custom title, else the catalog's title for the identifier.
QString title(const RewriteProfile& profile);
// Absent while the draft names a symbol.
std::optional<QString> symbolNote(const QString& draft);
std::optional<RewriteProfile> withSymbol(RewriteProfile profile, const QString& draft);
// The built-in profile's icon; nothing for a profile without a built-in counterpart.
std::optional<RewriteProfile> reset(RewriteProfile profile);
bool iconIsCustom(const RewriteProfile& profile);
QString pinBudgetNote(const QList<ActionDefinition>& actions, const QList<RewriteProfile>& profiles);

} // namespace ProfileEditing

} // namespace qelt
