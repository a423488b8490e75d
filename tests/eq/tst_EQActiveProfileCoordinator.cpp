/*
 * Checks how the active selection, a source paired with an id, is loaded, changed, announced and
 * saved. The coordinator reads the global settings store when it is built and writes to it when
 * the selection changes, so a restart is imitated by building another coordinator over the same
 * store. The tests reach behind it with storeRaw, to plant pairs it would not write itself, and
 * with keysPresent, to see what it left there. The store is shared by the whole process, so init
 * empties it before each test and each data row.
 */
#include "eq/EQActiveProfileCoordinator.h"
#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Source = EQActiveProfileCoordinator::Source;


class TestActiveSelection : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void loadRules_data();
    void loadRules();
    void setRules_data();
    void setRules();
    void survivesRestart();
    void emptyIdIsKeptInMemoryOnly();
    void listenerRunsBeforeSetReturns();

private:
    // An invalid QVariant leaves its key out, which lets a row tell a missing key from a blank
    // one.
    static void storeRaw(const QVariant &source, const QVariant &id);
    static bool keysPresent();

    // Holds the settings files of this run and is deleted with the test object.
    QTemporaryDir m_dir;
};

void TestActiveSelection::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The names and the path are set before the store is first used, because QSettings derives its
    // file location from them. Ini is made the default format since the path below is set for that
    // format only.
    QCoreApplication::setOrganizationName(QStringLiteral("KavroTest"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_eq_activeselection"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
}

void TestActiveSelection::init()
{
    // Without this, a pair saved by one row would be loaded by the next row's coordinator.
    Platform::SettingsStore::global().clear();
}

void TestActiveSelection::storeRaw(const QVariant &source, const QVariant &id)
{
    Platform::SettingsStore &s = Platform::SettingsStore::global();
    if (source.isValid())
        s.setValue(QStringLiteral("eq/activeSelection/source"), source);
    if (id.isValid())
        s.setValue(QStringLiteral("eq/activeSelection/id"), id);
}

bool TestActiveSelection::keysPresent()
{
    Platform::SettingsStore &s = Platform::SettingsStore::global();
    const bool source = s.contains(QStringLiteral("eq/activeSelection/source"));
    const bool id = s.contains(QStringLiteral("eq/activeSelection/id"));
    // Source and id belong together. A lone key also makes the result false, so the warning is
    // what tells a half-written pair from a cleanly removed one.
    if (source != id)
        qWarning() << "half-written selection" << source << id;
    return source && id;
}

// A pair loads only if the source is a known number other than 0 and the id is not blank after
// trimming; otherwise both halves fall back to None and an empty id.
void TestActiveSelection::loadRules_data()
{
    QTest::addColumn<QVariant>("storedSource");
    QTest::addColumn<QVariant>("storedId");
    QTest::addColumn<Source>("source");
    QTest::addColumn<QString>("id");

    QTest::newRow("nothing stored") << QVariant() << QVariant() << Source::None << QString();
    QTest::newRow("custom slot") << QVariant(4) << QVariant("7") << Source::Custom << "7";
    QTest::newRow("id trimmed") << QVariant(1) << QVariant("  12 ") << Source::OfficialBasic << "12";
    // A number stored as text is accepted, so "3" loads as CloudDownload just as the integer 3
    // would.
    QTest::newRow("source as text") << QVariant("3") << QVariant("881") << Source::CloudDownload << "881";
    // The id in this row and the next two is valid, so the source alone is what voids the pair.
    QTest::newRow("source 7") << QVariant(7) << QVariant("5") << Source::None << QString();
    QTest::newRow("source -1") << QVariant(-1) << QVariant("5") << Source::None << QString();
    QTest::newRow("source not a number") << QVariant("game") << QVariant("5") << Source::None << QString();
    QTest::newRow("blank id") << QVariant(2) << QVariant("   ") << Source::None << QString();
    QTest::newRow("id missing") << QVariant(2) << QVariant() << Source::None << QString();
    QTest::newRow("source 0 with id") << QVariant(0) << QVariant("5") << Source::None << QString();
}

void TestActiveSelection::loadRules()
{
    QFETCH(QVariant, storedSource);
    QFETCH(QVariant, storedId);
    QFETCH(Source, source);
    QFETCH(QString, id);

    // The keys must be in place before the coordinator is built, as the checks follow straight
    // after construction.
    storeRaw(storedSource, storedId);
    EQActiveProfileCoordinator coordinator;
    QCOMPARE(coordinator.source(), source);
    QCOMPARE(coordinator.activeId(), id);

    // An invalid pair is ignored in memory only; the store is not repaired.
    Platform::SettingsStore &s = Platform::SettingsStore::global();
    // The raw variants are compared, so the spaces in "  12 " must still be in the store although
    // the coordinator reports "12". For a key that was left out, both sides are invalid.
    QCOMPARE(s.value(QStringLiteral("eq/activeSelection/source")), storedSource);
    QCOMPARE(s.value(QStringLiteral("eq/activeSelection/id")), storedId);
}

// Each row moves from one selection to another and states whether the change is announced and
// whether both keys exist afterwards.
void TestActiveSelection::setRules_data()
{
    QTest::addColumn<Source>("fromSource");
    QTest::addColumn<QString>("fromId");
    QTest::addColumn<Source>("toSource");
    QTest::addColumn<QString>("toId");
    QTest::addColumn<bool>("emits");
    QTest::addColumn<bool>("stored");

    // " 5 " trims to the "5" already active, so nothing is announced, and the keys from the first
    // call stay in place.
    QTest::newRow("same after trimming") << Source::OfficialBasic << "5" << Source::OfficialBasic << " 5 " << false << true;
    QTest::newRow("other source same id") << Source::OfficialBasic << "5" << Source::OfficialGame << "5" << true << true;
    QTest::newRow("id compared case-sensitively") << Source::CloudDownload << "ab" << Source::CloudDownload << "AB" << true << true;
    QTest::newRow("clear when cleared") << Source::None << "" << Source::None << "" << false << false;
    QTest::newRow("clear") << Source::Custom << "3" << Source::None << "" << true << false;
    // The signal carries None together with the id "9", but the pair is not saved, and the earlier
    // Custom pair has to disappear from the store.
    QTest::newRow("none with an id") << Source::Custom << "3" << Source::None << "9" << true << false;
}

void TestActiveSelection::setRules()
{
    QFETCH(Source, fromSource);
    QFETCH(QString, fromId);
    QFETCH(Source, toSource);
    QFETCH(QString, toId);
    QFETCH(bool, emits);
    QFETCH(bool, stored);

    EQActiveProfileCoordinator coordinator;
    // The starting selection is set before the spy is attached, so its own signal is not counted.
    coordinator.setActiveSelection(fromSource, fromId);
    QSignalSpy spy(&coordinator, &EQActiveProfileCoordinator::activeSelectionChanged);
    // None with an empty id goes through clearActiveSelection, while None with an id goes through
    // the ordinary setter; both have to leave the store without the keys.
    if (toSource == Source::None && toId.isEmpty())
        coordinator.clearActiveSelection();
    else
        coordinator.setActiveSelection(toSource, toId);

    QCOMPARE(spy.size(), emits ? 1 : 0);
    if (emits) {
        QCOMPARE(spy[0][0].value<Source>(), toSource);
        QCOMPARE(spy[0][1].toString(), toId.trimmed());
    }
    QCOMPARE(keysPresent(), stored);
    if (stored) {
        Platform::SettingsStore &s = Platform::SettingsStore::global();
        // Compared with the coordinator's own state, so the saved id must be the trimmed one and
        // the source must be stored as its enum number.
        QCOMPARE(s.value(QStringLiteral("eq/activeSelection/source")).toInt(), int(coordinator.source()));
        QCOMPARE(s.value(QStringLiteral("eq/activeSelection/id")).toString(), coordinator.activeId());
    }
}

void TestActiveSelection::survivesRestart()
{
    {
        // The inner scope destroys the first coordinator before the second is built, so "42" can
        // only have come from the store.
        EQActiveProfileCoordinator first;
        first.setActiveSelection(Source::OfficialGame, "  42 ");
    }
    EQActiveProfileCoordinator second;
    QCOMPARE(second.source(), Source::OfficialGame);
    QCOMPARE(second.activeId(), QStringLiteral("42"));

    second.clearActiveSelection();
    QVERIFY(!keysPresent());
    EQActiveProfileCoordinator third;
    QCOMPARE(third.source(), Source::None);
}

void TestActiveSelection::emptyIdIsKeptInMemoryOnly()
{
    EQActiveProfileCoordinator coordinator;
    // A valid pair is saved first, so the missing keys checked below prove that the old pair was
    // removed, not merely that nothing was written.
    coordinator.setActiveSelection(Source::OfficialBasic, "5");
    QSignalSpy spy(&coordinator, &EQActiveProfileCoordinator::activeSelectionChanged);
    // The id trims to nothing, yet the source still becomes Custom in memory and the change is
    // announced with an empty id.
    coordinator.setActiveSelection(Source::Custom, "  ");
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy[0][0].value<Source>(), Source::Custom);
    QCOMPARE(spy[0][1].toString(), QString());
    QCOMPARE(coordinator.source(), Source::Custom);
    QVERIFY(!keysPresent());

    // With nothing saved, a new coordinator starts at None: the Custom source does not survive a
    // restart without an id.
    EQActiveProfileCoordinator restarted;
    QCOMPARE(restarted.source(), Source::None);
    QCOMPARE(restarted.activeId(), QString());
}

void TestActiveSelection::listenerRunsBeforeSetReturns()
{
    EQActiveProfileCoordinator coordinator;
    QString seen;
    // Both objects live in the same thread, so the default connection calls the lambda directly.
    // No event loop runs before the check below, which means a delayed signal would leave seen
    // empty.
    connect(&coordinator, &EQActiveProfileCoordinator::activeSelectionChanged, this,
            [&](Source, const QString &id) { seen = id; });
    coordinator.setActiveSelection(Source::Custom, "2");
    QCOMPARE(seen, QStringLiteral("2"));
}

// A core application is enough, since no widgets are used here.
QTEST_GUILESS_MAIN(TestActiveSelection)
#include "tst_EQActiveProfileCoordinator.moc"
