#pragma once

#include "simtray/PrivateDesktop.h"

#include <QApplication>
#include <QTest>

// The main of a whole-window test on a private X display and session bus.
// The desktop comes before the application object: Qt reads the display
// and the session bus when it starts.
#define KAVRO_PRIVATE_DESKTOP_MAIN(TestObject)                                                                         \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        SimTray::PrivateDesktop desktop;                                                                               \
        if (!desktop.start()) {                                                                                        \
            qCritical("no private desktop: %s", qPrintable(desktop.failure()));                                        \
            return 1;                                                                                                  \
        }                                                                                                              \
        int rc = 0;                                                                                                    \
        {                                                                                                              \
            QApplication app(argc, argv);                                                                              \
            TestObject test;                                                                                           \
            QTEST_SET_MAIN_SOURCE_PATH                                                                                 \
            rc = QTest::qExec(&test, argc, argv);                                                                      \
        }                                                                                                              \
        return rc;                                                                                                     \
    }
