// The official list end to end: the real client against the stand-in
// service, the disk cache in a temporary folder, the weak-network retry and
// the picture cache.

#include "../api/ApiTestSupport.h"

#include "api/EqApi.h"
#include "eq/official/EQSoundListCache.h"
#include "eq/official/EQSoundListController.h"
#include "platform/FileWriteQueue.h"
#include "eq/official/EQSoundListOrder.h"
#include "net/BoundedNetworkAccessManager.h"

#include "FileSizeLimit.h"
#include "GuiStallDetector.h"
#include "HostileFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using EarphoneApi::EQEffect;
using EarphoneApi::EqApi;
using Standin::Fault;

// The macro must stay at global scope. It lets a Fault be stored in a QVariant, which
// addColumn<Fault> and QFETCH(Fault, fault) need in deadPicturesAreNotAskedForAgain.
Q_DECLARE_METATYPE(Standin::Fault)

namespace {

// Builds one record in the form the service sends. The gain text decides where the preset is
// shown: 1 to 10 goes to music, 11 to 99 to game, and the sort value orders presets that share a
// gain.
QJsonObject preset(const QString &id, const QString &gain, int sort, const QString &image = QString())
{
    // An id that reads as a non-zero integer is sent as a JSON number, so "12" becomes 12. Other
    // ids, "0" among them, stay strings.
    QJsonObject o{{"id", id.toInt() ? QJsonValue(id.toInt()) : QJsonValue(id)},
                  {"name", "预设" + id},
                  {"enname", "Preset " + id},
                  {"gain", gain},
                  {"sort", sort},
                  {"sound", QJsonArray{1, -2, 3.5, 0, 0, 0, 0, 0, 0, 0}},
                  {"freq", QJsonArray{31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000}},
                  {"q", QJsonArray{0.7, 0.7, 0.7, 0.7, 0.7, 0.7, 0.7, 0.7, 0.7, 0.7}},
                  {"type", QJsonArray{"Peaking", "Peaking", "Peaking", "Peaking", "Peaking", "Peaking", "Peaking",
                                      "Peaking", "Peaking", "Peaking"}},
                  {"main_gain", 0}};
    // Without a picture the key is left out altogether instead of being sent as an empty string.
    if (!image.isEmpty())
        o.insert("image", image);
    return o;
}

// Fills just the fields the ordering rules look at. The other fields keep their defaults, so these
// effects suit order tests and direct signal emissions, not comparisons with a full record.
EQEffect effect(const QString &id, const QString &gain, int sort, const QString &name = QString())
{
    EQEffect e;
    e.id = id;
    e.gain = gain;
    e.sort = sort;
    e.name = name;
    return e;
}

QStringList ids(const QList<EQEffect> &list)
{
    QStringList out;
    for (const EQEffect &e : list)
        out << e.id;
    return out;
}

// For officialSoundsLoaded, argument 0 is the music list and argument 1 the game list. The
// emission must already have been recorded, because at() does not accept an index past the end.
QList<EQEffect> listArg(const QSignalSpy &spy, int emission, int which)
{
    return spy.at(emission).at(which).value<QList<EQEffect>>();
}

// The cache's writes are done and told.
void settle()
{
    // QVERIFY returns from this helper and not from its caller. A queue that stays busy for 10
    // seconds marks the test as failed, but the test function runs on.
    QVERIFY(Platform::FileWriteQueue::shared().waitForIdle(10000));
    QCoreApplication::processEvents();
}

// Settles first, because writes go through a queue: without that, a file about to appear or be
// removed would make the answer depend on timing.
bool onDisk(const QString &path)
{
    settle();
    return QFile::exists(path);
}

// A file that is missing or cannot be opened gives an empty array, just like an empty file.
// Callers therefore compare with known bytes or check for emptiness first.
QByteArray readAll(const QString &path)
{
    settle();
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The PNG signature followed by plain text, which is enough because the tests compare bytes and
// decode nothing. The explicit length counts 8 signature bytes, 18 of text and the closing null,
// so it has to change with the text.
const QByteArray kPicture("\x89PNG\r\n\x1a\n-stand-in picture-", 27);

} // namespace

// One service runs for the whole class, so its faults, request log and official list are shared
// state that init() resets before each test. Every test also gets a new cache folder. Most tests
// build a client, attach a controller to it, request a list and then watch the controller's
// signals, the service's request counts and the files on disk. A few skip the network: they call
// the ordering and cache classes directly, or emit the client's signals by hand.
class TestSoundList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Registered before any test runs, so that signal spies can keep the lists as QVariant
        // values, which listArg() later unpacks.
        qRegisterMetaType<QList<EQEffect>>();
        QVERIFY(m_service.start());
        TransferDeadlines deadlines;
        // Short enough for the trickling picture to reach its deadline well within the 10 seconds
        // that deadPicturesAreNotAskedForAgain waits. The default is set here, before any test
        // creates a controller.
        deadlines.pictureMs = 1500;
        BoundedNetworkAccessManager::setDefaultDeadlines(deadlines);
    }
    void init()
    {
        m_service.clearFaults();
        m_service.clearRequests();
        // This empties the zh list of product 7 alone. A list set for "en" survives into later
        // tests, so a test that fetches in English sets its own.
        m_service.backend().setOfficialList("7", "zh", QJsonArray());
        // Writes queued by the previous test must finish before reset() removes the folder they
        // are going to.
        settle();
        QVERIFY(m_cacheDir.reset());
    }

    void displaySplitAndOrder_data();
    void displaySplitAndOrder();
    void cacheOrderIsTotalWhateverTheGains();
    void weakNetworkFailures_data();
    void weakNetworkFailures();
    void fileNamesTakeOnlySafeCharacters_data();
    void fileNamesTakeOnlySafeCharacters();

    void firstRunCachesCanonicallyAndFetchesEachPictureOnce();
    void secondRunShowsTheCacheAtOnceAndRewritesOnlyOnChange();
    void legacyCacheIsReplacedByTheLanguageFile();
    void anAnswerIsKeptUnderTheLanguageItWasAskedIn();
    void emptyAnswerIsAValidCache();
    void weakFailureIsRetriedOnceAfterTheDelay();
    void failuresThatAreNotRetried_data();
    void failuresThatAreNotRetried();
    void answersAndFailuresForAnotherProductStayOut();
    void clientChangeDropsTheOldClientAndItsRetry();
    void deadPicturesAreNotAskedForAgain_data();
    void deadPicturesAreNotAskedForAgain();
    void pictureBeforeTheAnswerKeepsTheCachedCards();
    void cacheWriteCutShortKeepsTheOlderFile();
    void hostileCacheFilesAreRefused_data();
    void hostileCacheFilesAreRefused();

private:
    // The legacy list of product 7 holding preset "5".
    QByteArray writeLegacyList()
    {
        // toJson() without an argument indents its output, so these bytes differ from the compact
        // form the controller writes. An empty return value tells the caller that the file could
        // not be written.
        const QByteArray bytes = QJsonDocument(QJsonArray{preset("5", "5", 0)}).toJson();
        QFile f(EQSoundListCache(m_cacheDir.path()).legacyListPath("7"));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? bytes : QByteArray();
    }

    // A tiny ring for cache folders, so one test's files never reach the next.
    struct CacheDir
    {
        std::unique_ptr<QTemporaryDir> dir;
        bool reset()
        {
            // The new folder is created before the assignment destroys the old one, so two tests
            // in a row cannot get the same path.
            dir = std::make_unique<QTemporaryDir>();
            return dir->isValid();
        }
        // reset() creates just the parent folder. A test that puts a file here under a path it
        // spells out itself calls mkpath first.
        QString path() const { return dir->path() + "/cache"; }
    } m_cacheDir;

    // Presets 12 and 13 share one picture and 14 has another. Music should show 2, 1, 3: presets 2
    // and 1 both have gain 1 and the higher sort value, 9 against 5, comes first, then preset 3
    // with gain 2. Game should show 12, 13, 14 by gain.
    void serveSixPresets()
    {
        const QUrl pic = m_service.serveBytes("/pictures/shared.png", kPicture, "image/png");
        QUrl pic2 = m_service.serveBytes("/pictures/other.jpg", kPicture + "2", "image/jpeg");
        // The query belongs to the address the controller sees and to the key of the cached file,
        // while the service counts requests by path without it.
        pic2.setQuery("v=2");
        QJsonArray list{preset("3", "2", 0),  preset("12", "12", 1, pic.toString()), preset("1", "1", 5),
                        preset("2", "1", 9),  preset("13", "13", 0, pic.toString()),
                        preset("14", "14", 0, pic2.toString())};
        m_service.backend().setOfficialList("7", "zh", list);
    }
    void connectClient(EqApi &api) { ApiTest::pointAt(&api, m_service); }
    // The parent owns the controller. The cache root is set before the client is attached, so
    // nothing is read from or written to another folder. With false as the second argument,
    // attaching sends no list request of its own, which the tests that count requests rely on.
    EQSoundListController *controllerFor(EqApi *api, QObject *parent)
    {
        auto *c = new EQSoundListController(parent);
        c->setCacheRoot(m_cacheDir.path());
        c->setEqApi(api, false);
        return c;
    }

    Standin::StandinService m_service;
};

void TestSoundList::displaySplitAndOrder_data()
{
    QTest::addColumn<QList<EQEffect>>("input");
    QTest::addColumn<QStringList>("music");
    QTest::addColumn<QStringList>("game");
    // The lower gain comes first, and within one gain the higher sort value. Here c (1, sort 9)
    // precedes b (1, sort 5), and a (2) follows although its sort value is the lowest.
    QTest::newRow("index then sort down")
        << QList<EQEffect>{effect("a", "2", 0), effect("b", "1", 5), effect("c", "1", 9)} << QStringList{"c", "b", "a"}
        << QStringList{};
    // The values 0 and 100 sit just outside the accepted range of 1 to 99. Spaces around a number
    // are ignored, so " 7 " counts as 7, while text without a number drops the preset from both
    // groups.
    QTest::newRow("out of range and unreadable dropped")
        << QList<EQEffect>{effect("zero", "0", 0), effect("hundred", "100", 0), effect("neg", "-1", 0),
                           effect("abc", "abc", 0), effect("empty", "", 0), effect("seven", " 7 ", 0)}
        << QStringList{"seven"} << QStringList{};
    // Both sides of the border between the groups. In game, g11 precedes g99 because of its gain;
    // sort values matter just between equal gains.
    QTest::newRow("ten is music, eleven and ninety-nine game")
        << QList<EQEffect>{effect("g99", "99", 0), effect("m10", "10", 0), effect("g11", "11", 3)}
        << QStringList{"m10"} << QStringList{"g11", "g99"};
}

void TestSoundList::displaySplitAndOrder()
{
    QFETCH(QList<EQEffect>, input);
    QFETCH(QStringList, music);
    QFETCH(QStringList, game);
    const EQSoundListOrder::Split split = EQSoundListOrder::splitForDisplay(input);
    QCOMPARE(ids(split.music), music);
    QCOMPARE(ids(split.game), game);
}

void TestSoundList::cacheOrderIsTotalWhateverTheGains()
{
    // Integer and non-integer indexes mixed: every order of the input must
    // give the same text, or the cache would be rewritten for nothing (and
    // an inconsistent comparison is undefined behaviour in a sort).
    QList<EQEffect> list{effect("a", "3", 0),   effect("b", "abc", 7), effect("c", "1", 2),  effect("d", "x", 7),
                         effect("e", " 2 ", 1), effect("f", "1", 2),   effect("g", "", 0),   effect("h", "1", 9),
                         effect("i", "2.5", 4), effect("j", "40", 0),  effect("k", "abc", 7, "z")};
    const QByteArray reference = EQSoundListOrder::canonicalText(list);
    // The fixed seed gives the same 200 shuffles on every run, so a failure can be repeated.
    QRandomGenerator rng(17);
    for (int round = 0; round < 200; ++round) {
        std::shuffle(list.begin(), list.end(), rng);
        QCOMPARE(EQSoundListOrder::canonicalText(list), reference);
    }
    QList<EQEffect> sorted = list;
    EQSoundListOrder::sortForCache(sorted);
    // Integer gains come first, ascending, with the higher sort value first within a gain: h (1,
    // sort 9), c and f (1, sort 2, settled by id), e (2), a (3), j (40). The gains that are not
    // integers follow by falling sort value and then id: b, d, k at 7, i at 4, g at 0. The gain
    // text plays no part there, or k ("abc") would come before d ("x").
    QCOMPARE(ids(sorted), (QStringList{"h", "c", "f", "e", "a", "j", "b", "d", "k", "i", "g"}));
    // Parsing the text and printing it compactly gives the same bytes back, so text read from disk
    // and text made from a fresh answer can be compared directly.
    QCOMPARE(QJsonDocument::fromJson(reference).toJson(QJsonDocument::Compact), reference);
}

void TestSoundList::weakNetworkFailures_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("weak");
    QTest::newRow("transport") << -1 << "Connection refused" << true;
    QTest::newRow("any negative") << -3 << "whatever" << true;
    // The client's own time-out also carries a negative code, so the message has to override the
    // code. It is matched in any letter case and anywhere in the text.
    QTest::newRow("own time-out") << -1 << "  operation CANCELED by watchdog" << false;
    // A positive code is the service's own answer, so the connection worked and the words of the
    // message are ignored.
    QTest::newRow("service error") << 1003 << "timed out" << false;
    // Code 0 says nothing by itself, so here the message decides: time-outs and unreachable
    // networks are weak, other texts are not.
    QTest::newRow("code 0 timed out") << 0 << "Socket operation timed out" << true;
    QTest::newRow("code 0 unreachable") << 0 << "network is unreachable" << true;
    QTest::newRow("code 0 other") << 0 << "bad gateway" << false;
}

void TestSoundList::weakNetworkFailures()
{
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(bool, weak);
    QCOMPARE(EQSoundListOrder::isWeakNetworkFailure(code, message), weak);
}

void TestSoundList::fileNamesTakeOnlySafeCharacters_data()
{
    QTest::addColumn<QString>("pid");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("listName");
    QTest::addColumn<QString>("extension");
    // Spaces around the product id are dropped, and the extension keeps its letter case.
    QTest::newRow("plain") << " 7 " << "zh" << "http://h/p/a.PNG" << "eq_soundlist_pid_7_lang_zh.json" << "PNG";
    // The language is trimmed and put in lower case. The extension comes from the path, so the
    // ".exe" in the query does not count.
    QTest::newRow("query ignored") << "7" << " EN " << "https://h/p/a.PNG?x=1.exe" << "eq_soundlist_pid_7_lang_en.json"
                                   << "PNG";
    // An empty product id falls back to 1 and an empty language to zh. A picture whose name has no
    // dot gets the extension "img".
    QTest::newRow("no dot") << "" << "" << "http://h/p/abc" << "eq_soundlist_pid_1_lang_zh.json" << "img";
    QTest::newRow("long extension") << "7" << "zh-CN" << "http://h/p/a.longext"
                                    << "eq_soundlist_pid_7_lang_zh-cn.json" << "img";
    // Slashes and dots are removed from the id and the language, so "../../x/7" becomes "x7". The
    // encoded slashes in the address do not reach the extension either.
    QTest::newRow("path in pid") << "../../x/7" << "../zh" << "http://h/p/a.%2F..%2Fb" << "eq_soundlist_pid_x7_lang_zh.json"
                                 << "img";
    QTest::newRow("odd extension characters") << "a b*c" << "zh" << "http://h/p/a.p%20g" << "eq_soundlist_pid_abc_lang_zh.json"
                                              << "img";
    // Nothing is left of a language written wholly in other characters, so it falls back to zh
    // just as an empty one does.
    QTest::newRow("unicode extension") << "7" << "中文" << "http://h/p/a.%E5%9B%BE" << "eq_soundlist_pid_7_lang_zh.json"
                                       << "img";
}

void TestSoundList::fileNamesTakeOnlySafeCharacters()
{
    QFETCH(QString, pid);
    QFETCH(QString, language);
    QFETCH(QString, address);
    QFETCH(QString, listName);
    QFETCH(QString, extension);
    const EQSoundListCache cache(m_cacheDir.path());
    const QString list = cache.listPath(pid, language);
    QCOMPARE(QFileInfo(list).fileName(), listName);
    // Comparing the whole folder, not just the file name, shows that no id or language can move
    // the file out of the cache root.
    QCOMPARE(QFileInfo(list).absolutePath(), QFileInfo(m_cacheDir.path()).absoluteFilePath());
    const QString picture = cache.picturePath(pid, address);
    QCOMPARE(QFileInfo(picture).absolutePath(), QFileInfo(m_cacheDir.path() + "/eq_soundlist_images").absoluteFilePath());
    const QString key = (pid.trimmed().isEmpty() ? QString("1") : pid.trimmed()) + "|" + address.trimmed();
    QCOMPARE(QFileInfo(picture).fileName(),
             QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex()) + "."
                 + extension);
}

void TestSoundList::firstRunCachesCanonicallyAndFetchesEachPictureOnce()
{
    serveSixPresets();
    EqApi api;
    connectClient(api);
    QObject owner;
    EQSoundListController *c = controllerFor(&api, &owner);
    QSignalSpy loaded(c, &EQSoundListController::officialSoundsLoaded);
    QSignalSpy failed(c, &EQSoundListController::fetchFailed);
    QSignalSpy saved(c, &EQSoundListController::officialPictureSaved);
    // The padded id checks that the controller trims it before use: the request, the file name and
    // the picture keys below all carry plain "7".
    c->requestSoundList(" 7 ");
    QCOMPARE(loaded.size(), 0); // nothing cached yet
    QVERIFY(loaded.wait());
    QCOMPARE(ids(listArg(loaded, 0, 0)), (QStringList{"2", "1", "3"}));
    QCOMPARE(ids(listArg(loaded, 0, 1)), (QStringList{"12", "13", "14"}));
    QCOMPARE(m_service.lastRequest("home/common/soundList").field("pid"), QString("7"));

    // The file: compact, cache order, one object per preset.
    const QString file = m_cacheDir.path() + "/eq_soundlist_pid_7_lang_zh.json";
    const QByteArray text = readAll(file);
    QVERIFY(!text.isEmpty());
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    QVERIFY(doc.isArray());
    QCOMPARE(doc.toJson(QJsonDocument::Compact), text);
    QStringList order;
    // The service sent the ids as numbers, and toString() gives an empty string for a JSON number.
    // This comparison therefore also shows that the file stores ids as strings.
    for (const QJsonValue &v : doc.array())
        order << v.toObject().value("id").toString();
    QCOMPARE(order, (QStringList{"2", "1", "3", "12", "13", "14"}));
    QCOMPARE(doc.array().at(3).toObject().value("gain").toString(), QString("12"));

    // Two cards share one picture: one request for it, one for the other.
    // Each picture is announced once; the lists are not sent again for it.
    QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 2, 5000);
    // Leaves time for a surplus list or a second download to show up before the counts are taken.
    QTest::qWait(100);
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(m_service.requestCount("/pictures/shared.png"), 1);
    QCOMPARE(m_service.requestCount("/pictures/other.jpg"), 1);
    const EQSoundListCache cache(m_cacheDir.path());
    const QString shared = cache.picturePath("7", m_service.rootUrl().toString() + "pictures/shared.png");
    const QString other = cache.picturePath("7", m_service.rootUrl().toString() + "pictures/other.jpg?v=2");
    QCOMPARE(readAll(shared), kPicture);
    QCOMPARE(readAll(other), kPicture + "2");
    QVERIFY(other.endsWith(".jpg"));
    // A picture is announced by its remote address and its new local path. The first list still
    // carries the remote addresses, so the two can be matched through this map.
    QHash<QString, QString> pathByAddress;
    for (const QList<QVariant> &args : saved)
        pathByAddress.insert(args.at(0).toString(), args.at(1).toString());
    QCOMPARE(pathByAddress.value(listArg(loaded, 0, 1).at(0).image), shared);
    QCOMPARE(pathByAddress.value(listArg(loaded, 0, 1).at(2).image), other);
    // The next list points at the files.
    c->requestSoundList("7");
    // Read without waiting: the cached list is emitted inside requestSoundList, so emission 1
    // exists as soon as the call returns.
    const QList<EQEffect> game = listArg(loaded, 1, 1);
    QCOMPARE(game.at(0).image, shared);
    QCOMPARE(game.at(1).image, shared);
    QCOMPARE(game.at(2).image, other);
    QCOMPARE(failed.size(), 0);
}

void TestSoundList::secondRunShowsTheCacheAtOnceAndRewritesOnlyOnChange()
{
    serveSixPresets();
    const QString file = m_cacheDir.path() + "/eq_soundlist_pid_7_lang_zh.json";
    {
        EqApi api;
        connectClient(api);
        QObject owner;
        EQSoundListController *c = controllerFor(&api, &owner);
        QSignalSpy saved(c, &EQSoundListController::officialPictureSaved);
        c->requestSoundList("7");
        // Both pictures must be on disk before this controller goes, because the next one is
        // expected to show local paths at once. Leaving the block destroys controller and client,
        // which stands for a restart of the program.
        QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 2, 5000);
    }
    const QByteArray first = readAll(file);

    // The service is unreachable: the cache fills the page synchronously
    // and the failure reports nothing.
    {
        EqApi api;
        connectClient(api);
        api.setBaseUrl(ApiTest::refusedUrl().toString());
        QObject owner;
        EQSoundListController *c = controllerFor(&api, &owner);
        QSignalSpy loaded(c, &EQSoundListController::officialSoundsLoaded);
        QSignalSpy failed(c, &EQSoundListController::fetchFailed);
        QSignalSpy apiFailed(&api, &EqApi::eqEffectsFailed);
        c->requestSoundList("7");
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(ids(listArg(loaded, 0, 1)), (QStringList{"12", "13", "14"}));
        QVERIFY(listArg(loaded, 0, 1).at(0).image.startsWith(m_cacheDir.path()));
        QVERIFY(apiFailed.wait());
        QCOMPARE(failed.size(), 0);
        // The cached list is sent twice: once inside the request and once more when the request
        // fails. Having a cache also means that no retry is armed.
        QCOMPARE(loaded.size(), 2);
        QVERIFY(!c->retryTimer()->isActive());
    }

    // Equal content, served in another order, over a file whose spacing
    // differs: the file is left alone.
    QJsonArray reversed;
    for (const QJsonValue &v : QJsonDocument::fromJson(first).array())
        reversed.prepend(v);
    m_service.backend().setOfficialList("7", "zh", reversed);
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument::fromJson(first).toJson(QJsonDocument::Indented));
    }
    // An old time stamp makes a rewrite visible even if it happens within the same second as the
    // set-up.
    const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-3600);
    {
        QFile f(file);
        // ReadWrite keeps the contents, which WriteOnly would cut to nothing, and setFileTime
        // needs an open file.
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    const QByteArray spaced = readAll(file);
    {
        EqApi api;
        connectClient(api);
        QObject owner;
        EQSoundListController *c = controllerFor(&api, &owner);
        QSignalSpy apiReceived(&api, &EqApi::eqEffectsReceived);
        c->requestSoundList("7");
        QVERIFY(apiReceived.wait());
        QCOMPARE(QFileInfo(file).lastModified().toUTC().toSecsSinceEpoch(), old.toSecsSinceEpoch());
        // The indented bytes survived, so the controller compared what the lists say and not the
        // raw text of the file.
        QCOMPARE(readAll(file), spaced);

        // A real change is written, in canonical form again.
        QJsonArray changed = reversed;
        // The first entry of the reversed list is preset 14. Its name alone changes, so gains and
        // order stay equal and the rewrite can come from nothing but the content.
        QJsonObject o = changed.at(0).toObject();
        o.insert("name", "新名字");
        changed.replace(0, o);
        m_service.backend().setOfficialList("7", "zh", changed);
        c->requestSoundList("7");
        QVERIFY(apiReceived.wait());
        const QByteArray now = readAll(file);
        QVERIFY(now.contains("新名字"));
        QCOMPARE(QJsonDocument::fromJson(now).toJson(QJsonDocument::Compact), now);
    }
}

void TestSoundList::legacyCacheIsReplacedByTheLanguageFile()
{
    QVERIFY(QDir().mkpath(m_cacheDir.path()));
    const QString legacy = m_cacheDir.path() + "/eq_soundlist_pid_7.json";
    {
        QFile f(legacy);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonArray{preset("5", "5", 0)}).toJson());
    }
    m_service.backend().setOfficialList("7", "en", QJsonArray{preset("6", "6", 0)});
    EqApi api;
    connectClient(api);
    // The client's language selects the cache file. No "en" file exists yet, so the read falls
    // back to the file without a language in its name.
    api.language = "en";
    QObject owner;
    EQSoundListController *c = controllerFor(&api, &owner);
    QSignalSpy loaded(c, &EQSoundListController::officialSoundsLoaded);
    c->requestSoundList("7");
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(ids(listArg(loaded, 0, 0)), QStringList{"5"}); // the legacy file, at once
    QVERIFY(loaded.wait());
    QCOMPARE(ids(listArg(loaded, 1, 0)), QStringList{"6"});
    QVERIFY(onDisk(m_cacheDir.path() + "/eq_soundlist_pid_7_lang_en.json"));
    // The old file goes once the language file has been written; from then on it would hold an
    // outdated list.
    QVERIFY(!onDisk(legacy));
}

void TestSoundList::cacheWriteCutShortKeepsTheOlderFile()
{
    const EQSoundListCache cache(m_cacheDir.path());
    const QByteArray legacy = writeLegacyList();
    QVERIFY(!legacy.isEmpty());
    const QByteArray text = QJsonDocument(QJsonArray{preset("6", "6", 0), preset("8", "8", 1)}).toJson();
    // The text must be longer than the limit below, or the write would succeed and the test would
    // show nothing.
    QVERIFY(text.size() > 64);
    {
        FileSizeLimit limit(64);
        QVERIFY(limit.ok());
        // The cache is called directly here and reports the failed write through its return value.
        // The limit is confined to this block, so the reads that follow run without it.
        QVERIFY(!cache.writeList("7", "en", text));
    }
    // No half-written file may stand under the final name, because readList would find it before
    // the older file.
    QVERIFY(!QFile::exists(cache.listPath("7", "en")));
    QFile f(cache.legacyListPath("7"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The older file is given up just after a successful write, so a failed one must leave it byte
    // for byte as it was.
    QCOMPARE(f.readAll(), legacy);
    const std::optional<QList<EQEffect>> list = cache.readList("7", "en");
    QVERIFY(list);
    QCOMPARE(ids(*list), QStringList{"5"});
}

void TestSoundList::hostileCacheFilesAreRefused_data()
{
    HostileFile::addRows({"fifo-link", "zero", "urandom", "folder", "large"});
}

// Whatever stands at the language file's name, the read neither waits nor
// reads without end, and the older file still serves.
void TestSoundList::hostileCacheFilesAreRefused()
{
    QFETCH(QString, kind);
    const EQSoundListCache cache(m_cacheDir.path());
    QVERIFY(!writeLegacyList().isEmpty());
    const QString path = cache.listPath("7", "en");
    // The size handed over is one byte above the limit, the smallest one that has to be refused.
    QVERIFY(HostileFile::make(kind, path, EQSoundListCache::kMaxListBytes + 1));
    GuiStallDetector detector;
    detector.start();
    const std::optional<QList<EQEffect>> list = cache.readList("7", "en");
    // readList runs on this thread, so the event loop has to turn again before the detector's
    // longest gap is read.
    QTest::qWait(50);
    QVERIFY(detector.longestGapMs() < GuiStallDetector::bound());
    QVERIFY(list);
    QCOMPARE(ids(*list), QStringList{"5"});
    // The refused entry is left where it was. The link test comes first because exists() follows a
    // link and is false when its target is missing.
    QVERIFY(QFileInfo(path).isSymLink() || QFileInfo(path).exists());
}

// The language changes while the list is on its way: the answer is the
// list of the language it was asked in.
void TestSoundList::anAnswerIsKeptUnderTheLanguageItWasAskedIn()
{
    m_service.backend().setOfficialList("7", "zh", QJsonArray{preset("5", "5", 0)});
    m_service.backend().setOfficialList("7", "en", QJsonArray{preset("6", "6", 0)});
    // The delay holds the single answer back for 300 ms, which leaves time to change the language
    // while the request is under way.
    m_service.setFault("home/common/soundList", Fault::delay(300), 1);
    EqApi api;
    connectClient(api);
    QObject owner;
    EQSoundListController *c = controllerFor(&api, &owner);
    QSignalSpy loaded(c, &EQSoundListController::officialSoundsLoaded);
    c->requestSoundList("7");
    api.language = "en";
    QVERIFY(loaded.wait());
    QCOMPARE(ids(listArg(loaded, 0, 0)), QStringList{"5"});
    const EQSoundListCache cache(m_cacheDir.path());
    QVERIFY(cache.readList("7", "zh"));
    QCOMPARE(ids(*cache.readList("7", "zh")), QStringList{"5"});
    // Had the answer been filed under the language at arrival, preset 5 would now be read back as
    // the English list.
    QVERIFY(!cache.readList("7", "en"));
}

void TestSoundList::emptyAnswerIsAValidCache()
{
    EqApi api;
    connectClient(api);
    QObject owner;
    EQSoundListController *c = controllerFor(&api, &owner);
    QSignalSpy loaded(c, &EQSoundListController::officialSoundsLoaded);
    QSignalSpy failed(c, &EQSoundListController::fetchFailed);
    // init() left the official list empty, so the service answers successfully with no presets.
    c->requestSoundList("7");
    QVERIFY(loaded.wait());
    // An empty list is stored like any other. Its file is what later separates "no presets" from
    // "nothing cached".
    QCOMPARE(readAll(m_cacheDir.path() + "/eq_soundlist_pid_7_lang_zh.json"), QByteArray("[]"));
    m_service.setFault("home/common/soundList", Fault::serviceError(1003));
    QSignalSpy apiFailed(&api, &EqApi::eqEffectsFailed);
    c->requestSoundList("7");
    QVERIFY(apiFailed.wait());
    QCOMPARE(loaded.size(), 3); // the answer, then the cache twice
    QVERIFY(listArg(loaded, 2, 0).isEmpty() && listArg(loaded, 2, 1).isEmpty());
    // The empty cache hides the service error just as a full one would. Without a cache the same
    // error is reported, as failuresThatAreNotRetried shows.
    QCOMPARE(failed.size(), 0);
}

void TestSoundList::weakFailureIsRetriedOnceAfterTheDelay()
{
    EqApi api;
    connectClient(api);
    api.setBaseUrl(ApiTest::refusedUrl().toString());
    QObject owner;
    EQSoundListController *c = controllerFor(&api, &owner);
    QSignalSpy failed(c, &EQSoundListController::fetchFailed);
    QSignalSpy apiFailed(&api, &EqApi::eqEffectsFailed);
    c->requestSoundList("7");
    QVERIFY(apiFailed.wait());
    // The first weak failure without a cache stays silent and arms the timer. fetchFailed is held
    // back until the retry has failed as well.
    QCOMPARE(failed.size(), 0);
    QVERIFY(c->retryTimer()->isActive());
    QCOMPARE(c->retryTimer()->interval(), 880);
    QTRY_COMPARE_WITH_TIMEOUT(apiFailed.size(), 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 5000);
    QCOMPARE(failed.at(0).at(0).toInt(), -1);
    QVERIFY(!c->retryTimer()->isActive());

    // The retry reaches the service once it is back, and a new request
    // arms a fresh retry.
    api.setBaseUrl(m_service.baseUrl().toString());
    m_service.backend().setOfficialList("7", "zh", QJsonArray{preset("4", "4", 0)});
    // Just the first request is dropped, so the retry gets the list. That makes two requests at
    // the service, and the failure count stays at the 1 from the first half.
    m_service.setFault("home/common/soundList", Fault::dropConnection(), 1);
    QSignalSpy loaded(c, &EQSoundListController::officialSoundsLoaded);
    c->requestSoundList("7");
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 10000);
    QCOMPARE(m_service.requestCount("home/common/soundList"), 2);
    QCOMPARE(failed.size(), 1);
}

void TestSoundList::failuresThatAreNotRetried_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("own time-out: Operation canceled") << 0;
    QTest::newRow("service error code") << 1;
}

void TestSoundList::failuresThatAreNotRetried()
{
    QFETCH(int, kind);
    EqApi api;
    connectClient(api);
    if (kind == 0) {
        // Well below the time the silent service would need, so the client itself ends the request
        // and reports "Operation canceled".
        api.timings.soundListTimeoutMs = 200;
        m_service.setFault("home/common/soundList", Fault::silence());
    } else {
        m_service.setFault("home/common/soundList", Fault::serviceError(1003, "token无效"));
    }
    QObject owner;
    EQSoundListController *c = controllerFor(&api, &owner);
    QSignalSpy failed(c, &EQSoundListController::fetchFailed);
    c->requestSoundList("7");
    QVERIFY(failed.wait(10000));
    QVERIFY(!c->retryTimer()->isActive());
    if (kind == 0)
        QVERIFY(failed.at(0).at(1).toString().contains("Operation canceled"));
    else
        QCOMPARE(failed.at(0).at(0).toInt(), 1003);
    // Longer than the 880 ms retry delay, so a retry armed by mistake would have reached the
    // service and raised the count to 2.
    QTest::qWait(1200);
    QCOMPARE(m_service.requestCount("home/common/soundList"), 1);
}

void TestSoundList::answersAndFailuresForAnotherProductStayOut()
{
    EqApi api;
    connectClient(api);
    // Keeps the request for product 9 unanswered, so the signals counted below can come from
    // nothing but the two direct calls.
    m_service.setFault("home/common/soundList", Fault::silence());
    QObject owner;
    EQSoundListController *c = controllerFor(&api, &owner);
    QSignalSpy loaded(c, &EQSoundListController::officialSoundsLoaded);
    QSignalSpy failed(c, &EQSoundListController::fetchFailed);
    c->requestSoundList("9");
    c->onEffectsFailed(-1, "Connection refused", "8");
    // The padded id is trimmed before it is compared and before it names the file. Product 9 is
    // the one on show, so this list is stored but not emitted.
    c->onEffectsReceived({effect("x", "3", 0)}, " 8 ");
    QCOMPARE(failed.size(), 0);
    QCOMPARE(loaded.size(), 0);
    // The other product's answer still went to its own cache.
    QVERIFY(onDisk(m_cacheDir.path() + "/eq_soundlist_pid_8_lang_zh.json"));
}

void TestSoundList::clientChangeDropsTheOldClientAndItsRetry()
{
    EqApi first;
    connectClient(first);
    first.setBaseUrl(ApiTest::refusedUrl().toString());
    QObject owner;
    EQSoundListController *c = controllerFor(&first, &owner);
    c->setEqApi(&first, false); // the same client again: still one connection
    QSignalSpy loaded(c, &EQSoundListController::officialSoundsLoaded);
    c->requestSoundList("7");
    // Emitting the client's signal by hand runs the controller's slot at once. A second connection
    // to the same client would make this two loads.
    emit first.eqEffectsReceived({effect("a", "1", 0)}, "7");
    QCOMPARE(loaded.size(), 1);
    loaded.clear();
    QSignalSpy apiFailed(&first, &EqApi::eqEffectsFailed);
    // The answer emitted above is still on its way to disk. Removing the file before that write is
    // done would let it come back, and the cache would then suppress the retry.
    settle();
    QFile::remove(c->cache().listPath("7", "zh")); // no cache, so the failure arms the retry
    c->requestSoundList("7");
    QVERIFY(apiFailed.wait());
    QVERIFY(c->retryTimer()->isActive());

    EqApi second;
    connectClient(second);
    c->setEqApi(&second, false);
    // A retry left running would belong to a client that is no longer in use, so the change of
    // client stops it.
    QVERIFY(!c->retryTimer()->isActive());
    emit first.eqEffectsReceived({effect("old", "1", 0)}, "7");
    QCOMPARE(loaded.size(), 0);
    emit second.eqEffectsReceived({effect("new", "1", 0)}, "7");
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(ids(listArg(loaded, 0, 0)), QStringList{"new"});
}

void TestSoundList::deadPicturesAreNotAskedForAgain_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::newRow("endless body, aborted") << Fault::endlessBody();
    QTest::newRow("not found") << Fault::httpStatus(404);
    QTest::newRow("empty body") << Fault::emptyBody();
    // A byte every half second is never idle: its deadline ends it.
    QTest::newRow("trickling, past its deadline") << Fault::trickle(500);
}

void TestSoundList::deadPicturesAreNotAskedForAgain()
{
    QFETCH(Fault, fault);
    const QUrl dead = m_service.rootUrl().resolved(QUrl("/pictures/dead.png"));
    m_service.setFault("/pictures/dead.png", fault);
    const QJsonObject record = preset("20", "20", 0, dead.toString());
    m_service.backend().setOfficialList("7", "zh", QJsonArray{record});
    EqApi api;
    connectClient(api);
    QObject owner;
    EQSoundListController *c = controllerFor(&api, &owner);
    c->setTimings({880, 256 * 1024});
    QSignalSpy loaded(c, &EQSoundListController::officialSoundsLoaded);
    QSignalSpy saved(c, &EQSoundListController::officialPictureSaved);
    c->requestSoundList("7");
    QVERIFY(loaded.wait());
    // Pictures are fetched through a network manager that is a child of the controller, while the
    // list goes through EqApi. Its finished signal therefore marks the end of the picture
    // download, whatever the outcome.
    auto *network = c->findChild<QNetworkAccessManager *>();
    QVERIFY(network);
    QSignalSpy ended(network, &QNetworkAccessManager::finished);
    QVERIFY(ended.wait(10000));
    // The same list again, from the service and from the cache: the dead
    // picture stays dead for this run, and nothing lands on disk.
    c->onEffectsReceived({EQEffect::fromJson(record)}, "7");
    c->requestSoundList("7");
    QVERIFY(loaded.wait());
    QTest::qWait(300);
    QCOMPARE(m_service.requestCount("/pictures/dead.png"), 1);
    QCOMPARE(saved.size(), 0);
    QVERIFY(!onDisk(c->cache().picturePath("7", dead.toString())));
    // Checks the whole folder, so a partial download left under another name would also be
    // noticed. A folder that was not created gives an empty list too.
    QCOMPARE(QDir(m_cacheDir.path() + "/eq_soundlist_images").entryList(QDir::Files), QStringList());
}

void TestSoundList::pictureBeforeTheAnswerKeepsTheCachedCards()
{
    const QUrl pic = m_service.serveBytes("/pictures/early.png", kPicture, "image/png");
    QVERIFY(QDir().mkpath(m_cacheDir.path()));
    {
        QFile f(m_cacheDir.path() + "/eq_soundlist_pid_7_lang_zh.json");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonArray{preset("1", "1", 0), preset("30", "30", 0, pic.toString())}).toJson());
    }
    // The answer does not come, so the single load is the cached one and the picture finishes
    // while the request is still open.
    m_service.setFault("home/common/soundList", Fault::silence());
    EqApi api;
    connectClient(api);
    QObject owner;
    EQSoundListController *c = controllerFor(&api, &owner);
    QSignalSpy loaded(c, &EQSoundListController::officialSoundsLoaded);
    QSignalSpy saved(c, &EQSoundListController::officialPictureSaved);
    c->requestSoundList("7");
    QCOMPARE(loaded.size(), 1);
    QVERIFY(saved.wait());
    // A saved picture does not cause the list to be sent again. The page has to find the card by
    // the announced address and put the path in itself.
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(saved.at(0).at(0).toString(), pic.toString());
    QCOMPARE(saved.at(0).at(1).toString(), c->cache().picturePath("7", pic.toString()));
}

// Runs on QCoreApplication, so no display is needed. The generated moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestSoundList)
#include "tst_EQSoundListController.moc"
