#include "QeltCore/actions/OverlayAction.h"

#include "QeltCore/Strings.h"
#include "QeltCore/Unicode.h"

namespace qelt
{

namespace
{

OverlayAction fixedButton(const QString& id, const char* icon, const QString& title, bool showsLabel)
{
    return OverlayAction { id, QString::fromUtf8(icon), title, std::nullopt, false, showsLabel, false, std::nullopt };
}

} // namespace

const OverlayAction& OverlayAction::translate()
{
    static const OverlayAction button = fixedButton(translateID, "character.book.closed", TrCore::tr("翻译"), false);
    return button;
}

const OverlayAction& OverlayAction::rewrite()
{
    static const OverlayAction button = fixedButton(rewriteID, "wand.and.sparkles", TrCore::tr("改写"), false);
    return button;
}

const OverlayAction& OverlayAction::more()
{
    static const OverlayAction button = fixedButton(moreID, "ellipsis", TrCore::tr("更多"), false);
    return button;
}

const OverlayAction& OverlayAction::back()
{
    static const OverlayAction button = fixedButton(backID, "chevron.left", TrCore::tr("返回"), true);
    return button;
}

const QList<OverlayAction>& OverlayAction::defaultPair()
{
    static const QList<OverlayAction> pair = { translate(), rewrite() };
    return pair;
}

QString OverlayAction::accessibilityTitle() const
{
    if (!expandsToSubmenu) {
        return title;
    }
    return TrCore::tr("%1（展开选择）").arg(title);
}

QString OverlayAction::hoverText() const
{
    if (hint && !unicode::trimmed(*hint).isEmpty()) {
        // Each language joins the name and its hint with its own dash.
        return TrCore::tr("%1 —— %2", "a button's name and its hover hint").arg(accessibilityTitle(), *hint);
    }
    return accessibilityTitle();
}

namespace RewriteProfileAction
{

const OverlayAction& automatic()
{
    static const OverlayAction button = fixedButton(autoID, "wand.and.stars", TrCore::tr("智能"), true);
    return button;
}

QString id(const QString& profileID)
{
    return profilePrefix + profileID;
}

std::optional<QString> profileID(const QString& actionID)
{
    if (!actionID.startsWith(profilePrefix) || actionID.size() == profilePrefix.size()) {
        return std::nullopt;
    }
    return actionID.mid(profilePrefix.size());
}

QList<OverlayAction> panelActions(const QList<RewriteProfile>& profiles)
{
    QList<OverlayAction> buttons = { OverlayAction::back(), automatic() };
    for (const RewriteProfile& profile : profiles) {
        if (!profile.isEnabled) {
            continue;
        }
        buttons.append(OverlayAction { id(profile.id), profile.icon.symbolName(), profile.title(), std::nullopt, false,
            true, false, std::nullopt });
    }
    return buttons;
}

} // namespace RewriteProfileAction

} // namespace qelt
