#include "QeltCore/rules/MailApplications.h"

#include "QeltCore/actions/RewriteProfileCatalog.h"

#include <gtest/gtest.h>

using namespace qelt;

TEST(MailApplications, KnowsTheMailApplicationsOfBothDesktopsByExactIdentifier)
{
    for (const char* id : { "com.microsoft.Outlook", "com.apple.mail", "com.readdle.smartemail-Mac", "thunderbird",
             "org.mozilla.Thunderbird", "net.thunderbird.Thunderbird", "org.gnome.Evolution", "org.kde.kmail2",
             "org.gnome.Geary", "claws-mail" }) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(MailApplications::contains(QString::fromLatin1(id)));
    }
    for (const char* id : { "com.apple.mail.beta", "Thunderbird", "org.gnome.Evolution-alarm-notify", "" }) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(MailApplications::contains(QString::fromLatin1(id)));
    }
}

TEST(MailApplications, MailApplicationsDefaultToTheManagersToneAndEveryOtherToThePeers)
{
    EXPECT_EQ(MailApplications::defaultRewriteProfile(QStringLiteral("net.thunderbird.Thunderbird")),
        RewriteProfileCatalog::manager);
    EXPECT_EQ(
        MailApplications::defaultRewriteProfile(QStringLiteral("org.xfce.mousepad")), RewriteProfileCatalog::peer);
    EXPECT_EQ(MailApplications::defaultRewriteProfile(QString()), RewriteProfileCatalog::peer);
}
