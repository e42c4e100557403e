// The rules that keep the rows of programs sharing a table apart, from tables of cases:
// where a new row's number goes, how the rows are numbered afresh, how a program finds
// its rows again afterwards, and when a row may still be written.
#include <QTest>

#include <optional>
#include <set>

#include "data/tables/TRowProtocol.h"

using namespace RowProtocol;

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kNone = std::numeric_limits<qint64>::min();  // a missing value in a table

std::optional<qint64> Maybe(qint64 value)
{
    return value == kNone ? std::nullopt : std::optional<qint64>(value);
}

TRow Held(qint64 id, const QString& name, bool stored = true, bool lost = false)
{
    return TRow{id, stored, lost, {name, 1.5}};
}

}  // namespace

class RowProtocolTest : public QObject {
    Q_OBJECT

private slots:
    void freeRowId_data()
    {
        QTest::addColumn<qint64>("lower");
        QTest::addColumn<qint64>("upper");
        QTest::addColumn<qint64>("id");  // kNone: no room
        QTest::newRow("empty table") << kNone << kNone << qint64(1024);
        QTest::newRow("after the last") << qint64(2048) << kNone << qint64(3072);
        QTest::newRow("between two") << qint64(1024) << qint64(2048) << qint64(1536);
        QTest::newRow("neighbours one apart") << qint64(1024) << qint64(1025) << kNone;
        QTest::newRow("neighbours two apart") << qint64(1024) << qint64(1026) << qint64(1025);
        QTest::newRow("before the first") << kNone << qint64(1024) << qint64(512);
        QTest::newRow("before a first at 1") << kNone << qint64(1) << kNone;
        QTest::newRow("before a first at zero or below") << kNone << qint64(-5) << kNone;
        QTest::newRow("negative neighbours") << qint64(-9) << qint64(-1) << qint64(-5);
        QTest::newRow("no room at the top") << kMax - 10 << kNone << kNone;
        QTest::newRow("wide gap does not overflow") << qint64(-kMax) << kMax << qint64(0);
    }
    void freeRowId()
    {
        QFETCH(qint64, lower);
        QFETCH(qint64, upper);
        QFETCH(qint64, id);
        QCOMPARE(FreeRowId(Maybe(lower), Maybe(upper)), Maybe(id));
    }

    void neighbours_data()
    {
        QTest::addColumn<QString>("rows");  // s stored, n new, l lost; numbered by place from 1
        QTest::addColumn<int>("index");
        QTest::addColumn<qint64>("lower");
        QTest::addColumn<bool>("hasUpper");
        QTest::addColumn<bool>("atEnd");
        QTest::newRow("first of many") << "nss" << 0 << kNone << true << false;
        QTest::newRow("between") << "sns" << 1 << qint64(1) << true << false;
        QTest::newRow("appended") << "ssn" << 2 << qint64(2) << false << false;
        QTest::newRow("only row") << "n" << 0 << kNone << false << true;
        QTest::newRow("lost rows are passed over") << "slnl" << 2 << qint64(1) << false << false;
        QTest::newRow("after lost rows only") << "lln" << 2 << kNone << false << true;
    }
    void neighbours()
    {
        QFETCH(QString, rows);
        QFETCH(int, index);
        QVector<TRow> held;
        for (int i = 0; i < rows.size(); ++i)
            held << Held(i + 1, QString::number(i), rows[i] != u'n', rows[i] == u'l');
        const TNeighbours found = NeighboursOf(held, index);
        QTEST(found.Lower.value_or(kNone), "lower");
        QTEST(found.HasUpper, "hasUpper");
        QTEST(found.AtEnd, "atEnd");
    }

    void renumbering_data()
    {
        QTest::addColumn<QVector<qint64>>("ids");
        QTest::addColumn<bool>("possible");
        QTest::newRow("crowded") << QVector<qint64>{1, 2, 3} << true;
        QTest::newRow("some negative") << QVector<qint64>{-7, 0, 5, 4096} << true;
        QTest::newRow("already spaced") << QVector<qint64>{1024, 2048} << true;
        QTest::newRow("none") << QVector<qint64>{} << true;
        QTest::newRow("no numbers left below") << QVector<qint64>{std::numeric_limits<qint64>::min() + 1, 0} << false;
    }
    void renumbering()
    {
        // Every step moves a row to a number no other row holds at that moment, and the
        // rows end numbered Spacing, 2 Spacing, ... in their order.
        QFETCH(QVector<qint64>, ids);
        const auto steps = RenumberSteps(ids);
        QTEST(steps.has_value(), "possible");
        if (!steps)
            return;
        std::set<qint64> taken(ids.begin(), ids.end());
        QVector<qint64> rows = ids;
        for (const auto& [from, to] : *steps) {
            QVERIFY(taken.count(from) == 1);
            QVERIFY2(taken.count(to) == 0, qPrintable(QString::number(to)));
            taken.erase(from);
            taken.insert(to);
            rows[rows.indexOf(from)] = to;
        }
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows[i], (i + 1) * kRowSpacing);
    }

    void followingAnotherProgramsRenumbering_data()
    {
        QTest::addColumn<QStringList>("held");    // names as read; "*" marks the row being edited
        QTest::addColumn<QStringList>("stored");  // names in the table's order after the renumbering
        QTest::addColumn<QString>("found");       // per held row: its new place (1-based), '-' lost
        QTest::newRow("all found") << QStringList{"A", "B", "C"} << QStringList{"A", "B", "C"} << "123";
        QTest::newRow("a row put between") << QStringList{"A", "B"} << QStringList{"A", "X", "B"} << "13";
        QTest::newRow("one changed meanwhile") << QStringList{"A", "B", "C"} << QStringList{"A", "B2", "C"} << "1-3";
        QTest::newRow("one removed") << QStringList{"A", "B", "C"} << QStringList{"A", "C"} << "1-2";
        QTest::newRow("equal rows keep their order")
            << QStringList{"A", "A", "B"} << QStringList{"A", "A", "B"} << "123";
        QTest::newRow("the edited row by its values as read")
            << QStringList{"A", "*B", "C"} << QStringList{"A", "B", "C"} << "123";
    }
    void followingAnotherProgramsRenumbering()
    {
        QFETCH(QStringList, held);
        QFETCH(QStringList, stored);
        QFETCH(QString, found);
        QVector<TRow> rows;
        int edited = -1;
        QVector<QVariant> original;
        for (int i = 0; i < held.size(); ++i) {
            QString name = held[i];
            if (name.startsWith(u'*')) {
                edited = i;
                name = name.mid(1);
                original = {name, 1.5};
                rows << TRow{i + 1, true, false, {QStringLiteral("typed"), 9.0}};
            } else {
                rows << Held(i + 1, name);
            }
        }
        QVector<TStoredRow> table;
        for (int i = 0; i < stored.size(); ++i)
            table << TStoredRow{(i + 1) * kRowSpacing, {stored[i], 1.5}};
        const QVector<std::optional<qint64>> result = FollowRenumbering(rows, edited, original, table, -1);
        QString places;
        for (const auto& id : result)
            places += id ? QString::number(*id / kRowSpacing) : QStringLiteral("-");
        QCOMPARE(places, found);
    }

    void checkingARowBeforeItIsWritten_data()
    {
        QTest::addColumn<QVariantList>("stored");  // empty: the row is gone
        QTest::addColumn<QVariantList>("wanted");  // empty: a delete
        QTest::addColumn<bool>("lost");
        QTest::addColumn<int>("check");
        const QVariantList asRead{QStringLiteral("PVC"), 0.01};
        const QVariantList mine{QStringLiteral("PVC"), 0.02};
        QTest::newRow("unchanged") << asRead << mine << false << int(TRowCheck::Unchanged);
        QTest::newRow("changed by another")
            << QVariantList{QStringLiteral("PVC 2"), 0.01} << mine << false << int(TRowCheck::Changed);
        QTest::newRow("holds what is wanted already") << mine << mine << false << int(TRowCheck::Unchanged);
        QTest::newRow("deleted") << QVariantList{} << mine << false << int(TRowCheck::Deleted);
        QTest::newRow("lost in a renumbering") << QVariantList{} << mine << true << int(TRowCheck::Changed);
        QTest::newRow("delete of an unchanged row") << asRead << QVariantList{} << false << int(TRowCheck::Unchanged);
        QTest::newRow("delete of a changed row") << mine << QVariantList{} << false << int(TRowCheck::Changed);
        QTest::newRow("a number is not its text")
            << QVariantList{QStringLiteral("PVC"), QStringLiteral("0.01")} << mine << false << int(TRowCheck::Changed);
        QTest::newRow("empty is not zero")
            << QVariantList{QStringLiteral("PVC"), QVariant()} << mine << false << int(TRowCheck::Changed);
    }
    void checkingARowBeforeItIsWritten()
    {
        QFETCH(QVariantList, stored);
        QFETCH(QVariantList, wanted);
        QFETCH(bool, lost);
        QFETCH(int, check);
        const QVector<QVariant> asRead{QStringLiteral("PVC"), 0.01};
        const auto now = stored.isEmpty() ? std::nullopt : std::optional<QVector<QVariant>>(QVector<QVariant>(stored));
        QCOMPARE(int(CheckRow(now, asRead, QVector<QVariant>(wanted), lost)), check);
    }
};

QTEST_GUILESS_MAIN(RowProtocolTest)
#include "rowprotocol_test.moc"
