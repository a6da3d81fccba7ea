#pragma once

// The seven built-in rewrite profiles, their default titles, and the rule by
// which one rewrite picks its profile: the clicked profile, else the matching
// rule's, else the application's default, else "peer".

#include "QeltCore/actions/RewriteProfile.h"

#include <QList>
#include <QString>

#include <optional>

namespace qelt::RewriteProfileCatalog
{

inline const QString languagePlaceholder = QStringLiteral("{{目标语言}}");
inline const QString manager = QStringLiteral("manager");
inline const QString peer = QStringLiteral("peer");
inline const QString client = QStringLiteral("client");
inline const QString email = QStringLiteral("email");
inline const QString linkedin = QStringLiteral("linkedin");
inline const QString x = QStringLiteral("x");
inline const QString reddit = QStringLiteral("reddit");
inline const QString defaultID = QStringLiteral("peer");

// Built once, on first use; every later call shares the same table.
const QList<RewriteProfile>& builtins();

// The localized default title of a built-in identifier; any other identifier
// is returned unchanged.
QString defaultTitle(const QString& id);

// The first built-in with exactly this identifier.
std::optional<RewriteProfile> profile(const std::optional<QString>& id);

// Always a profile: the first of manual, rule, appDefault and "peer" that names
// a built-in, as the catalog holds it (the user's stored choices play no part).
RewriteProfile resolve(
    const std::optional<QString>& manual, const std::optional<QString>& rule, const std::optional<QString>& appDefault);

RewriteProfile fallback();

} // namespace qelt::RewriteProfileCatalog
