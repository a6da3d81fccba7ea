#pragma once

// The icon of an action or a rewrite profile: a system symbol by name, or an
// image the user imported into the folder of action icons. A file icon names
// only a file inside that folder, never a path.

#include "QeltCore/actions/ActionCoding.h"

#include <QString>

#include <variant>

namespace qelt
{

struct ActionIcon {
    struct Symbol {
        QString name;
        bool operator==(const Symbol&) const = default;
    };
    struct File {
        QString name;
        bool isTemplate = false;
        bool operator==(const File&) const = default;
    };

    std::variant<Symbol, File> value;

    static ActionIcon symbol(const QString& name);
    static ActionIcon file(const QString& name, bool isTemplate);

    static inline const QString fallbackSymbol = QStringLiteral("sparkles");

    bool isSymbol() const;
    bool isFile() const;
    // The symbol's name; "sparkles" for an empty symbol name and for every file icon.
    QString symbolName() const;
    std::optional<QString> fileName() const;
    bool isTemplate() const;

    // The only file names the system writes when it imports an image: an
    // upper-case identifier followed by ".png". Anything else (a separator,
    // "..", another form) is refused when read, because the name is later
    // joined to the icons folder.
    static bool isAcceptedFileName(const QString& name);

    json::OrderedJson toJson() const;
    static actioncoding::Decoded<ActionIcon> fromJson(const json::OrderedJson& object);

    bool operator==(const ActionIcon&) const = default;
};

} // namespace qelt
