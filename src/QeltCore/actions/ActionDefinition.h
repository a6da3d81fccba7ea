#pragma once

// One entry of the capsule's action list as the user configures it: the
// built-in translate action, the built-in rewrite action, or a custom prompt
// action. The action store keeps the list, the catalog seeds it and lays it
// out into capsule slots, and the coordinator turns each entry into a button.

#include "QeltCore/actions/ActionCoding.h"
#include "QeltCore/actions/ActionIcon.h"
#include "QeltCore/actions/PromptSpec.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

namespace qelt
{

enum class BuiltinAction {
    translate,
    rewrite,
};

// "translate" or "rewrite".
QString rawValue(BuiltinAction action);
// Exactly "translate" or "rewrite" (letter case counts); none for any other text.
std::optional<BuiltinAction> builtinActionFromRawValue(QStringView raw);
// translate, rewrite.
QList<BuiltinAction> allBuiltinActions();
// "翻译" / "改写": the source text, the key of the title in the core string table.
const char* defaultTitleSource(BuiltinAction action);
// The default title in the interface language.
QString defaultTitle(BuiltinAction action);
ActionIcon defaultIcon(BuiltinAction action);

struct ActionDefinition {
    // What the action does.
    struct Kind {
        std::variant<BuiltinAction, PromptSpec> value;

        static Kind builtin(BuiltinAction action);
        static Kind prompt(const PromptSpec& spec);

        json::OrderedJson toJson() const;
        static actioncoding::Decoded<Kind> fromJson(const json::OrderedJson& object);

        bool operator==(const Kind&) const = default;
    };

    QUuid id;
    QString title;
    ActionIcon icon;
    Kind kind;
    // Kept only on prompt actions; absent means the service routed to the
    // action's channel.
    std::optional<QUuid> serviceID;
    bool isEnabled = true;
    std::optional<QString> hint;

    std::optional<BuiltinAction> builtin() const;
    std::optional<PromptSpec> promptSpec() const;
    bool isBuiltin() const;
    // Only the built-in rewrite writes its result back into the source application.
    bool writesBack() const;

    json::OrderedJson toJson() const;
    static actioncoding::Decoded<ActionDefinition> fromJson(const json::OrderedJson& object);

    bool operator==(const ActionDefinition&) const = default;
};

// Operations on an action list, always in list order.
struct ActionList {
    struct Split {
        QList<ActionDefinition> shown;
        QList<ActionDefinition> overflow;
        bool operator==(const Split&) const = default;
    };

    static QList<ActionDefinition> enabled(const QList<ActionDefinition>& actions);
    // Takes the text form of an identifier (either letter case); a text that is
    // no identifier finds nothing.
    static std::optional<ActionDefinition> action(const QList<ActionDefinition>& actions, const QString& id);
    // The enabled actions split after the first `limit` (not negative).
    static Split capsuleSlots(const QList<ActionDefinition>& actions, qsizetype limit);
};

} // namespace qelt
