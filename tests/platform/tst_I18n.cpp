/*
 * Checks that the zh_CN and en_US catalogues exist and are not empty, that the English one
 * translates a Chinese source text, and that an unknown locale fails to load.
 */
#include "resources/KavroI18n.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <QTranslator>

class TestI18n : public QObject
{
    Q_OBJECT
private slots:
    void cataloguesAreEmbedded();
};

void TestI18n::cataloguesAreEmbedded()
{
    for (const char *locale : {"zh_CN", "en_US"}) {
        QFile qm(KavroI18n::cataloguePath(QString::fromLatin1(locale)));
        QVERIFY2(qm.exists(), qPrintable(qm.fileName()));
        QVERIFY(qm.size() > 0);
    }
    QTranslator en;
    QVERIFY(KavroI18n::loadCatalogue(en, QStringLiteral("en_US")));
    // The key is the Chinese source text, looked up in the KavroI18n context.
    QCOMPARE(en.translate("KavroI18n", "简体中文"), QStringLiteral("Simplified Chinese"));
    QTranslator missing;
    QVERIFY(!KavroI18n::loadCatalogue(missing, QStringLiteral("xx_XX")));
}

QTEST_GUILESS_MAIN(TestI18n)
#include "tst_I18n.moc"
