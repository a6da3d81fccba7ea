#pragma once

// Mail applications, by identifier on both desktops: a rewrite there defaults
// to the tone for one's manager. Exact matches only: an identifier that merely
// starts like one of these is another application.

#include <QString>

namespace qelt::MailApplications
{

bool contains(const QString& bundleId);

// The application's default rewrite profile: "manager" in a mail
// application, "peer" in every other one.
QString defaultRewriteProfile(const QString& bundleId);

} // namespace qelt::MailApplications
