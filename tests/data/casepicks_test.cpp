// The rows a case picked, against the tables: taken from the current rows, compared with
// the first row of each name later; and the tables read once by name, cell for cell as the
// current rows read.
#include "DataFixture.h"

#include "data/case/TCasePicks.h"
#include "data/tables/TDatabaseError.h"
#include "data/study/TNamedRows.h"
#include "data/study/TSlabReading.h"
#include "data/tables/TTable.h"
#include "data/tables/TTableSet.h"

#include <QLocale>

using Fixture::TPlainConnection;
using TKind = TCaseDifference::TKind;

class TCasePicksTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture::TWorld> World;

    // Each table file lives in the world's tables directory under its English file name.
    QString PathOf(TTableKind kind) const { return World->Tables() + u'/' + TableFileName(TLanguage::English, kind); }

    void MakeTables(bool emptyFloor)
    {
        World->PointAlias(World->Tables());
        // City gives the lookups their edge cases: two rows named Twin with different numbers,
        // text cells "0,5" and "x", a null cell, a value of 1e39 beyond float range, and a padded
        // " 2 ".
        Fixture::MakeTable(PathOf(TTableKind::City), QStringLiteral("CityEng"),
                           QStringLiteral("City TEXT, T REAL, V REAL, RH REAL, VJ REAL"),
                           {{QStringLiteral("Anytown"), 7.0, 6.5, 80.0, 11.0},
                            {QStringLiteral("Twin"), 1.0, 2.0, 3.0, 4.0},
                            {QStringLiteral("Twin"), 5.0, 6.0, 7.0, 8.0},
                            {QStringLiteral("Comma"), QStringLiteral("0,5"), 6.5, QStringLiteral("x"), QVariant()},
                            {QStringLiteral("Huge"), 1e39, QStringLiteral(" 2 "), 3.0, 4.0}});
        Fixture::MakeTable(PathOf(TTableKind::Concrete), QStringLiteral("ConcreteEng"),
                           QStringLiteral("Concrete TEXT, L REAL, P REAL"), {{QStringLiteral("C"), 1.7, 0.000001}});
        Fixture::MakeTable(PathOf(TTableKind::Insulation), QStringLiteral("INSULATEng"),
                           QStringLiteral("Insulation TEXT, L REAL, P REAL"),
                           {{QStringLiteral("I"), 0.036, 0.000005}, {QStringLiteral("J"), 0.04, 0.00001}});
        Fixture::MakeTable(PathOf(TTableKind::Soil), QStringLiteral("SOILEng"), QStringLiteral("Soil TEXT, L REAL"),
                           {{QStringLiteral("S"), 2.0}});
        Fixture::MakeTable(PathOf(TTableKind::Floor), QStringLiteral("FloorEng"),
                           QStringLiteral("\"Floor construction\" TEXT, Z REAL, R REAL"),
                           emptyFloor ? QList<QVariantList>{} : QList<QVariantList>{{QStringLiteral("F"), 5e5, 0.1}});
    }

private slots:
    void init()
    {
        World = std::make_unique<Fixture::TWorld>();
        // The C locale is set before and after every test, so number texts do not depend on the
        // machine or on the previous test.
        QLocale::setDefault(QLocale::c());
    }
    void cleanup()
    {
        World.reset();
        QLocale::setDefault(QLocale::c());
    }

    void picksAreComparedWithTheFirstRowOfTheirName()
    {
        MakeTables(false);
        TCase saved;
        {
            TTableSet set(TLanguage::English, TNumberStyle{'.'});
            set.Open();
            set.Table(TTableKind::City)->MoveTo(2);  // the second "Twin", as the editor can leave it
            // Row 1 of the insulation table is J, the second of its two rows.
            set.Table(TTableKind::Insulation)->MoveTo(1);
            ReadCurrentPicks(set, saved);
            QCOMPARE(saved.Pick(TTableKind::City)->Name, QStringLiteral("Twin"));
            // Five cells: the name plus the four numbers, in column order; Cells[1] is T, which is
            // 5.0 in the second Twin.
            QCOMPARE(saved.Pick(TTableKind::City)->Cells.size(), 5);
            QCOMPARE(saved.Pick(TTableKind::City)->Cells[0].Column, QStringLiteral("City"));
            QCOMPARE(saved.Pick(TTableKind::City)->Cells[1].Value, QVariant(5.0));
            QCOMPARE(saved.Pick(TTableKind::Insulation)->Name, QStringLiteral("J"));
            // Opening picks the first "Twin": its four numbers differ from the row saved.
            const QVector<TCaseDifference> twins = ComparePicks(saved, set);
            QCOMPARE(twins.size(), 4);
            for (int i = 0; i < 4; ++i) {
                QCOMPARE(twins[i].Kind, TKind::ChangedValue);
                QCOMPARE(twins[i].Table, TTableKind::City);
                QCOMPARE(twins[i].Row, QStringLiteral("Twin"));
                // Saved T, V, RH, VJ are 5 to 8 from the second Twin, while the current values are
                // 1 to 4 from the first Twin.
                QCOMPARE(twins[i].Saved, QVariant(5.0 + i));
                QCOMPARE(twins[i].Current, QVariant(1.0 + i));
            }
            // With Anytown current, every pick is the first row of its name (J is the only J), so
            // the comparison finds nothing.
            set.Table(TTableKind::City)->MoveTo(0);
            ReadCurrentPicks(set, saved);
            QVERIFY(ComparePicks(saved, set).isEmpty());
        }

        // The tables change behind the case: a value, a deleted row, a new column, a
        // column removed.
        QVERIFY(TPlainConnection(PathOf(TTableKind::City)).Exec(QStringLiteral("UPDATE CityEng SET V = 7.25")));
        // With every concrete row deleted, the saved pick C can only be reported as a missing row.
        QVERIFY(TPlainConnection(PathOf(TTableKind::Concrete)).Exec(QStringLiteral("DELETE FROM ConcreteEng")));
        QVERIFY(TPlainConnection(PathOf(TTableKind::Insulation))
                    .Exec(QStringLiteral("ALTER TABLE INSULATEng ADD COLUMN Note TEXT DEFAULT 'new'")));
        QVERIFY(TPlainConnection(PathOf(TTableKind::Floor)).Exec(QStringLiteral("ALTER TABLE FloorEng DROP COLUMN R")));
        TTableSet set(TLanguage::English, TNumberStyle{'.'});
        set.Open();
        // Dragging Soil and L swaps their positions, so each is reported as a moved column with
        // its saved and current positions.
        set.Table(TTableKind::Soil)->MoveField(1, 0);  // dragged in the editor grid
        const QVector<TCaseDifference> found = ComparePicks(saved, set);
        // The test fixes the order of the report: City, Concrete, Insulation, Soil, Floor, with
        // Soil's columns in saved order; a new column has no saved value, and a dropped one has no
        // current value.
        const QVector<TCaseDifference> expected = {
            {TKind::ChangedValue, TTableKind::City, QStringLiteral("Anytown"), QStringLiteral("V"), 6.5, 7.25},
            {TKind::MissingRow, TTableKind::Concrete, QStringLiteral("C"), QString(), QVariant(), QVariant()},
            {TKind::NewColumn, TTableKind::Insulation, QStringLiteral("J"), QStringLiteral("Note"), QVariant(),
             QStringLiteral("new")},
            {TKind::MovedColumn, TTableKind::Soil, QStringLiteral("S"), QStringLiteral("Soil"), 0, 1},
            {TKind::MovedColumn, TTableKind::Soil, QStringLiteral("S"), QStringLiteral("L"), 1, 0},
            {TKind::MissingColumn, TTableKind::Floor, QStringLiteral("F"), QStringLiteral("R"), 0.1, QVariant()},
        };
        QCOMPARE(found.size(), expected.size());
        for (int i = 0; i < found.size(); ++i) {
            QCOMPARE(found[i].Kind, expected[i].Kind);
            QCOMPARE(found[i].Table, expected[i].Table);
            QCOMPARE(found[i].Row, expected[i].Row);
            QCOMPARE(found[i].Column, expected[i].Column);
            // SameCaseValue is used instead of QVariant equality, so a stored 6.5 and the literal
            // 6.5 match whatever their variant types.
            QVERIFY2(SameCaseValue(found[i].Saved, expected[i].Saved), qPrintable(found[i].Saved.toString()));
            QVERIFY2(SameCaseValue(found[i].Current, expected[i].Current), qPrintable(found[i].Current.toString()));
        }
    }

    void valuesCompareByKind()
    {
        // Numbers compare by value across the double and integer kinds, but a number never equals
        // its text, and null equals only null, not an empty string.
        QVERIFY(SameCaseValue(QVariant(5.0), QVariant(qlonglong(5))));
        QVERIFY(SameCaseValue(QVariant(), QVariant()));
        QVERIFY(!SameCaseValue(QVariant(), QVariant(QString())));
        QVERIFY(!SameCaseValue(QVariant(5.0), QVariant(QStringLiteral("5"))));
        // 2^53+1 and 2^53 become the same double, so these two differing integers would match if
        // converted to double.
        QVERIFY(!SameCaseValue(QVariant(qlonglong(9007199254740993LL)), QVariant(qlonglong(9007199254740992LL))));
        // Bytes become text, and infinity becomes the text "INF".
        QCOMPARE(CaseValueOf(QVariant(QByteArray("bytes"))), QVariant(QStringLiteral("bytes")));
        QCOMPARE(CaseValueOf(QVariant(std::numeric_limits<double>::infinity())), QVariant(QStringLiteral("INF")));
        // CaseValueText writes numbers with the given separator.
        QCOMPARE(CaseValueText(QVariant(0.5), ','), QStringLiteral("0,5"));
    }

    // Every row read by name gives what the current row gives when the editor stands on it:
    // the same float, or the same error text, under either separator; an empty table's
    // "first row" fails as an empty current row does.
    void namedRowsReadAsTheCurrentRow_data()
    {
        QTest::addColumn<char>("separator");
        QTest::newRow("full stop") << '.';
        QTest::newRow("comma") << ',';
    }
    void namedRowsReadAsTheCurrentRow()
    {
        QFETCH(char, separator);
        MakeTables(true);
        // Every table is read once by name into TNamedRows, which is then checked against the
        // editor's current row for each name.
        const TNamedRows named = TNamedRows::Load(QFile::encodeName(World->Tables()), TLanguage::English, separator);
        TTableSet set(TLanguage::English, TNumberStyle{separator});
        set.Open();
        const TCurrentRowCells current(set, separator);
        int compared = 0;
        for (TTableKind kind : AllTableKinds) {
            TTable* table = set.Table(kind);
            const QStringList names = table->ColumnValues(NameFieldName(TLanguage::English, kind));
            // Each table gets at least one pass, so the empty floor table is still compared
            // through First.
            for (int row = 0; row < std::max<int>(1, int(names.size())); ++row) {
                const TParsedRow* parsed = nullptr;
                if (names.isEmpty()) {
                    parsed = &named.First(kind);
                } else {
                    // The cursor goes to the first row of the name, because Find returns that row;
                    // the second Twin is therefore checked against the first.
                    table->MoveTo(int(names.indexOf(names[row])));
                    parsed = named.Find(kind, names[row].toStdString());
                    QVERIFY(parsed);
                    // Find's result is the same object as First exactly when the name's first row
                    // is the table's first row.
                    QCOMPARE(parsed == &named.First(kind), names.indexOf(names[row]) == 0);
                }
                // Positions 1 to 4 are tried on every table, even those with fewer number columns;
                // there, both sides must fail with the same text.
                for (int position = 1; position <= 4; ++position) {
                    const TParsedCell& cell = parsed->Cells[std::size_t(position)];
                    try {
                        const float value = current.Cell(kind, position);
                        QVERIFY2(cell.Error.empty(), cell.Error.c_str());
                        QCOMPARE(cell.Value, value);
                    } catch (const std::exception& e) {
                        // When the current row throws, the named cell must hold exactly the same
                        // message and no value is compared.
                        QCOMPARE(cell.Error, std::string(e.what()));
                    }
                    ++compared;
                }
            }
        }
        // 4 positions for each of 5 City, 1 Concrete, 2 Insulation and 1 Soil row, plus 1 pass for
        // the empty floor table, gives 40.
        QCOMPARE(compared, 4 * (5 + 1 + 2 + 1 + 1));
        // Name lookup is case sensitive.
        QVERIFY(!named.Find(TTableKind::City, "twin"));
        // "Twin" finds the first of the two rows, whose T is 1.
        QCOMPARE(named.Find(TTableKind::City, "Twin")->Cells[1].Value, 1.0f);
        // The text "0,5" reads as a number only when the separator is a comma.
        QCOMPARE(named.Find(TTableKind::City, "Comma")->Cells[1].Error.empty(), separator == ',');
    }

    void namedRowsNeedTheNameColumn()
    {
        MakeTables(false);
        // Renaming the name column leaves the soil table without the field that Load looks rows up
        // by.
        QVERIFY(TPlainConnection(PathOf(TTableKind::Soil))
                    .Exec(QStringLiteral("ALTER TABLE SOILEng RENAME COLUMN Soil TO Ground")));
        try {
            TNamedRows::Load(QFile::encodeName(World->Tables()), TLanguage::English, '.');
            QFAIL("loaded a table without its name column");
        } catch (const TDatabaseError& e) {
            // The error names the table file and the missing field.
            QCOMPARE(e.Message(), QStringLiteral("Table 'SOILEng.DB': field 'Soil' not found"));
        }
    }
};

QTEST_GUILESS_MAIN(TCasePicksTest)
#include "casepicks_test.moc"
