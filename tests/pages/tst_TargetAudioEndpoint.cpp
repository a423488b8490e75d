/*
 * Checks that a HID device path leads to the sound endpoint in the same physical device, and that
 * no endpoint comes back when that link can't be shown. resolve() drives
 * resolveTargetAudioEndpoint() with an in-memory resolver filled by hand, which isolates the
 * choice between candidates. The sysfs tests build a directory tree with symbolic links in a
 * temporary folder and run SysfsDeviceContainerResolver over it, taking sound endpoints from an
 * in-memory audio system. Each of them makes its own tree and resolver, so the factory set in
 * initTestCase() is the one thing shared.
 */
#include "pages/WindowsAudioController.h"
#include "platform/InMemoryAudioSystem.h"
#include "platform/InMemoryDeviceContainerResolver.h"
#include "platform/SysfsDeviceContainerResolver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Platform::AudioEndpointInfo;
using Platform::AudioFlow;
using Platform::InMemoryDeviceContainerResolver;
using Platform::SysfsDeviceContainerResolver;

namespace {

// The part before # names the node that FakeSysfs links under /class/hidraw, so this constant
// serves the in-memory and the sysfs tests alike.
const QString kHidPath = QStringLiteral("/dev/hidraw3#vid_0124&pid_ef01&mi_03");
// Upper case here, while resolve() expects lower-case text: QUuid reads either case and its
// toString() writes lower case.
const QUuid kHeadset(QStringLiteral("{1B4E28BA-2FA1-11D2-883F-B9A761BDE3FB}"));
const QUuid kOther(QStringLiteral("{9c1d6a3f-0d52-4f0e-8d2b-6f3a1e7c5b40}"));

// A fake sysfs tree: the headset's receiver (0124:ef01) with a HID interface
// and a sound card, and a second USB sound device (0d8c:0014).
class FakeSysfs
{
public:
    FakeSysfs()
    {
        const QString usb = QStringLiteral("/devices/pci0000:00/0000:00:14.0/usb1");
        headset = usb + QStringLiteral("/1-2");
        other = usb + QStringLiteral("/1-3");
        device(headset, "0124", "ef01");
        device(other, "0d8c", "0014");
        // Going up from this node, the first directory holding idVendor and idProduct is headset.
        // The same is true of headsetCard, which is what puts both in one container.
        const QString hidraw = headset + QStringLiteral("/1-2:1.3/0003:0124:EF01.0001/hidraw/hidraw3");
        mkdir(hidraw);
        link(QStringLiteral("/class/hidraw/hidraw3"), hidraw);
        headsetCard = headset + QStringLiteral("/1-2:1.0/sound/card1");
        otherCard = other + QStringLiteral("/1-3:1.0/sound/card2");
        mkdir(headsetCard);
        mkdir(otherCard);
        link(QStringLiteral("/bus/usb/devices/1-2"), headset);
        link(QStringLiteral("/bus/usb/devices/1-3"), other);
        // An ordinary directory with no idVendor in it or in a parent: sysfsRejects() asks for a
        // place that exists yet belongs to no USB device.
        mkdir(QStringLiteral("/devices/virtual/misc/escape"));
        // A node whose link leads out of the tree.
        link(QStringLiteral("/class/hidraw/hidraw9"), QStringLiteral("/../outside"));
        // The .. steps from sys to its sibling, so the directory lies outside root() but is still
        // removed with the temporary directory.
        mkdir(QStringLiteral("/../outside"));
    }
    QString root() const { return m_dir.path() + QStringLiteral("/sys"); }
    // A second USB device under the same ids as the headset's receiver.
    void addSecondReceiver()
    {
        const QString second = QStringLiteral("/devices/pci0000:00/0000:00:14.0/usb1/1-5");
        device(second, "0124", "ef01");
        link(QStringLiteral("/bus/usb/devices/1-5"), second);
    }

    // These start with a slash and are relative to root(). The helpers below prepend root(); tests
    // pass the card paths unchanged as an endpoint's sysfsPath.
    QString headset, other, headsetCard, otherCard;

private:
    // On failure QVERIFY leaves just this helper: the test is marked failed, but the constructor
    // carries on with its next step.
    void mkdir(const QString &path) { QVERIFY(QDir().mkpath(root() + path)); }
    void device(const QString &path, const char *vid, const char *pid)
    {
        mkdir(path);
        write(path + QStringLiteral("/idVendor"), vid);
        write(path + QStringLiteral("/idProduct"), pid);
    }
    void write(const QString &path, const char *text)
    {
        QFile f(root() + path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
        // Sysfs attributes end in a newline, so the resolver has to recognise an id with the line
        // end still in the file.
        f.write("\n");
    }
    // QFile::link() takes the target first and the link's name second, the reverse of these
    // parameters. The target need not exist yet: hidraw9 is linked before its directory is made.
    void link(const QString &at, const QString &target)
    {
        QDir().mkpath(QFileInfo(root() + at).path());
        QVERIFY(QFile::link(root() + target, root() + at));
    }
    QTemporaryDir m_dir;
};

// With the defaults an endpoint can be placed by its sysfs path alone; an empty path with real ids
// gives the opposite case.
AudioEndpointInfo endpoint(AudioFlow flow, const QString &id, const QString &sysfs, int vid = -1, int pid = -1,
                           bool active = true)
{
    AudioEndpointInfo e;
    e.id = id;
    e.description = id + QStringLiteral(" description");
    e.flow = flow;
    e.sysfsPath = sysfs;
    e.vendorId = vid;
    e.productId = pid;
    e.active = active;
    return e;
}

} // namespace

class TestTargetAudioEndpoint : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void resolve_data();
    void resolve();
    void sysfsWalk();
    void idFallbackRefusesToGuess();
    void sysfsRejects_data();
    void sysfsRejects();
    void candidatesFromDeviceList();
};

// Needed for the empty-path check in resolve(), the one call here that passes no resolver of its
// own.
void TestTargetAudioEndpoint::initTestCase()
{
    // The machine's resolver must not be reached from here.
    Platform::setDeviceContainerResolverFactory([] {
        auto r = std::make_shared<InMemoryDeviceContainerResolver>();
        r->setAudioEnumeratorAvailable(false);
        return r;
    });
}

void TestTargetAudioEndpoint::resolve_data()
{
    QTest::addColumn<QString>("hidPath");
    QTest::addColumn<bool>("audioAvailable");
    QTest::addColumn<bool>("outputActive");
    QTest::addColumn<QStringList>("candidates");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("containerKnown");

    // default-speakers sits in the other container and comes first, so code that simply took the
    // first candidate would fail the rows that expect a match.
    const QStringList all{"default-speakers", "hs-out", "hs-mic"};
    QTest::newRow("empty path") << QString() << true << true << all << false << "" << "no-current-hid-device" << false;
    // Same ids as the headset but another node. The ids in the path are not enough to give it a
    // container.
    QTest::newRow("unknown HID device") << "/dev/hidraw7#vid_0124&pid_ef01&mi_03" << true << true << all << false
                                        << "" << "hid-container-unresolved" << false;
    QTest::newRow("disabled output, active input") << kHidPath << true << false << all << true << "hs-mic"
                                                   << "same-device-container" << true;
    QTest::newRow("output wins over input") << kHidPath << true << true << all << true << "hs-out"
                                            << "same-device-container" << true;
    // Two ways to miss: default-speakers has a container, but the wrong one, and unknown-id was
    // not registered with the resolver at all.
    QTest::newRow("other container never returned")
        << kHidPath << true << true << QStringList{"default-speakers", "unknown-id"} << false << ""
        << "no-audio-endpoint-in-hid-container" << true;
    QTest::newRow("empty list") << kHidPath << true << true << QStringList() << false << ""
                                << "no-audio-endpoint-in-hid-container" << true;
    // The container id is still expected here, so the HID side has to be resolved before the lack
    // of a sound system is reported.
    QTest::newRow("no sound system") << kHidPath << false << true << all << false << ""
                                     << "audio-enumerator-unavailable" << true;
}

void TestTargetAudioEndpoint::resolve()
{
    QFETCH(QString, hidPath);
    QFETCH(bool, audioAvailable);
    QFETCH(bool, outputActive);
    QFETCH(QStringList, candidates);
    QFETCH(bool, found);
    QFETCH(QString, endpoint);
    QFETCH(QString, reason);
    QFETCH(bool, containerKnown);

    InMemoryDeviceContainerResolver resolver;
    resolver.setHidContainer(kHidPath, kHeadset);
    resolver.setEndpoint("default-speakers", kOther);
    // Candidates below are all listed as active, so in the disabled-output row it is the
    // resolver's state that rules out hs-out.
    resolver.setEndpoint("hs-out", kHeadset, outputActive);
    resolver.setEndpoint("hs-mic", kHeadset);
    resolver.setAudioEnumeratorAvailable(audioAvailable);

    AudioEndpointCandidates list;
    for (const QString &id : candidates)
        list.append({id, id + " description", true});
    const TargetAudioEndpointMatch m = resolveTargetAudioEndpoint(hidPath, list, resolver);
    QCOMPARE(m.found, found);
    QCOMPARE(m.endpointId, endpoint);
    QCOMPARE(m.description, found ? endpoint + " description" : QString());
    QCOMPARE(m.reason, reason);
    QCOMPARE(m.containerId, containerKnown ? QStringLiteral("{1b4e28ba-2fa1-11d2-883f-b9a761bde3fb}") : QString());

    // The machine's resolver is used only when there is a path to resolve.
    if (hidPath.isEmpty())
        QCOMPARE(resolveTargetAudioEndpoint(hidPath, list).reason, reason);
}

void TestTargetAudioEndpoint::sysfsWalk()
{
    FakeSysfs sys;
    auto audio = std::make_shared<Platform::InMemoryAudioSystem>();
    // This card has no directory in the tree and no USB ids, so nothing can place it.
    audio->addEndpoint(endpoint(AudioFlow::Render, "pci-speakers", "/devices/pci0000:00/0000:00:1f.3/sound/card0"));
    // The ids contradict the tree: the card lies under 1-3, whose files say 0d8c:0014, yet the
    // endpoint claims the headset's 0124:ef01. Matching by ids first would wrongly put it in the
    // headset's container.
    audio->addEndpoint(endpoint(AudioFlow::Render, "usb-other", sys.otherCard, 0x0124, 0xef01));
    audio->addEndpoint(endpoint(AudioFlow::Render, "hs-out", sys.headsetCard));
    // Known to the sound server only by its USB ids.
    audio->addEndpoint(endpoint(AudioFlow::Capture, "hs-mic", QString(), 0x0124, 0xef01));
    SysfsDeviceContainerResolver resolver(sys.root(), audio);

    const QString instance = resolver.hidInterfaceInstanceId(kHidPath);
    // The instance id is the link's target with root() taken off, not the /class/hidraw path that
    // led to it.
    QVERIFY(instance.startsWith(sys.headset + "/1-2:1.3/"));
    QUuid hid, out, mic, other;
    QVERIFY(resolver.deviceInstanceContainerId(instance, &hid));
    QCOMPARE(hid, SysfsDeviceContainerResolver::containerIdForUsbDevice(sys.headset));
    QVERIFY(resolver.audioEndpointContainerId("hs-out", &out));
    QVERIFY(resolver.audioEndpointContainerId("hs-mic", &mic));
    QVERIFY(resolver.audioEndpointContainerId("usb-other", &other));
    QCOMPARE(out, hid);
    QCOMPARE(mic, hid);
    // A sysfs path wins over ids that happen to match.
    QVERIFY(other != hid);
    QUuid none;
    QVERIFY(!resolver.audioEndpointContainerId("pci-speakers", &none));
    QVERIFY(!resolver.audioEndpointContainerId("missing", &none));

    // Both endpoints of other devices come before hs-out, so list order alone can't give the right
    // answer.
    AudioEndpointCandidates list{{"pci-speakers", "Speakers", true},
                                 {"usb-other", "Other", true},
                                 {"hs-out", "Headset", true},
                                 {"hs-mic", "Headset microphone", true}};
    TargetAudioEndpointMatch m = resolveTargetAudioEndpoint(kHidPath, list, resolver);
    QVERIFY(m.found);
    QCOMPARE(m.endpointId, QStringLiteral("hs-out"));
    QCOMPARE(m.description, QStringLiteral("Headset"));
    QCOMPARE(m.containerId, hid.toString().toLower());

    // Unplugged output: the microphone, found by its ids, is the match.
    audio->addEndpoint(endpoint(AudioFlow::Render, "hs-out", sys.headsetCard, -1, -1, false));
    m = resolveTargetAudioEndpoint(kHidPath, list, resolver);
    QCOMPARE(m.endpointId, QStringLiteral("hs-mic"));

    audio->setAvailable(false);
    QCOMPARE(resolveTargetAudioEndpoint(kHidPath, list, resolver).reason,
             QStringLiteral("audio-enumerator-unavailable"));
}

// With 0124:ef01 present at both 1-2 and 1-5, ids no longer single out a device, so hs-mic gets no
// container. The HID node is still resolved through its link, which is why the reason concerns the
// audio endpoint and not the HID container.
void TestTargetAudioEndpoint::idFallbackRefusesToGuess()
{
    FakeSysfs sys;
    sys.addSecondReceiver();
    auto audio = std::make_shared<Platform::InMemoryAudioSystem>();
    audio->addEndpoint(endpoint(AudioFlow::Capture, "hs-mic", QString(), 0x0124, 0xef01));
    audio->addEndpoint(endpoint(AudioFlow::Render, "hs-out", sys.headsetCard));
    SysfsDeviceContainerResolver resolver(sys.root(), audio);
    QUuid mic, out;
    QVERIFY(!resolver.audioEndpointContainerId("hs-mic", &mic));
    // A sysfs path still tells.
    QVERIFY(resolver.audioEndpointContainerId("hs-out", &out));
    const TargetAudioEndpointMatch m = resolveTargetAudioEndpoint(
        kHidPath, AudioEndpointCandidates{{"hs-mic", "Headset microphone", true}}, resolver);
    QVERIFY(!m.found);
    QCOMPARE(m.reason, QStringLiteral("no-audio-endpoint-in-hid-container"));
}

void TestTargetAudioEndpoint::sysfsRejects_data()
{
    QTest::addColumn<QString>("hidPath");
    QTest::newRow("node not in sysfs") << "/dev/hidraw5#vid_0124&pid_ef01&mi_03";
    QTest::newRow("not a device node") << "sim://headset#vid_0124&pid_ef01";
    // The last part matches a link that does exist, so a resolver looking only at the file name
    // would find the headset here.
    QTest::newRow("climbing out of /dev") << "/dev/../class/hidraw/hidraw3";
    QTest::newRow("link out of the tree") << "/dev/hidraw9#vid_0124&pid_ef01&mi_00";
}

void TestTargetAudioEndpoint::sysfsRejects()
{
    QFETCH(QString, hidPath);
    FakeSysfs sys;
    SysfsDeviceContainerResolver resolver(sys.root(), std::make_shared<Platform::InMemoryAudioSystem>());
    // The candidate list is empty too, yet the reason must be the HID failure, since that step
    // comes first.
    const TargetAudioEndpointMatch m = resolveTargetAudioEndpoint(hidPath, {}, resolver);
    QCOMPARE(m.reason, QStringLiteral("hid-container-unresolved"));
    QUuid c;
    QVERIFY(!resolver.deviceInstanceContainerId("/../outside", &c));
    QVERIFY(!resolver.deviceInstanceContainerId("/devices/virtual/misc/escape", &c));
}

namespace {
// Shaped like QAudioDevice.
struct FakeAudioDevice
{
    QByteArray rawId;
    QString text;
    QByteArray id() const { return rawId; }
    QString description() const { return text; }
    bool isNull() const { return rawId.isEmpty(); }
};
} // namespace

void TestTargetAudioEndpoint::candidatesFromDeviceList()
{
    // The two bytes c3 a9 are one character in UTF-8. Reading the id as Latin-1 would give two and
    // break the comparison below.
    const QList<FakeAudioDevice> devices{{"alsa_output.usb-\xc3\xa9", "Headset"}, {"", "null device"}};
    const AudioEndpointCandidates c = audioEndpointCandidatesFrom(devices);
    // A null device keeps its place in the list and is marked inactive instead of being dropped.
    QCOMPARE(c.size(), 2);
    QCOMPARE(c.at(0).id, QString::fromUtf8("alsa_output.usb-\xc3\xa9"));
    QCOMPARE(c.at(0).description, QStringLiteral("Headset"));
    QVERIFY(c.at(0).active);
    QVERIFY(!c.at(1).active);
}

// Runs on QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestTargetAudioEndpoint)
#include "tst_TargetAudioEndpoint.moc"
