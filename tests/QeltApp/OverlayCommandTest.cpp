// What each clicked identifier means, in the order the identifiers are
// compared, and the throttle that keeps a streamed answer from redrawing the
// panel more than ten times a second.

#include "QeltApp/OverlayCommand.h"
#include "QeltApp/StreamThrottle.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace std::chrono_literals;

TEST(OverlayCommand, IdentifiersInTheirOrder)
{
    using Kind = OverlayCommand::Kind;
    struct Case {
        const char* id;
        Kind kind;
        QString profileID = {};
        qint64 index = 0;
        std::optional<QString> region = std::nullopt;
    };
    const Case cases[] = {
        { "tool.more", Kind::more },
        { "tool.back", Kind::back },
        { "rewrite.auto", Kind::rewriteAuto },
        { "rewrite.profile.manager", Kind::rewriteProfile, QStringLiteral("manager") },
        { "rewrite.profile.3F2504E0-4F89-11D3-9A0C-0305E82C3301", Kind::rewriteProfile,
            QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301") },
        { "tool.copy.section.0", Kind::copySection, {}, 0 },
        { "tool.copy.section.12", Kind::copySection, {}, 12 },
        // Out of range: the copy finds no section and does nothing.
        { "tool.copy.section.-1", Kind::copySection, {}, -1 },
        { "tool.retry.section.2", Kind::retrySection, {}, 2 },
        { "tool.speak.uk", Kind::speak, {}, 0, QStringLiteral("uk") },
        { "tool.speak.us", Kind::speak, {}, 0, QStringLiteral("us") },
        { "tool.speak.any", Kind::speak },
        { "tool.pin", Kind::pin },
        { "tool.copy", Kind::copy },
        { "tool.model", Kind::model },
        { "tool.reselect", Kind::reselect },
        { "tool.append", Kind::append },
        { "tool.capture.next", Kind::captureNext },
        { "tool.capture.done", Kind::captureDone },
        { "tool.capture.cancel", Kind::captureCancel },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const OverlayCommand command = OverlayCommand::parse(QString::fromUtf8(c.id));
        EXPECT_EQ(command.kind, c.kind);
        EXPECT_EQ(command.profileID, c.profileID);
        EXPECT_EQ(command.index, c.index);
        EXPECT_EQ(command.region, c.region);
    }
}

TEST(OverlayCommand, EverythingElseIsAnActionIdentifier)
{
    // Malformed tool identifiers fall through to the action lookup, where no
    // action has them and the click does nothing.
    const char* ids[] = { "3F2504E0-4F89-11D3-9A0C-0305E82C3301", "rewrite.profile.", "tool.copy.section.",
        "tool.copy.section.x", "tool.pin ", "TOOL.MORE", "" };
    for (const char* id : ids) {
        SCOPED_TRACE(id);
        const OverlayCommand command = OverlayCommand::parse(QString::fromUtf8(id));
        EXPECT_EQ(command.kind, OverlayCommand::Kind::action);
        EXPECT_EQ(command.actionID, QString::fromUtf8(id));
    }
}

TEST(StreamThrottle, ShowsAtMostOneUpdatePerTenthOfASecondAndDropsTheRest)
{
    const TimePoint start {};
    struct Step {
        std::chrono::milliseconds at;
        bool shown;
    };
    // The interval counts from the last update shown, not the last one offered.
    const Step steps[] = { { 0ms, true }, { 50ms, false }, { 99ms, false }, { 100ms, true }, { 150ms, false },
        { 199ms, false }, { 230ms, true }, { 1000ms, true } };
    StreamThrottle throttle;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at.count());
        EXPECT_EQ(throttle.admit(start + step.at), step.shown);
    }
}
