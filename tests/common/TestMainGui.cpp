// Test entry point for suites that drive widgets or the clipboard.
#include "common/TestEnvironment.h"

#include <QApplication>

#include <gtest/gtest.h>

// The sanitizer build checks the suites for memory errors; leak detection
// stays off until the suites have been cleared of leaks.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // ctest reads the list of tests when it starts: that needs no application,
    // and so no display.
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    qelt::test::prepareEnvironment();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
