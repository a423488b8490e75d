/*
 * Shows a frameless window whose layout has no margins, so that the scaling host fills exactly the
 * requested viewport size, and keeps that host registered until the object is destroyed.
 */
#pragma once

#include "ui/scaling/UiScale.h"
#include "ui/scaling/UiScaleHost.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

// A window holding a registered scaling host whose viewport has a chosen size.
class ScaledWindow
{
public:
    explicit ScaledWindow(QSize viewportSize)
    {
        window.setWindowFlags(Qt::FramelessWindowHint);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        host = new UiScaleHost(&window);
        layout->addWidget(host);
        pageStack = new QWidget(host->designCanvas());
        window.resize(viewportSize);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        registerUiScaleHost(host, host->designCanvas(), pageStack);
    }
    // The body runs before the members are destroyed, so the host still exists here.
    ~ScaledWindow() { unregisterUiScaleHost(host); }

    QWidget window;
    UiScaleHost *host = nullptr;
    QWidget *pageStack = nullptr;
};
