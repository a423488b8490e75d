#include "CloudTestSupport.h"
#include "platform/SettingsStore.h"

namespace CloudTest {

bool Session::start(int presets)
{
    if (!service.start())
        return false;
    Platform::SettingsStore &s = Platform::SettingsStore::global();
    s.setValue("api/baseUrl", service.baseUrl().toString());
    s.setValue("api/secretKey", service.signing().key);
    owners = seed.addOwners();
    ids = seed.addPresets("1", presets);
    uid = service.backend().addUser("me@example.com", "pw", "86", "我");
    login = std::make_unique<LoginController>(nullptr, &protection);
    login->attachLoginWindow(&window);
    QSignalSpy ui(login.get(), &LoginController::loginSucceededUpdateUI);
    emit window.loginRequested(LoginController::Email, "me@example.com", "pw");
    // wait() counts only a signal that arrives while it runs, so the login has to finish
    // asynchronously.
    return ui.wait(5000) && login->isLoggedIn();
}

} // namespace CloudTest
