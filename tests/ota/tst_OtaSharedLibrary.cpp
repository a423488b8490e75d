// The shipped binding links the shared libcorant itself (no run-time
// loading): on this machine's real HID layer it lists what hidraw offers and
// opens nothing that is not there.
#include "ota/engine/OtaExecutor.h"

#include <QtTest>

#include <dlfcn.h>

using namespace OtaModule;

class TstOtaSharedLibrary : public QObject
{
    Q_OBJECT

private slots:
    void bindsTheSharedLibrary()
    {
        Dl_info info{};
        QVERIFY(dladdr(reinterpret_cast<void *>(&OtaExecutor::listHidDevices), &info) != 0);
        void *symbol = dlsym(RTLD_DEFAULT, "CreateExecutorHandle");
        QVERIFY(symbol);
        QVERIFY(dladdr(symbol, &info) != 0);
        QVERIFY2(QByteArray(info.dli_fname).contains("libcorant"), info.dli_fname);

        for (const UsbDeviceInfo &d : OtaExecutor::listHidDevices())
            QVERIFY(!d.devicePath.empty());
        OtaExecutor e;
        QVERIFY(!e.open("/dev/kavro-no-such-node#vid_0124&pid_ef01&mi_03"));
        QCOMPARE(e.runAllTasks().errorMessage, std::string("executor handle is null"));
    }
};

QTEST_GUILESS_MAIN(TstOtaSharedLibrary)
#include "tst_OtaSharedLibrary.moc"
