// Test entry point for the suites that need only the Qt core event loop.
#include "common/TestEnvironment.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // ctest reads the list of tests when it starts: that needs no application.
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    qelt::test::prepareEnvironment();
    QCoreApplication app(argc, argv);
    return qelt::test::runStatus(RUN_ALL_TESTS());
}
