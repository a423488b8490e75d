// The sanitizer run's suppressions leave out what system libraries keep, never
// a leak of ours made where such a library calls us back.
#include <QFile>
#include <QProcess>
#include <QTest>

class TestLeakSuppressions : public QObject
{
    Q_OBJECT
private slots:
    void ourLeakInACallbackIsReported();
};

void TestLeakSuppressions::ourLeakInACallbackIsReported()
{
#if !defined(__SANITIZE_ADDRESS__)
    QSKIP("only the sanitizer build checks for leaks");
#else
    QVERIFY(QFile::exists(QStringLiteral(KAVRO_SUPPRESSIONS)));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LSAN_OPTIONS"),
               QStringLiteral("suppressions=%1:print_suppressions=0").arg(QStringLiteral(KAVRO_SUPPRESSIONS)));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=1"));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(KAVRO_LEAK_PROGRAM), {});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray report = child.readAllStandardError();
    QVERIFY2(report.contains("detected memory leaks") && report.contains("onStateChanged"), report.constData());
    QVERIFY(child.exitCode() != 0);
#endif
}

QTEST_GUILESS_MAIN(TestLeakSuppressions)
#include "tst_LeakSuppressions.moc"
