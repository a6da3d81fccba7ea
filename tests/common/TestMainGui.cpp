// Test entry point for suites that drive widgets or the clipboard.
#include "common/TestEnvironment.h"

#include <QApplication>

#include <gtest/gtest.h>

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
    return qelt::test::runStatus(RUN_ALL_TESTS());
}
