// A settings file as the program wrote it before the store (Qt's INI form,
// every key the program keeps, with quoted, escaped and percent-encoded
// parts) loads with every key and value; a save keeps that form.
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using Platform::SettingsStore;

namespace {

const char kTodaysFile[] = R"ini([DeviceConnection]
LastThemeImage="/home/李 雷/Pictures/theme, dark;1=2 \"x\".png"

[Firmware]
PendingReceiverUpdate\deviceId=/dev/hidraw3#vid_1a2b&pid_3c4d&mi_00
PendingReceiverUpdate\place=/devices/pci0000:00/usb1/1-2
PendingReceiverUpdate\productId=1
PendingReceiverUpdate\url=https://dl.example.com/r.ufw
PendingReceiverUpdate\version=1.2.0

[Login]
guestMode=false
loggedIn=true
token="QUJDRA+/="
userInfo="eyJ1aWQiOiIxMDAwMSJ9+/x=="

[api]
baseUrl="https://api.example.com:8443/v1?x=1&y=2"
customSignKey=
defaultAreaCode=86
fixedSignValue=fixed
language=en
requestTimeoutMs=15000
secretKey="k#;=ey with spaces"
signAlgorithm=hmac_sha1
tokenRequiredEndpoints=user/info, eq/list

[close]
exitOnClose=false

[eq]
activeSelection\id=custom-2
activeSelection\source=3
cloudDownload\lastSelected\u%2010001-%E9\2=77

[legacy]
blob="@ByteArray(\0\x1\xff=\n)"

[startup]
autoRunEnabled=false
startMinimized=true

[ui]
locale=en_US
)ini";

// Each key with its value read the way the program reads it.
QMap<QString, QVariant> expected()
{
    // The type of each value decides how sameAsRead() converts what was read: defaultAreaCode is
    // compared as the text "86", requestTimeoutMs as the number 15000. The blob is given its
    // length, 5, because it starts with a zero byte that would otherwise end it.
    return {
        {QStringLiteral("DeviceConnection/LastThemeImage"),
         QStringLiteral("/home/李 雷/Pictures/theme, dark;1=2 \"x\".png")},
        {QStringLiteral("Firmware/PendingReceiverUpdate/deviceId"),
         QStringLiteral("/dev/hidraw3#vid_1a2b&pid_3c4d&mi_00")},
        {QStringLiteral("Firmware/PendingReceiverUpdate/place"), QStringLiteral("/devices/pci0000:00/usb1/1-2")},
        {QStringLiteral("Firmware/PendingReceiverUpdate/productId"), QStringLiteral("1")},
        {QStringLiteral("Firmware/PendingReceiverUpdate/url"), QStringLiteral("https://dl.example.com/r.ufw")},
        {QStringLiteral("Firmware/PendingReceiverUpdate/version"), QStringLiteral("1.2.0")},
        {QStringLiteral("Login/guestMode"), false},
        {QStringLiteral("Login/loggedIn"), true},
        {QStringLiteral("Login/token"), QStringLiteral("QUJDRA+/=")},
        {QStringLiteral("Login/userInfo"), QStringLiteral("eyJ1aWQiOiIxMDAwMSJ9+/x==")},
        {QStringLiteral("api/baseUrl"), QStringLiteral("https://api.example.com:8443/v1?x=1&y=2")},
        {QStringLiteral("api/customSignKey"), QString()},
        {QStringLiteral("api/defaultAreaCode"), QStringLiteral("86")},
        {QStringLiteral("api/fixedSignValue"), QStringLiteral("fixed")},
        {QStringLiteral("api/language"), QStringLiteral("en")},
        {QStringLiteral("api/requestTimeoutMs"), 15000},
        {QStringLiteral("api/secretKey"), QStringLiteral("k#;=ey with spaces")},
        {QStringLiteral("api/signAlgorithm"), QStringLiteral("hmac_sha1")},
        {QStringLiteral("api/tokenRequiredEndpoints"), QStringList{QStringLiteral("user/info"), QStringLiteral("eq/list")}},
        {QStringLiteral("close/exitOnClose"), false},
        {QStringLiteral("eq/activeSelection/id"), QStringLiteral("custom-2")},
        {QStringLiteral("eq/activeSelection/source"), 3},
        {QStringLiteral("eq/cloudDownload/lastSelected/u 10001-é/2"), QStringLiteral("77")},
        {QStringLiteral("legacy/blob"), QByteArray("\x00\x01\xff=\n", 5)},
        {QStringLiteral("startup/autoRunEnabled"), false},
        {QStringLiteral("startup/startMinimized"), true},
        {QStringLiteral("ui/locale"), QStringLiteral("en_US")},
    };
}

// As the program's callers convert what they read.
bool sameAsRead(const QVariant &read, const QVariant &want)
{
    // The wanted type picks the conversion, since values from an INI file mostly come back as
    // text.
    switch (want.typeId()) {
    // The text is compared as well, because toBool() also accepts other spellings: a stored "1"
    // would read as true but is not the text "true".
    case QMetaType::Bool: return read.toBool() == want.toBool() && read.toString() == want.toString();
    case QMetaType::Int: return read.toInt() == want.toInt();
    case QMetaType::QStringList: return read.toStringList() == want.toStringList();
    case QMetaType::QByteArray: return read.toByteArray() == want.toByteArray();
    default: return read.toString() == want.toString();
    }
}

// Returns the keys that differ, or an empty string if all agree. Reading goes through a function,
// so that the same check serves both SettingsStore and QSettings.
QString mismatches(const QMap<QString, QVariant> &want, const std::function<QVariant(const QString &)> &read,
                   const QStringList &keys)
{
    QStringList bad;
    for (auto it = want.constBegin(); it != want.constEnd(); ++it)
        if (!sameAsRead(read(it.key()), it.value()))
            bad << it.key();
    // Catches keys that should not be there, and a lost key whose wanted value is empty: without
    // api/customSignKey the read would give an empty text and pass the comparison above.
    if (keys.size() != want.size())
        bad << QStringLiteral("%1 keys instead of %2").arg(keys.size()).arg(want.size());
    return bad.join(QStringLiteral("; "));
}

} // namespace

class TestSettingsStoreFormat : public QObject
{
    Q_OBJECT
private slots:
    void todaysFileLoadsWithEveryKey();
};

void TestSettingsStoreFormat::todaysFileLoadsWithEveryKey()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("KAVRO.ini"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The size without the closing zero of the array. The \0 in the blob line is two
        // characters here, so write() does not stop at it.
        QVERIFY(f.write(kTodaysFile) == qint64(sizeof kTodaysFile - 1));
    }
    const QMap<QString, QVariant> want = expected();
    {
        // This store lives in its own block and is gone before the file is opened again, so the
        // later checks see what was saved and not what it held in memory.
        SettingsStore store(path);
        QVERIFY(store.loadError().isEmpty());
        QString bad = mismatches(want, [&](const QString &k) { return store.value(k); }, store.allKeys());
        QVERIFY2(bad.isEmpty(), qPrintable(bad));
        // Extra slashes at the ends and in the middle are dropped, making this api/customSignKey.
        // The key counts as present although its value is empty.
        QVERIFY(store.contains(QStringLiteral("/api//customSignKey/")));

        // A save writes every key back in the same form.
        store.setValue(QStringLiteral("ui/locale"), QStringLiteral("zh_CN"));
        QVERIFY(store.flush());
    }
    QMap<QString, QVariant> after = want;
    // Replaces the value of an existing key, so the expected count stays at 27.
    after.insert(QStringLiteral("ui/locale"), QStringLiteral("zh_CN"));
    SettingsStore reopened(path);
    QString bad = mismatches(after, [&](const QString &k) { return reopened.value(k); }, reopened.allKeys());
    QVERIFY2(bad.isEmpty(), qPrintable(bad));
    // Qt itself still reads the saved file (an older build of the program).
    QSettings qt(path, QSettings::IniFormat);
    bad = mismatches(after, [&](const QString &k) { return qt.value(k); }, qt.allKeys());
    QVERIFY2(bad.isEmpty(), qPrintable(bad));
    // After the save the owner alone may read and write the file, which holds the login token and
    // the secret key. QFile reports the owner's rights twice, as Owner and as User, so mode 0600
    // gives these four flags.
    QVERIFY(QFile(path).permissions() == (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser));
}

QTEST_GUILESS_MAIN(TestSettingsStoreFormat)
#include "tst_SettingsStoreFormat.moc"
