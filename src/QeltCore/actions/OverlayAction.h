#pragma once

// One button of the floating overlay: a capsule slot, a cell of a submenu grid
// or an entry of the rewrite-profile panel. It carries what the button shows
// and the identifier the overlay reports on a click; the coordinator decides
// what the click does.

#include "QeltCore/actions/RewriteProfile.h"

#include <QList>
#include <QString>

#include <optional>

namespace qelt
{

struct OverlayAction {
    // A configured action's identifier as an upper-case UUID text, or one of
    // the fixed and dotted identifiers below.
    QString id;
    QString icon; // symbol name
    QString title;
    std::optional<QString> iconPath;
    bool iconIsTemplate = false;
    bool showsLabel = false;
    bool expandsToSubmenu = false;
    std::optional<QString> hint;

    static inline const QString translateID = QStringLiteral("translate");
    static inline const QString rewriteID = QStringLiteral("rewrite");
    static inline const QString moreID = QStringLiteral("tool.more");
    static inline const QString backID = QStringLiteral("tool.back");

    // Built once, titles localized for the locale of that moment.
    static const OverlayAction& translate();
    static const OverlayAction& rewrite();
    static const OverlayAction& more();
    static const OverlayAction& back();
    static const QList<OverlayAction>& defaultPair();

    // The title, marked "（展开选择）" when the button opens a submenu.
    QString accessibilityTitle() const;
    // The accessibility title, then " —— " and the hint as stored, when the
    // hint has more than white space.
    QString hoverText() const;

    bool operator==(const OverlayAction&) const = default;
};

// Turns rewrite profiles into panel buttons and button identifiers back into
// profile identifiers.
namespace RewriteProfileAction
{

inline const QString autoID = QStringLiteral("rewrite.auto");
inline const QString profilePrefix = QStringLiteral("rewrite.profile.");

// The automatic rewrite button ("智能"): the profile then comes from the rule
// and the application.
const OverlayAction& automatic();

QString id(const QString& profileID);
// The identifier after the prefix, when something follows it.
std::optional<QString> profileID(const QString& actionID);

// Back, automatic, then one button per enabled profile in the given order.
QList<OverlayAction> panelActions(const QList<RewriteProfile>& profiles);

} // namespace RewriteProfileAction

} // namespace qelt
