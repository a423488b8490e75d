/*
 * Starts a device-change source, trying again on a timer until it works, and merges its reports
 * into hotplugEvent. The registration timer drives tryRegister(); each devicesChanged restarts the
 * debounce timer, whose time-out is the event.
 */
#include "hid/WinHidHotplugNotifier.h"

#include "platform/HidHotplugSource.h"

#include <QDebug>

WinHidHotplugNotifier::WinHidHotplugNotifier(Platform::HidHotplugSource *source, int registrationIntervalMs,
                                             int debounceMs, QObject *parent)
    : QObject(parent), m_source(source)
{
    if (m_source)
        m_source->setParent(this);
    m_registrationTimer.setInterval(registrationIntervalMs);
    m_registrationTimer.setSingleShot(false);
    m_debounceTimer.setInterval(debounceMs);
    m_debounceTimer.setSingleShot(true);
    connect(&m_registrationTimer, &QTimer::timeout, this, &WinHidHotplugNotifier::tryRegister);
    connect(&m_debounceTimer, &QTimer::timeout, this, &WinHidHotplugNotifier::hotplugEvent);
    if (m_source)
        connect(m_source, &Platform::HidHotplugSource::devicesChanged, this, &WinHidHotplugNotifier::onSourceChanged);
    m_registrationTimer.start();
}

WinHidHotplugNotifier::~WinHidHotplugNotifier()
{
    m_registrationTimer.stop();
    m_debounceTimer.stop();
    // Only a source that was started is stopped; being a child object, it is deleted after this
    // body.
    if (m_source && m_registered)
        m_source->stop();
}

void WinHidHotplugNotifier::tryRegister()
{
    if (m_registered) {
        m_registrationTimer.stop();
        return;
    }
    if (m_source && m_source->start()) {
        m_registered = true;
        qDebug().noquote() << "[WinHidHotplugNotifier] device-change watch started, source=" + m_source->kind();
    }
}

void WinHidHotplugNotifier::onSourceChanged()
{
    // start() restarts a running timer, so the event waits for quiet: with 200 ms, changes at 0,
    // 150 and 300 ms give one event at about 500 ms.
    m_debounceTimer.start();
}
