#pragma once

// A compositing manager (xcompmgr) on the display of the test: started, and
// running with the screen's compositing selection held when the holder is
// made; stopped, and the selection free again, when it goes. Translucent
// windows show what is below them only while one runs, and a window drawn
// without one is cut to its outline, so the desktop tests run with and
// without it.

#include <QProcess>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace qelt::test
{

class CompositingManager
{
public:
    CompositingManager();
    ~CompositingManager();
    CompositingManager(const CompositingManager&) = delete;
    CompositingManager& operator=(const CompositingManager&) = delete;

    // Whether it runs and holds the selection.
    bool isRunning() const
    {
        return m_running;
    }

    // Whether a compositing manager holds the selection of the default screen.
    static bool selectionHeld();

private:
    QProcess m_process;
    bool m_running = false;
};

// The desktops a test of what a window draws, or where it takes the pointer,
// runs on: a window manager alone and with a compositing manager.
struct DesktopCase {
    const char* name;
    bool compositor;
};
inline constexpr DesktopCase desktopCases[] = {
    { "WindowManagerAlone", false },
    { "WithCompositor", true },
};
inline void PrintTo(const DesktopCase& desktop, std::ostream* out)
{
    *out << desktop.name;
}
inline std::string desktopCaseName(const ::testing::TestParamInfo<DesktopCase>& info)
{
    return info.param.name;
}

// A fixture run on each desktop (TEST_P, instantiated over desktopCases): the
// compositing manager starts before the fixture's own set-up and stops after
// its tear-down.
template <typename Fixture> class OnEachDesktop : public Fixture, public ::testing::WithParamInterface<DesktopCase>
{
protected:
    void SetUp() override
    {
        if (this->GetParam().compositor) {
            m_compositor = std::make_unique<CompositingManager>();
            ASSERT_TRUE(m_compositor->isRunning()) << "xcompmgr did not take the screen";
        }
        Fixture::SetUp();
    }
    void TearDown() override
    {
        Fixture::TearDown();
        m_compositor.reset();
    }

private:
    std::unique_ptr<CompositingManager> m_compositor;
};

} // namespace qelt::test
