#pragma once

// A signed-in session against the stand-in service for the cloud tests: a
// private settings store, the real login controller logged in through a
// stand-in login window, and the seeded cloud data set.

#include "../api/ApiTestSupport.h"
#include "../api/FakeLoginWindow.h"

#include "api/EqApi.h"
#include "api/LoginController.h"
#include "platform/InMemoryDataProtection.h"
#include "standin/CloudSeed.h"

#include <memory>

namespace CloudTest {

class Session
{
public:
    Session()
        : seed(service)
    {
    }

    // Starts the service, seeds `presets` presets for pid "1" and logs in.
    bool start(int presets = 40);

    EarphoneApi::EqApi *eqApi() const { return login->eqApi(); }
    int listRequests() const { return service.requestCount("home/cloud/cloudList"); }

    ApiTest::IsolatedStore store;
    Standin::StandinService service;
    Standin::CloudSeed seed;
    Platform::InMemoryDataProtection protection;
    FakeLoginWindow window;
    std::unique_ptr<LoginController> login;
    QStringList owners;
    QList<int> ids;
    QString uid;
};

} // namespace CloudTest
