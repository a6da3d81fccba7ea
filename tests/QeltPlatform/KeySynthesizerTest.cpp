#include "QeltPlatform/desktop/KeySynthesizer.h"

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

} // namespace
