#include "QeltPlatform/desktop/KeySynthesizer.h"
#include "QeltPlatform/os/KeyCodes.h"

#include "SimFixture.h"

using namespace qelt;

namespace
{

TEST(KeySynthesizerTest, OnlyOurMarkerIsSynthetic)
{
    struct Case {
        const char* name;
        std::optional<qint64> userData;
        bool expected;
    };
    const Case cases[] = {
        { "no underlying event", std::nullopt, false },
        { "typed by the user", 0, false },
        { "another tool's value", 0x12345678, false },
        { "our marker", KeySynthesizer::syntheticMarker, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        os::InputEvent event;
        event.userData = c.userData;
        EXPECT_EQ(KeySynthesizer::isSynthetic(event), c.expected);
    }
    EXPECT_NE(KeySynthesizer::syntheticMarker, 0);
    EXPECT_LE(KeySynthesizer::syntheticMarker, 0xFFFFFFFF);
}

class KeySynthesizerSimTest : public test::SimDesktopTest
{
};

TEST_F(KeySynthesizerSimTest, ChordsReachTheFrontApplicationWithHeldModifiersReleased)
{
    auto app = desktop->addApp(QStringLiteral("org.example.editor"), QStringLiteral("Editor"), 12);
    desktop->setFrontmost(app);
    desktop->simKeys().userHeldModifiers = 0x20000; // shift
    KeySynthesizer::commandA();
    KeySynthesizer::commandC();
    KeySynthesizer::commandV();
    const QList<os::sim::PostedChord> expected {
        { os::Chord::selectAll, 12, 0x20000 },
        { os::Chord::copy, 12, 0 },
        { os::Chord::paste, 12, 0 },
    };
    EXPECT_EQ(desktop->simKeys().posted, expected);
}

// A run's chords go only while the run goes on. A key of the user's that
// stops it is seen before the next chord, also when it has reached the
// desktop and not yet been handed to the monitors: that chord, and every one
// after it, stays untyped.
TEST_F(KeySynthesizerSimTest, NoChordOfARunFollowsTheKeyThatStoppedIt)
{
    struct Case {
        const char* name;
        // Whether the key is only on its way when the chord is asked for.
        bool arriving;
    };
    const Case cases[] = { { "a key handed to the monitors", false }, { "a key on its way", true } };
    auto app = desktop->addApp(QStringLiteral("org.example.editor"), QStringLiteral("Editor"), 12);
    desktop->setFrontmost(app);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop->simKeys().posted.clear();
        CancelSource run;
        const auto monitor
            = desktop->simInput().addGlobalMonitor(os::EventMasks::keyDown, [&run](const os::InputEvent& event) {
                  if (!KeySynthesizer::isSynthetic(event)) {
                      run.cancel();
                  }
              });
        ASSERT_TRUE(monitor);
        EXPECT_TRUE(KeySynthesizer::commandA(run.token()));
        if (c.arriving) {
            desktop->simInput().typeKeyArriving(os::KeyCodes::escape);
        } else {
            desktop->simInput().typeKey(os::KeyCodes::escape);
        }
        EXPECT_FALSE(KeySynthesizer::commandC(run.token()));
        EXPECT_FALSE(KeySynthesizer::commandV(run.token()));
        EXPECT_FALSE(KeySynthesizer::caretToEnd(run.token()));
        EXPECT_EQ(desktop->simKeys().posted, (QList<os::sim::PostedChord> { { os::Chord::selectAll, 12, 0 } }));
        desktop->simInput().removeMonitor(*monitor);
    }
}

} // namespace
