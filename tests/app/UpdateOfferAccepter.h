#pragma once

#include "ui/updates/UpdateAvailableDialog.h"

#include <QApplication>
#include <QTimer>

#include <functional>

// Accepts the window's next update offer. The offer is a modal dialog with a
// loop of its own, so a timer answers it from inside that loop; `onOffer`
// may read the dialog first.
class UpdateOfferAccepter
{
public:
    explicit UpdateOfferAccepter(std::function<void(UpdateAvailableDialog *)> onOffer = {})
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this, onOffer] {
            auto *offer = qobject_cast<UpdateAvailableDialog *>(QApplication::activeModalWidget());
            if (!offer)
                return;
            m_timer.stop();
            m_accepted = true;
            if (onOffer)
                onOffer(offer);
            offer->accept();
        });
        m_timer.start();
    }

    bool accepted() const { return m_accepted; }

private:
    QTimer m_timer;
    bool m_accepted = false;
};
