// The rows behind the card grid: roles, paging and the counter arithmetic.

#include "cloud/list/EQCloudListModel.h"

#include <QSignalSpy>
#include <QtTest>

using EarphoneApi::CloudEQItem;

namespace {

// Feeds hand-made rows straight into the list model and checks what it reports through roles,
// totals, return values and change signals. No service is involved and each test builds its own
// model. Rows come from one helper whose defaults give every counter its own value (7 likes, 3
// downloads, 1 collect), so a change to the wrong field shows. Counters and flags are strings, as
// the model stores them, which is why text that is no number and values past an int are tested
// too.
CloudEQItem item(const QString &id, const QString &likes = "7", const QString &isLike = "0")
{
    CloudEQItem i;
    i.id = id;
    i.name = "n" + id.trimmed();
    i.like_num = likes;
    i.isLike = isLike;
    i.download_num = "3";
    i.isDownload = "0";
    i.coll_num = "1";
    i.isColl = "1";
    return i;
}

} // namespace

class TestCloudListModel : public QObject
{
    Q_OBJECT

private slots:
    void rolesAndInvalidIndexes()
    {
        EQCloudListModel m;
        CloudEQItem a = item(" 5 ");
        a.share_code = "SC5";
        a.add_time = "t";
        m.setItems({a}, 40);
        QCOMPARE(m.data(m.index(0), EQCloudListModel::IdRole).toString(), QString(" 5 ")); // untrimmed
        QCOMPARE(m.data(m.index(0), EQCloudListModel::ShareCodeRole).toString(), QString("SC5"));
        QCOMPARE(m.data(m.index(0), EQCloudListModel::AddTimeRole).toString(), QString("t"));
        // A role the model does not know and a row past the end both give an invalid value instead
        // of failing.
        QVERIFY(!m.data(m.index(0), Qt::DisplayRole).isValid());
        QVERIFY(!m.data(m.index(1), EQCloudListModel::IdRole).isValid());
        QCOMPARE(m.roleNames().value(EQCloudListModel::IsCollRole), QByteArray("isColl"));
        // The numbers themselves are pinned: Qt::UserRole is 256, so the ids run from 256 + 1 to
        // 256 + 15. Inserting a role between the two breaks the second check.
        QCOMPARE(int(EQCloudListModel::IdRole), 257);
        QCOMPARE(int(EQCloudListModel::AddTimeRole), 271);
        // The total is the number handed in with the rows and is not counted from them: here 40
        // with one row.
        QCOMPARE(m.totalCount(), 40);
        QVERIFY(!m.itemAt(1));
    }

    void appendEmptyKeepsRowsButReplacesTotal()
    {
        EQCloudListModel m;
        m.setItems({item("1")}, 40);
        QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
        // An empty page must not announce an insertion, since there is no valid row range for it,
        // yet its total replaces the old one.
        m.appendItems({}, 12);
        QCOMPARE(inserted.size(), 0);
        QCOMPARE(m.totalCount(), 12);
        m.appendItems({item("2"), item("3")}, 12);
        QCOMPARE(inserted.size(), 1);
        // The arguments are parent, first and last row: two rows added after one existing row take
        // places 1 to 2.
        QCOMPARE(inserted.at(0).at(1).toInt(), 1);
        QCOMPARE(inserted.at(0).at(2).toInt(), 2);
    }

    void updateItem_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("likes");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("likesAfter");
        QTest::addColumn<QString>("flagAfter");
        QTest::addColumn<bool>("signalled");
        QTest::newRow("like") << 42 << 2 << 1 << "7" << "0" << true << "8" << "1" << true;
        // The counter is clamped: 0 - 1 stays 0 while the flag still changes, so the row is
        // signalled.
        QTest::newRow("unlike at zero stays zero") << 42 << 2 << 0 << "0" << "1" << true << "0" << "0" << true;
        QTest::newRow("not a number counts as zero") << 42 << 2 << 0 << "many" << "1" << true << "0" << "0" << true;
        // A late success or a revert after a reload finds the flag already
        // there and must not count again.
        QTest::newRow("like again counts once") << 42 << 2 << 1 << "8" << "1" << true << "8" << "1" << false;
        QTest::newRow("unlike again counts once") << 42 << 2 << 0 << "7" << "0" << true << "7" << "0" << false;
        // The arithmetic is done in 64 bits: 2147483647 + 1 gives 2147483648 and does not wrap to
        // a negative number.
        QTest::newRow("like past an int") << 42 << 2 << 1 << "2147483647" << "0" << true << "2147483648" << "1" << true;
        QTest::newRow("unlike past an int") << 42 << 2 << 0 << "4294967296" << "1" << true << "4294967295" << "0" << true;
        // At the largest 64-bit value the counter stays where it is, but the flag is still set and
        // signalled.
        QTest::newRow("like at the 64-bit top") << 42 << 2 << 1 << "9223372036854775807" << "0" << true
                                                << "9223372036854775807" << "1" << true;
        // False means that no row or field was found to work on. Repeating a state, as in the rows
        // above, returns true without a signal.
        QTest::newRow("unknown operation") << 42 << 4 << 1 << "7" << "0" << false << "7" << "0" << false;
        QTest::newRow("id 0") << 0 << 1 << 1 << "7" << "0" << false << "7" << "0" << false;
        QTest::newRow("unknown id") << 43 << 2 << 1 << "7" << "0" << false << "7" << "0" << false;
    }

    void updateItem()
    {
        QFETCH(int, id);
        QFETCH(int, operation);
        QFETCH(int, status);
        QFETCH(QString, likes);
        QFETCH(QString, flag);
        EQCloudListModel m;
        // The middle row's id has blanks around it. If ids were compared untrimmed, 42 would match
        // the last row instead and both the "100" check and the row check would fail.
        m.setItems({item("1"), item(" 42 ", likes, flag), item("42", "100", flag)}, 3);
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        // QTEST compares with the named column of the current data row.
        QTEST(m.updateItem(id, operation, status), "result");
        QTEST(m.itemAt(1)->like_num, "likesAfter");
        QTEST(m.itemAt(1)->isLike, "flagAfter");
        QCOMPARE(m.itemAt(2)->like_num, QString("100")); // only the first row with the id
        QFETCH(bool, signalled);
        QCOMPARE(changed.size(), signalled ? 1 : 0);
        if (signalled) {
            QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
            QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 1);
            QCOMPARE(changed.at(0).at(2).value<QList<int>>(),
                     (QList<int>{EQCloudListModel::LikeNumRole, EQCloudListModel::IsLikeRole}));
        }
    }

    // Addressing by row reaches the second card of a shared id, where updateItem() would stop at
    // the first. Rows outside 0 to 1 are refused.
    void updateRowLeavesOtherRowsWithTheSameId()
    {
        EQCloudListModel m;
        m.setItems({item("42", "5", "1"), item("42", "9", "0")}, 2);
        QVERIFY(m.updateRow(1, 2, 1));
        QCOMPARE(m.itemAt(1)->like_num, QString("10"));
        QCOMPARE(m.itemAt(0)->like_num, QString("5"));
        QCOMPARE(m.itemAt(0)->isLike, QString("1"));
        QVERIFY(!m.updateRow(2, 2, 1));
        QVERIFY(!m.updateRow(-1, 2, 1));
    }

    void downloadAndCollectUseTheirOwnFields()
    {
        EQCloudListModel m;
        m.setItems({item("9")}, 1);
        // Operation 1 raises downloads from 3 to 4. Operation 3 with status 0 lowers collects from
        // 1 to 0, and the 7 likes stay untouched by both.
        QVERIFY(m.updateItem(9, 1, 1));
        QCOMPARE(m.itemAt(0)->download_num, QString("4"));
        QCOMPARE(m.itemAt(0)->isDownload, QString("1"));
        QVERIFY(m.updateItem(9, 3, 0));
        QCOMPARE(m.itemAt(0)->coll_num, QString("0"));
        QCOMPARE(m.itemAt(0)->isColl, QString("0"));
        QCOMPARE(m.itemAt(0)->like_num, QString("7"));
    }
};

QTEST_GUILESS_MAIN(TestCloudListModel)
#include "tst_CloudListModel.moc"
