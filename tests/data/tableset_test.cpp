// One language's five tables, and the reference records filled from their current rows.
#include "DataFixture.h"

#include "calc/numtext.h"
#include "calc/slab.h"
#include "data/tables/TDataSource.h"
#include "data/tables/TDatabaseError.h"
#include "data/tables/TTable.h"
#include "data/study/TSlabReading.h"
#include "data/tables/TTableSet.h"

#include <QLocale>

#include <cmath>

using Fixture::TPlainConnection;

class TTableSetTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture::TWorld> World;

    QString PathOf(int number) const
    {
        // Numbers 1 to 5 become table kinds and then English file names in the tables directory.
        // For example, 3 is the insulation table, INSULATEng.DB.
        return World->Tables() + u'/' + TableFileName(TLanguage::English, TTableKind(number));
    }

    // The made-up reference rows of the worked examples, English files.
    void MakeEnglishTables()
    {
        // Each table name is the file's base name, which setCell depends on below. Each table has
        // one row, so its current row after an open is the row these values come from.
        World->PointAlias(World->Tables());
        Fixture::MakeTable(PathOf(1), QStringLiteral("CityEng"),
                           QStringLiteral("City TEXT, T REAL, V REAL, RH REAL, VJ REAL"),
                           {{QStringLiteral("Anytown"), 7.0, 6.5, 80.0, 11.0}});
        Fixture::MakeTable(PathOf(2), QStringLiteral("ConcreteEng"), QStringLiteral("Concrete TEXT, L REAL, P REAL"),
                           {{QStringLiteral("C"), 1.7, 0.000001}});
        Fixture::MakeTable(PathOf(3), QStringLiteral("INSULATEng"), QStringLiteral("Insulation TEXT, L REAL, P REAL"),
                           {{QStringLiteral("I"), 0.036, 0.000005}});
        Fixture::MakeTable(PathOf(4), QStringLiteral("SOILEng"), QStringLiteral("Soil TEXT, L REAL"),
                           {{QStringLiteral("S"), 2.0}});
        Fixture::MakeTable(PathOf(5), QStringLiteral("FloorEng"), QStringLiteral("Floor TEXT, Z REAL, R REAL"),
                           {{QStringLiteral("F"), 500000.0, 0.1}});
    }

private slots:
    void init()
    {
        World = std::make_unique<Fixture::TWorld>();
        // The C locale is made the default so that any locale-dependent number text in the code
        // under test does not vary with the machine's settings.
        QLocale::setDefault(QLocale::c());
    }
    void cleanup() { World.reset(); }

    void opensTheFiveTablesInOrder()
    {
        MakeEnglishTables();
        QVERIFY(QFile::remove(PathOf(3)));
        TTableSet set(TLanguage::English, TNumberStyle{'.'});
        for (int n = 1; n <= 5; ++n) {
            // Each of the numbers 1 to 5 has Table<n> and DataSource<n>, the data source is bound
            // to its table, and the table is a child of the set. Number 6 throws out_of_range.
            QCOMPARE(set.Table(n)->objectName(), QStringLiteral("Table%1").arg(n));
            QCOMPARE(set.DataSource(n)->objectName(), QStringLiteral("DataSource%1").arg(n));
            QCOMPARE(set.DataSource(n)->DataSet(), set.Table(n));
            QCOMPARE(set.findChild<TTable*>(QStringLiteral("Table%1").arg(n)), set.Table(n));
        }
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, set.Table(6));
        // Open goes in table order and stops at the first failure. Tables 1 and 2 are opened,
        // number 3 was removed and is named in the error, and 4 and 5 are never tried.
        try {
            set.Open();
            QFAIL("opened without the insulation table");
        } catch (const TDatabaseError& error) {
            QVERIFY2(error.Message().contains(QLatin1String("'INSULATEng.DB'")), error.what());
        }
        QVERIFY(set.Table(1)->Active() && set.Table(2)->Active());
        QVERIFY(!set.Table(3)->Active() && !set.Table(4)->Active() && !set.Table(5)->Active());
        QCOMPARE(TableFileName(TLanguage::Swedish, TTableKind::Insulation), QStringLiteral("INSULAT.DB"));
        QCOMPARE(TableFileName(TLanguage::English, TTableKind::Floor), QStringLiteral("FloorEng.DB"));
    }

    void readsTheTenCellsInOrderAndStopsAtTheFirstBadOne()
    {
        MakeEnglishTables();
        TTableSet set(TLanguage::English, TNumberStyle{'.'});
        set.Open();
        TSlabInput input;
        ReadSlabRecords(set, input, '.');
        QCOMPARE(input.Concrete.Conductivity, 1.7f);
        QCOMPARE(input.Soil.Conductivity, 2.0f);
        QCOMPARE(input.Insulation.Conductivity, 0.036f);
        QCOMPARE(input.City.Temperature, 7.0f);
        QCOMPARE(input.Concrete.Permeability, 0.000001f);
        QCOMPARE(input.Insulation.Permeability, 0.000005f);
        QCOMPARE(input.Floor.VapourResistance, 500000.0f);
        QCOMPARE(input.City.VapourContent, 6.5f);
        QCOMPARE(input.City.Column3, 80.0f);
        QCOMPARE(input.City.JulyVapourContent, 11.0f);
        // ReadSlabRecords leaves the floor heat resistance at 0. Only ReadFloorHeatResistance
        // reads the R column.
        QCOMPARE(input.Floor.HeatResistance, 0.0f);
        QCOMPARE(ReadFloorHeatResistance(set, '.'), 0.1f);

        // Every cell bad at once: the reads must name them one after the other.
        const struct {
            int Table;
            const char* Column;
        } order[] = {{2, "L"}, {4, "L"}, {3, "L"}, {1, "T"},  {2, "P"},
                     {3, "P"}, {5, "Z"}, {1, "V"}, {1, "RH"}, {1, "VJ"}};
        const auto setCell = [&](int k, const QVariant& value) {
            TPlainConnection plain(PathOf(order[k].Table));
            // The value is bound as a parameter, so text, NULL and numbers are stored as given.
            // With one row per table the update changes exactly that row.
            QVERIFY(plain.Exec(
                QStringLiteral("UPDATE %1 SET %2 = ?")
                    .arg(QFileInfo(PathOf(order[k].Table)).completeBaseName(), QLatin1String(order[k].Column)),
                {value}));
        };
        // Every cell gets its own bad text, "bad 0" to "bad 9", so each error shows which cell
        // stopped the read.
        for (int k = 0; k < 10; ++k)
            setCell(k, QStringLiteral("bad %1").arg(k));
        setCell(9, QString());  // a NULL cell reads as the empty text
        // Each round refreshes all tables so they see the external update. The round expects the
        // error for cell k, which shows that cells 0 to k-1 were read first. It then repairs cell
        // k, so the next round stops at k+1. In round 0 the read stops at concrete L with 'bad 0'.
        for (int k = 0; k < 10; ++k) {
            for (int n = 1; n <= 5; ++n)
                set.Table(n)->Refresh();
            const std::string expected = k == 9 ? "'' is not a valid floating point value"
                                                : "'bad " + std::to_string(k) + "' is not a valid floating point value";
            try {
                ReadSlabRecords(set, input, '.');
                QFAIL("read a bad cell");
            } catch (const ConversionError& error) {
                QCOMPARE(std::string(error.what()), expected);
            }
            setCell(k, 1.0);
        }
        for (int n = 1; n <= 5; ++n)
            set.Table(n)->Refresh();
        ReadSlabRecords(set, input, '.');
        QCOMPARE(input.City.JulyVapourContent, 1.0f);
        // The floor heat resistance stops only its own read.
        TPlainConnection plain(PathOf(5));
        // A comma in R does not trouble ReadSlabRecords, which never reads R. Only the floor read
        // depends on the separator it is given.
        QVERIFY(plain.Exec(QStringLiteral("UPDATE FloorEng SET R = '0,1'")));
        set.Table(5)->Refresh();
        ReadSlabRecords(set, input, '.');
        QVERIFY_THROWS_EXCEPTION(ConversionError, ReadFloorHeatResistance(set, '.'));
        QCOMPARE(ReadFloorHeatResistance(set, ','), 0.1f);
    }

    void aCellTheMessageCannotShowRawIsQuotedReadably_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("shown");  // between the quotes of the conversion error
        // The length 8 is passed so that the array keeps the embedded NUL and the bytes after it.
        // A blob is reported by its size, not its contents.
        QTest::newRow("blob") << QVariant(QByteArray("1.7\0abc\xff", 8)) << "(binary data, 8 bytes)";
        QTest::newRow("text with NUL") << QVariant(QStringLiteral("1.7") + QChar(0) + QStringLiteral("x")) << "1.7\\0x";
        QTest::newRow("tab, escape, backslash") << QVariant(QStringLiteral("1\t7\x1b\\")) << "1\\t7\\x1b\\\\";
        QTest::newRow("right-to-left override") << QVariant(QStringLiteral("\u202e7.1")) << "\\u202e7.1";
        // Backslashes are doubled only in the row that also needs escapes. Ordinary text, with its
        // backslash and surrounding spaces, is shown as stored.
        QTest::newRow("ordinary text as it is") << QVariant(QStringLiteral(" 1.7 kg\\m3 ")) << " 1.7 kg\\m3 ";
    }
    void aCellTheMessageCannotShowRawIsQuotedReadably()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, shown);
        MakeEnglishTables();
        {
            TPlainConnection plain(PathOf(2));
            // Concrete L is the first cell read, so the conversion error is about exactly this
            // stored value.
            QVERIFY(plain.Exec(QStringLiteral("UPDATE ConcreteEng SET L = ?"), {stored}));
        }
        TTableSet set(TLanguage::English, TNumberStyle{'.'});
        set.Open();
        TSlabInput input;
        try {
            ReadSlabRecords(set, input, '.');
            QFAIL("read a cell that is no number");
        } catch (const ConversionError& error) {
            QCOMPARE(QString::fromUtf8(error.what()),
                     QStringLiteral("'%1' is not a valid floating point value").arg(shown));
        }
    }

    void readsFollowTheCurrentColumnOrderAndTheNumberStyle()
    {
        MakeEnglishTables();
        TTableSet set(TLanguage::English, TNumberStyle{'.'});
        set.Open();
        // This moves City's field 2, V, to position 1. The read goes by field position, so
        // temperature takes 6.5 and vapour content takes 7.
        set.Table(1)->MoveField(2, 1);
        TSlabInput input;
        ReadSlabRecords(set, input, '.');
        QCOMPARE(input.City.Temperature, 6.5f);
        QCOMPARE(input.City.VapourContent, 7.0f);

        // A set of windows that type commas: its cells are written with commas too.
        TTableSet comma(TLanguage::English, TNumberStyle{','});
        comma.Open();
        // A set made with the comma style shows the stored 1.7 as "1,7". It reads back correctly
        // only when the comma separator is passed.
        QCOMPARE(comma.Table(2)->FieldText(1), QStringLiteral("1,7"));
        ReadSlabRecords(comma, input, ',');
        QCOMPARE(input.Concrete.Conductivity, 1.7f);
        try {
            ReadSlabRecords(comma, input, '.');
            QFAIL("read a comma under a full stop");
        } catch (const ConversionError& error) {
            QCOMPARE(std::string(error.what()), std::string("'1,7' is not a valid floating point value"));
        }
    }

    void emptyTablesAndMissingColumns()
    {
        MakeEnglishTables();
        TTableSet set(TLanguage::English, TNumberStyle{'.'});
        set.Open();
        // Deleting every soil row leaves no current row, and the soil cell reads as empty text.
        while (!set.Table(4)->IsEmpty())
            set.Table(4)->Delete();
        TSlabInput input;
        try {
            ReadSlabRecords(set, input, '.');
            QFAIL("read an empty table");
        } catch (const ConversionError& error) {
            QCOMPARE(std::string(error.what()), std::string("'' is not a valid floating point value"));
        }
        // Fewer columns than the read needs: a message, never a read past the end.
        QVERIFY(QFile::remove(PathOf(1)));
        Fixture::MakeTable(PathOf(1), QStringLiteral("CityEng"), QStringLiteral("City TEXT, T REAL, V REAL"),
                           {{QStringLiteral("A"), 1.0, 2.0}});
        // The table is closed and opened again after the file is replaced, so it sees the
        // three-column CityEng.
        set.Table(1)->Close();
        set.Table(1)->Open(QStringLiteral("Vilo"), QStringLiteral("CityEng.DB"));
        // A soil row with L 2 lets the read get past the soil cell and reach the city columns.
        set.Table(4)->Insert();
        set.Table(4)->SetFieldText(1, QStringLiteral("2"));
        set.Table(4)->Post();
        try {
            ReadSlabRecords(set, input, '.');
            QFAIL("read past the last column");
        } catch (const TDatabaseError& error) {
            // Positions count from 0: City 0, T 1, V 2. RH, the first city cell that is missing,
            // is position 3.
            QVERIFY2(error.Message().contains(QLatin1String("'CityEng.DB'")) &&
                         error.Message().contains(QLatin1String("position 3")),
                     error.what());
        }
    }

    void everyDefaultRowCalculates_data()
    {
        QTest::addColumn<TLanguage>("language");
        QTest::newRow("English") << TLanguage::English;
        QTest::newRow("Swedish") << TLanguage::Swedish;
    }
    void everyDefaultRowCalculates()
    {
        QFETCH(TLanguage, language);
        TTableSet set(language, TNumberStyle{'.'});
        // Each language's default tables are read through every row, under each of the four
        // floor-covering and vapour-barrier combinations.
        set.Open();  // the default tables, seeded into this test's own data directory
        int calculated = 0;
        for (int number = 1; number <= 5; ++number) {
            TTable* table = set.Table(number);
            for (int row = 0; row < table->RecordCount(); ++row) {
                for (int n = 1; n <= 5; ++n)
                    set.Table(n)->First();
                table->MoveTo(row);
                for (int flags = 0; flags < 4; ++flags) {
                    TSlabInput input;
                    input.IndoorTemp = 20;
                    input.Width = 10;
                    input.Length = 15;
                    input.ConcreteThickness = 0.1f;
                    input.InsulationThickness = 0.1f;
                    input.MoistureSupplement = 4;
                    input.HasFloorCovering = flags & 1;
                    input.HasVapourBarrier = flags & 2;
                    const QString what = QStringLiteral("%1 row %2 '%3', flags %4")
                                             .arg(table->TableName())
                                             .arg(row)
                                             .arg(table->FieldText(0))
                                             .arg(flags);
                    try {
                        // The separator comes from the set's own number style, the same style used
                        // to show its cells.
                        ReadSlabRecords(set, input, set.NumberStyle().DecimalSeparator);
                        if (input.HasFloorCovering)
                            input.Floor.HeatResistance =
                                ReadFloorHeatResistance(set, set.NumberStyle().DecimalSeparator);
                        const TSlabResult result = CalculateSlab(input);
                        QVERIFY2(std::isfinite(result.ConcreteTopRH) && result.ConcreteTopRH > 0, qPrintable(what));
                        // A July relative humidity is present exactly when there is a floor
                        // covering.
                        QCOMPARE(result.JulyRH.has_value(), input.HasFloorCovering);
                        ++calculated;
                    } catch (const std::exception& error) {
                        QFAIL(qPrintable(what + QStringLiteral(": ") + QString::fromUtf8(error.what())));
                    }
                }
            }
        }
        // Each row of each table adds 4 calculations, so the bound, 4 × 50 = 200, requires the
        // default tables to hold at least 50 rows in total.
        QVERIFY(calculated >= 4 * (18 + 6 + 10 + 7 + 9));
    }
};

QTEST_GUILESS_MAIN(TTableSetTest)
#include "tableset_test.moc"
