/*
 * Gets a free port by listening on port 0, then closes it, so connections are refused.
 */
#include "ApiTestSupport.h"

#include <QTcpServer>

namespace ApiTest {

QUrl refusedUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/index.php/").arg(port));
}

} // namespace ApiTest
