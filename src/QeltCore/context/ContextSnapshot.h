#pragma once

// What the user is looking at when a selection arrives or an action starts:
// the front application, its window title, the selection with its traits and
// language, the browser address, the recently active applications and the
// moment of capture. A plain value: the rule evaluator tests rules against it,
// the prompt builder turns its address and language into a context hint.

#include "QeltCore/context/SelectionLanguage.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace qelt
{

struct AppInfo {
    QString bundleId; // for example com.apple.mail
    QString name; // display name

    bool operator==(const AppInfo&) const = default;
};

struct SelectionInfo {
    QString text;
    SelectionLanguage language = SelectionLanguage::other;
    bool isEditable = false; // lies in an editable text element
    bool canPaste = false; // a paste into its element is possible
    bool supportsFormatting = false; // the element holds rich text

    SelectionInfo() = default;
    // Without a language the text is classified by LanguageHeuristic::detect;
    // a given language is kept as it is.
    SelectionInfo(QString text, std::optional<SelectionLanguage> language, bool isEditable = false,
        bool canPaste = false, bool supportsFormatting = false);

    bool operator==(const SelectionInfo&) const = default;
};

struct ContextSnapshot {
    AppInfo app;
    std::optional<QString> windowTitle;
    std::optional<SelectionInfo> selection;
    std::optional<QString> url; // front browser tab's address, as read
    QStringList recentApps; // bundle identifiers, in the monitor's order
    QDateTime timestamp; // wall clock

    // The host of `url` exactly as written (letter case kept), without port or
    // user information; none when there is no url, it does not parse as an
    // RFC 3986 address, or it has no authority (a scheme-less "host/path" is a
    // path).
    std::optional<QString> urlHost() const;

    bool operator==(const ContextSnapshot&) const = default;
};

} // namespace qelt
