#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>

// The main of a GoogleTest test that needs Qt's event loop (queued calls
// between threads), as QTEST_MAIN is for Qt Test.
#define VANTREL_GTEST_QT_MAIN                     \
    int main(int argc, char** argv) {             \
        QCoreApplication application(argc, argv); \
        ::testing::InitGoogleTest(&argc, argv);   \
        return RUN_ALL_TESTS();                   \
    }
