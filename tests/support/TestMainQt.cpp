/*
 * Test entry point: it makes the temporary HOME before QApplication and the tests start, and keeps
 * it until they end.
 */
#include <QApplication>
#include <gtest/gtest.h>

#include "support/TempHome.h"

namespace {
TempHome* home = nullptr;
}

TempHome& TheTempHome() { return *home; }

int main(int argc, char** argv)
{
    TempHome temporaryHome;
    home = &temporaryHome;
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
