#pragma once

#include <QObject>
#include <QTimer>

namespace Platform {
class HidHotplugSource;
}

// Turns the system's device-change reports into scan requests: retries the
// watch every registration interval until it starts, and folds a burst of
// changes into one hotplugEvent after the debounce interval. GUI thread.
class WinHidHotplugNotifier : public QObject
{
    Q_OBJECT
public:
    // Takes ownership of the source.
    WinHidHotplugNotifier(Platform::HidHotplugSource *source, int registrationIntervalMs, int debounceMs,
                          QObject *parent = nullptr);
    ~WinHidHotplugNotifier() override;

    bool isRegistered() const { return m_registered; }
    Platform::HidHotplugSource *source() const { return m_source; }

    // One attempt to start the watch; done at construction by the owner.
    void tryRegister();

signals:
    void hotplugEvent();

private:
    void onSourceChanged();

    Platform::HidHotplugSource *m_source;
    QTimer m_registrationTimer;
    QTimer m_debounceTimer;
    bool m_registered = false;
};
