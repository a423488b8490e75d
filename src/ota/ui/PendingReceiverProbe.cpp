/*
 * Looks through the stored records for a receiver that waits for the rest of its update. start
 * puts find on the thread pool and posts its answer to the application object, so done runs on
 * that object's thread. The shared probe carries the cancel flag in and the running flag out; the
 * job holds its own reference, so the caller may drop its pointer.
 */
#include "ota/ui/PendingReceiverProbe.h"

#include "ota/engine/OtaUpgradeManager.h"
#include "ota/ui/ManualFirmwareOtaCoordinator.h"
#include "protocol/VidPidKey.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace OtaModule {

PendingReceiverProbe::Found PendingReceiverProbe::find(const std::function<bool()> &cancelled)
{
    const QList<PendingReceiverUpdate> records = PendingReceiverUpdate::loadAll();
    // A receiver at its own place comes before one found elsewhere.
    Found first;
    // The list is oldest first, so it is walked backwards. A receiver at its own place returns at
    // once; a moved or ambiguous one is kept and the walk goes on: with the newest record Moved
    // and an older one AtPlace, the older one is returned.
    for (auto it = records.crbegin(); it != records.crend(); ++it) {
        // A record without a place names no receiver: it stays, without an offer.
        if (!it->isValid() || it->place.isEmpty())
            continue;
        // A cancel also drops a find already kept in first.
        if (cancelled && cancelled())
            return {};
        OtaUpgradeConfig config = buildManualRunnerConfig(normalizeVidPidKey(it->deviceId));
        config.receiverPlace = it->place.toStdString();
        for (const PendingReceiverUpdate &other : records)
            if (!other.place.isEmpty() && other.place != it->place)
                config.otherRecordedPlaces.push_back(other.place.toStdString());
        std::string place;
        switch (OtaUpgradeManager::findWaitingReceiver(config, &place, cancelled)) {
        case OtaUpgradeManager::WaitingReceiver::AtPlace:
            return {Found::Waiting, *it, QString::fromStdString(place)};
        case OtaUpgradeManager::WaitingReceiver::Moved:
            if (first.kind == Found::None)
                first = {Found::Waiting, *it, QString::fromStdString(place)};
            break;
        case OtaUpgradeManager::WaitingReceiver::Several:
            if (first.kind == Found::None)
                first = {Found::Several, *it, QString()};
            break;
        case OtaUpgradeManager::WaitingReceiver::None:
            break;
        }
    }
    return first;
}

std::shared_ptr<PendingReceiverProbe> PendingReceiverProbe::start(QObject *context, Done done)
{
    auto probe = std::make_shared<PendingReceiverProbe>();
    // Made and read on the context's thread only.
    auto guard = std::make_shared<QPointer<QObject>>(context);
    QThreadPool::globalInstance()->start([probe, guard, done = std::move(done)] {
        const Found found = find([probe] { return bool(probe->m_cancelled); });
        QCoreApplication *app = QCoreApplication::instance();
        // Tested here and again in the queued call, since a cancel can come between the two.
        if (!app || probe->m_cancelled) {
            probe->m_running = false;
            return;
        }
        QMetaObject::invokeMethod(
            app,
            [probe, guard, done, found] {
                // Set before done runs, so isRunning is false inside it.
                probe->m_running = false;
                if (*guard && !probe->m_cancelled)
                    done(found);
            },
            Qt::QueuedConnection);
    });
    return probe;
}

} // namespace OtaModule
