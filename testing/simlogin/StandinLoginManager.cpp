/*
 * Puts a LoginEndpoint on a thread of its own and exports it on a given bus under the login
 * manager's name. The endpoint writes the shared State as calls come in, and the query methods
 * here read it under the same mutex. registerOn must succeed before clients can reach the
 * endpoint.
 */
#include "simlogin/StandinLoginManager.h"

#include "simlogin/LoginEndpoint.h"

#include <QMetaObject>

namespace SimLogin {

namespace {

const QString kConnectionName = QStringLiteral("kavro-standin-login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kService = QStringLiteral("org.freedesktop.login1");

} // namespace

StandinLoginManager::StandinLoginManager()
    : m_state(std::make_shared<State>())
    , m_bus(QString())
{
    // Created without a parent, as moveToThread refuses an object that has one.
    m_endpoint = new LoginEndpoint(m_state);
    m_endpoint->moveToThread(&m_thread);
    // The endpoint is deleted by its own thread as that thread finishes, so its notifiers are not
    // destroyed from another one.
    QObject::connect(&m_thread, &QThread::finished, m_endpoint, &QObject::deleteLater);
    m_thread.start();
}

StandinLoginManager::~StandinLoginManager()
{
    // Withdraw the name and the object while the endpoint still exists.
    if (m_bus.isConnected()) {
        m_bus.unregisterService(kService);
        m_bus.unregisterObject(kPath);
    }
    QDBusConnection::disconnectFromBus(kConnectionName);
    m_thread.quit();
    m_thread.wait();
}

bool StandinLoginManager::registerOn(const QString &address)
{
    m_bus = QDBusConnection::connectToBus(address, kConnectionName);
    // The object goes up before the name, so a client that sees the name finds the object behind
    // it.
    return m_bus.isConnected() && m_bus.registerObject(kPath, m_endpoint, QDBusConnection::ExportScriptableSlots)
        && m_bus.registerService(kService);
}

QList<StandinLoginManager::Lock> StandinLoginManager::locks() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->locks;
}

int StandinLoginManager::heldCount() const
{
    std::lock_guard lock(m_state->mutex);
    int n = 0;
    for (const Lock &l : m_state->locks)
        n += l.released ? 0 : 1;
    return n;
}

void StandinLoginManager::setAnswering(bool answering)
{
    std::lock_guard lock(m_state->mutex);
    m_state->answering = answering;
}

int StandinLoginManager::unansweredCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->unanswered;
}

} // namespace SimLogin
