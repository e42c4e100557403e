// The table component on small tables, in a file and on a server alike: current row,
// columns, moves and their flags, locate, row states, insert order, delete and refresh.
#include "DataFixture.h"

#include "data/tables/TDatabaseError.h"
#include "data/tables/TFieldError.h"
#include "data/NumberText.h"
#include "data/tables/TTable.h"

#include <QLocale>
#include <QSignalSpy>

#include <functional>

using Fixture::TPlainConnection;

// Each test function runs once per row of initTestCase_data, once on a file and once on a server.
// init builds a fresh world and place and writes the Soil table before every test, so no test sees
// another's changes.
class TTableTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture::TWorld> World;
    // The place the tables live in, a folder or a server, chosen by the global data row. It is
    // built with a reference to World, which is why cleanup resets it first.
    std::unique_ptr<Fixture::TPlace> Place;
    // The full path of File in the place; the keyed tests point it at World->Tables() instead,
    // because they write their file directly with Fixture::MakeTable.
    QString Path;
    QString File;  // the file name of the table under test

    // Five soils: a name, a conductivity and a note, rowids 1..5.
    void MakeSoils()
    {
        // File and Path are set again on every init, undoing any reassignment a keyed test made in
        // the previous run.
        File = QStringLiteral("Soil.db");
        Path = Place->Path(File);
        // Note holds 1 to 5, so after a column move the first cell of Clay reads "1", with no
        // decimal part.
        Place->Make(File, QStringLiteral("Name TEXT, Lambda REAL, Note REAL"),
                    {{QStringLiteral("Clay"), 1.5, 1.0},
                     {QStringLiteral("Sand"), 2.0, 2.0},
                     {QStringLiteral("Rock"), 3.5, 3.0},
                     {QStringLiteral("Peat"), 0.5, 4.0},
                     {QStringLiteral("Till"), 0.13, 5.0}});
    }
    // Opens whatever File currently names, so the keyed tests that reassign File open their own
    // table here.
    void Open(TTable& table) const { Place->Open(table, File); }
    // Reads what the place has stored, not the table's pending buffer; QList::value gives a null
    // QVariant for a row or column past the end, so a missing cell compares as null instead of
    // failing.
    QVariant StoredCell(int row, int column) const { return Place->Stored(File).value(row).value(column); }

private slots:
    // Global data: QFETCH_GLOBAL in init reads this row, and QTest runs every test function under
    // both rows.
    void initTestCase_data()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("file") << false;
        QTest::newRow("server") << true;
    }
    void init()
    {
        QFETCH_GLOBAL(bool, server);
        World = std::make_unique<Fixture::TWorld>();
        Place = std::make_unique<Fixture::TPlace>(server, *World);
        Place->PointAlias(*World);
        // Each test starts from the C locale, so "1.5" is the expected text;
        // cellTextsFollowTheNumberStyle changes the default, and this line restores it for the
        // next test.
        QLocale::setDefault(QLocale::c());
        MakeSoils();
    }
    // Place is reset before World because Place was built from *World.
    void cleanup()
    {
        Place.reset();
        World.reset();
    }

    void opensByAliasWithFirstRowCurrent()
    {
        TTable table;
        // The alias was pointed at the place by PointAlias in init, so one call works for both the
        // file and the server rows.
        table.Open(QStringLiteral("Vilo"), QStringLiteral("Soil.db"));
        QVERIFY(table.Active());
        QCOMPARE(table.TableName(), QStringLiteral("Soil.db"));
        // A server table has no file, so FilePath is empty there.
        QCOMPARE(table.FilePath(), Place->Server() ? QString() : Path);
        QCOMPARE(table.RecordCount(), 5);
        // Row numbers start at 0; opening makes the first row current and sets Bof but not Eof.
        QCOMPARE(table.RecNo(), 0);
        QVERIFY(table.Bof());
        QVERIFY(!table.Eof());
        QVERIFY(table.CanModify());
        QCOMPARE(table.State(), TDataSetState::Browse);
        QCOMPARE(table.FieldNames(), QStringList({"Name", "Lambda", "Note"}));
        QCOMPARE(table.FieldText(0), QStringLiteral("Clay"));
        QCOMPARE(table.FieldText(1), QStringLiteral("1.5"));
        // ColumnValues reads the named column across every row in table order, independent of the
        // current row.
        QCOMPARE(table.ColumnValues(QStringLiteral("Name")), QStringList({"Clay", "Sand", "Rock", "Peat", "Till"}));
    }

    // The owner's style, never the locale: a Swedish locale changes nothing by itself.
    void cellTextsFollowTheNumberStyle()
    {
        TTable table;
        Open(table);
        // Last makes Till current, whose Lambda is 0.13.
        table.Last();
        QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
        // Still a full stop after the default locale became Swedish: only the table's own number
        // style decides the separator.
        QCOMPARE(table.FieldText(1), QStringLiteral("0.13"));
        table.SetNumberStyle(TNumberStyle{','});
        QCOMPARE(table.FieldText(1), QStringLiteral("0,13"));
        QCOMPARE(table.DisplayText(QStringLiteral("Lambda")), QStringLiteral("0,13"));
        // DisplayText finds the column whatever the case of the name, and gives an empty string
        // for an unknown name instead of throwing.
        QCOMPARE(table.DisplayText(QStringLiteral("lambda")), QStringLiteral("0,13"));
        QCOMPARE(table.DisplayText(QStringLiteral("Missing")), QString());
        // A typed number goes through the same grammar: only the style's separator.
        QVERIFY_THROWS_EXCEPTION(TFieldError, table.SetFieldText(1, QStringLiteral("0.25")));
        // Changing a field in Browse starts an edit; Post writes 0.25 into Till's row, index 4.
        table.SetFieldText(1, QStringLiteral("0,25"));
        table.Post();
        QCOMPARE(StoredCell(4, 1).toDouble(), 0.25);
    }

    void movedColumnsRenumberPositionsButNotTheFile()
    {
        TTable table;
        Open(table);
        QSignalSpy moved(&table, &TTable::FieldMoved);
        QSignalSpy layout(&table, &TTable::LayoutChanged);
        // Moves Note from position 2 to 0: Name, Lambda, Note becomes Note, Name, Lambda.
        table.MoveField(2, 0);
        QCOMPARE(table.FieldNames(), QStringList({"Note", "Name", "Lambda"}));
        QCOMPARE(table.FieldText(0), QStringLiteral("1"));
        QCOMPARE(table.FieldText(2), QStringLiteral("1.5"));
        // FieldIndex follows the new order and gives -1 for a name that is not there.
        QCOMPARE(table.FieldIndex(QStringLiteral("Lambda")), 2);
        QCOMPARE(table.FieldIndex(QStringLiteral("None")), -1);
        QCOMPARE(moved.count(), 1);
        // A single move emits one FieldMoved and one LayoutChanged; NotifyLayoutChanged adds one
        // more LayoutChanged by itself.
        QCOMPARE(layout.count(), 1);
        table.NotifyLayoutChanged();
        QCOMPARE(layout.count(), 2);
        // A second table on the same file shows the stored order, so the move changed only this
        // table's view.
        TTable fresh;
        Open(fresh);
        QCOMPARE(fresh.FieldNames(), QStringList({"Name", "Lambda", "Note"}));
        // Past the last column: a message naming the table and the position.
        try {
            // With three columns the positions are 0 to 2, so 3 is one past the end.
            table.FieldText(3);
            QFAIL("read past the last column");
        } catch (const TDatabaseError& error) {
            QVERIFY2(error.Message().contains(QLatin1String("'Soil.db'")) &&
                         error.Message().contains(QLatin1String("position 3")),
                     error.what());
        }
    }

    void moveFlags_data()
    {
        // Traces: "N P P" goes to row 1, back to row 0 with Bof still false because that move
        // succeeded, and the third step fails and sets Bof. "+3 N N" reaches row 3, Next lands on
        // row 4 with Eof false, and the next Next sets Eof. "+10" stops at row 4 with Eof set.
        QTest::addColumn<QString>("steps");  // F first, P prior, N next, L last, +n / -n MoveBy, Lo locate Rock
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("bof");
        QTest::addColumn<bool>("eof");
        QTest::newRow("opened") << "" << 0 << true << false;
        QTest::newRow("prior on the first row") << "P" << 0 << true << false;
        QTest::newRow("next") << "N" << 1 << false << false;
        QTest::newRow("next then prior reaches the first row") << "N P" << 0 << false << false;
        QTest::newRow("a further step back") << "N P P" << 0 << true << false;
        QTest::newRow("last") << "L" << 4 << false << true;
        QTest::newRow("last then next") << "L N" << 4 << false << true;
        QTest::newRow("next onto the last row") << "+3 N" << 4 << false << false;
        QTest::newRow("a step past the last row") << "+3 N N" << 4 << false << true;
        QTest::newRow("first after last") << "L F" << 0 << true << false;
        QTest::newRow("move by too far") << "+10" << 4 << false << true;
        QTest::newRow("move back too far") << "L -10" << 0 << true << false;
        QTest::newRow("locate") << "Lo" << 2 << false << false;
    }
    void moveFlags()
    {
        QFETCH(QString, steps);
        TTable table;
        Open(table);
        QSignalSpy moves(&table, &TTable::CurrentRowChanged);
        int expectedSignals = 0;
        // SkipEmptyParts turns the empty string of the "opened" row into no steps at all.
        for (const QString& step : steps.split(u' ', Qt::SkipEmptyParts)) {
            if (step == QLatin1String("F"))
                table.First();
            else if (step == QLatin1String("P"))
                table.Prior();
            else if (step == QLatin1String("N"))
                table.Next();
            else if (step == QLatin1String("L"))
                table.Last();
            else if (step == QLatin1String("Lo"))
                QVERIFY(table.Locate(QStringLiteral("Name"), QStringLiteral("Rock")));
            else
                table.MoveBy(step.toInt());
            // One CurrentRowChanged is expected per call, even for a move that stays on its row,
            // such as Prior on the first row.
            ++expectedSignals;
        }
        QTEST(table.RecNo(), "row");
        QTEST(table.Bof(), "bof");
        QTEST(table.Eof(), "eof");
        QCOMPARE(moves.count(), expectedSignals);
    }

    void emptyAndSingleRowTables()
    {
        Place->Make(QStringLiteral("Empty.db"), QStringLiteral("Name TEXT, Lambda REAL"), {});
        TTable empty;
        Place->Open(empty, QStringLiteral("Empty.db"));
        QVERIFY(empty.IsEmpty());
        // An empty table has no current row, -1, and sets Bof and Eof together.
        QCOMPARE(empty.RecNo(), -1);
        QVERIFY(empty.Bof() && empty.Eof());
        // Moves on an empty table are expected to return without throwing.
        empty.Next();
        empty.Last();
        // With no current row a field reads as an empty string.
        QCOMPARE(empty.FieldText(1), QString());
        // Even an empty partial key matches nothing when there are no rows.
        QVERIFY(!empty.Locate(QStringLiteral("Name"), QString(), TLocateOption::PartialKey));
        QVERIFY_THROWS_EXCEPTION(TDatabaseError, empty.Delete());
        // Edit on an empty table starts a new row.
        empty.Edit();
        QCOMPARE(empty.State(), TDataSetState::Insert);
        // The pending new row is counted before it is posted.
        QCOMPARE(empty.RecordCount(), 1);
        // Cancel drops the unposted row, so the table is empty again with both flags set.
        empty.Cancel();
        QVERIFY(empty.IsEmpty() && empty.Bof() && empty.Eof());

        Place->Make(QStringLiteral("One.db"), QStringLiteral("Name TEXT"), {{QStringLiteral("Only")}});
        TTable one;
        Place->Open(one, QStringLiteral("One.db"));
        QVERIFY(one.Bof() && !one.Eof());
        // Next from the only row fails: Eof is set and the row stays at 0.
        one.Next();
        QVERIFY(!one.Bof() && one.Eof());
        QCOMPARE(one.RecNo(), 0);
    }

    void locate_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("options");
        QTest::addColumn<int>("row");  // -1: not found, current row stays
        const int whole = 0;
        // QTest data has no column type for the option flags, so they travel as an int and locate
        // turns them back with TLocateOptions.
        const int prefix = int(TLocateOption::CaseInsensitive) | int(TLocateOption::PartialKey);
        QTest::newRow("whole name") << QStringLiteral("Östersund") << whole << 1;
        // Without CaseInsensitive the case must match exactly.
        QTest::newRow("whole name, other case") << QStringLiteral("östersund") << whole << -1;
        // Without PartialKey the value must equal the whole cell.
        QTest::newRow("leading part of a whole name") << QStringLiteral("Öster") << whole << -1;
        // Umeå is in rows 2 and 3; the search starts at row 3 yet finds row 2, so Locate searches
        // from the top, not from the current row.
        QTest::newRow("first of two equal names") << QStringLiteral("Umeå") << whole << 2;
        QTest::newRow("prefix, lower-case umlaut") << QStringLiteral("öst") << prefix << 1;
        QTest::newRow("prefix, upper-case") << QStringLiteral("UME") << prefix << 2;
        // Case folding turns ß into ss, so the prefix STRASS matches Straße.
        QTest::newRow("prefix, sharp s folds to ss") << QStringLiteral("STRASS") << prefix << 4;
        // A letter followed by a combining mark matches the single precomposed character stored in
        // Ånge.
        QTest::newRow("prefix, decomposed umlaut") << QStringLiteral("A\u030Ang") << prefix << 5;
        QTest::newRow("prefix, no match") << QStringLiteral("x") << prefix << -1;
        QTest::newRow("whole, ignoring case") << QStringLiteral("LULEÅ") << int(TLocateOption::CaseInsensitive) << 0;
    }
    void locate()
    {
        QFETCH(QString, value);
        QFETCH(int, options);
        QFETCH(int, row);
        Place->Make(QStringLiteral("City.db"), QStringLiteral("Stad TEXT, T REAL"),
                    {{QStringLiteral("Luleå"), 1.0},
                     {QStringLiteral("Östersund"), 2.0},
                     {QStringLiteral("Umeå"), 3.0},
                     {QStringLiteral("Umeå"), 4.0},
                     {QStringLiteral("Straße"), 5.0},
                     {QStringLiteral("Ånge"), 6.0}});
        TTable table;
        Place->Open(table, QStringLiteral("City.db"));
        // Row 3 lies in neither answer for a prefix, so a failed search shows as RecNo staying at
        // 3.
        table.MoveTo(3);
        const bool found = table.Locate(QStringLiteral("Stad"), value, TLocateOptions(options));
        QCOMPARE(found, row >= 0);
        QCOMPARE(table.RecNo(), row >= 0 ? row : 3);
    }

    void locateUnknownFieldThrows()
    {
        TTable table;
        Open(table);
        // An unknown column throws in Locate, unlike DisplayText, which answers with an empty
        // string.
        QVERIFY_THROWS_EXCEPTION(TDatabaseError, table.Locate(QStringLiteral("Stad"), QStringLiteral("Clay")));
    }

    void readersSeeThePendingRowUntilItIsPosted()
    {
        TTable table;
        Open(table);
        // Row 1 is Sand, whose stored Lambda is 2.0.
        table.Next();
        QSignalSpy states(&table, &TTable::StateChanged);
        QSignalSpy changed(&table, &TTable::RowsChanged);
        // Setting a field in Browse starts the edit itself: one StateChanged and one RowsChanged
        // carrying row 1.
        table.SetFieldText(1, QStringLiteral("2.25"));
        QCOMPARE(table.State(), TDataSetState::Edit);
        QVERIFY(table.Modified());
        QCOMPARE(table.FieldText(1), QStringLiteral("2.25"));
        QCOMPARE(table.CellText(1, 1), QStringLiteral("2.25"));
        QCOMPARE(states.count(), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), 1);
        // The store still holds 2.0, because the pending value is only in the table.
        QCOMPARE(StoredCell(1, 1).toDouble(), 2.0);

        // Leaving the row writes it.
        table.Next();
        QCOMPARE(table.State(), TDataSetState::Browse);
        QCOMPARE(table.RecNo(), 2);
        // Moving on posted the row to the store.
        QCOMPARE(StoredCell(1, 1).toDouble(), 2.25);

        // Cancel drops the change; an emptied cell stores NULL.
        table.SetFieldText(0, QStringLiteral("Gravel"));
        table.Cancel();
        QCOMPARE(table.FieldText(0), QStringLiteral("Rock"));
        // An empty text is stored as NULL and read back as an empty string.
        table.SetFieldText(1, QString());
        table.Post();
        QVERIFY(StoredCell(2, 1).isNull());
        QCOMPARE(table.FieldText(1), QString());

        // Setting the same value again starts no edit.
        table.SetFieldText(0, QStringLiteral("Rock"));
        // An equal value leaves the state in Browse, so no edit and no write happen.
        QCOMPARE(table.State(), TDataSetState::Browse);
    }

    void aTextTheColumnCannotTakeChangesNothing()
    {
        TTable table;
        Open(table);
        try {
            // Under the C locale only a full stop is a decimal separator, so a comma is refused.
            table.SetFieldText(1, QStringLiteral("1,5"));
            QFAIL("accepted a comma under a full-stop locale");
        } catch (const TFieldError& error) {
            QCOMPARE(QString::fromUtf8(error.what()),
                     QStringLiteral("'1,5' is not a valid floating point value for field 'Lambda'"));
        }
        // A refused text leaves the state in Browse and the cell as it was.
        QCOMPARE(table.State(), TDataSetState::Browse);
        QCOMPARE(table.FieldText(1), QStringLiteral("1.5"));
        // 1E400 lies beyond the range of a double, so it is refused as well.
        QVERIFY_THROWS_EXCEPTION(TFieldError, table.SetFieldText(1, QStringLiteral("1E400")));
        // A pasted tab or NUL is shown, not acted on or cut off.
        try {
            // A NUL is appended after the tab; the message below shows the two as \t and \0.
            table.SetFieldText(1, QStringLiteral("1\t5") + QChar(0));
            QFAIL("accepted a tab");
        } catch (const TFieldError& error) {
            QCOMPARE(QString::fromUtf8(error.what()),
                     QStringLiteral("'1\\t5\\0' is not a valid floating point value for field 'Lambda'"));
        }
        // A text column takes any text.
        table.SetFieldText(0, QStringLiteral("1,5 m clay"));
        QCOMPARE(table.FieldText(0), QStringLiteral("1,5 m clay"));
    }

    void insertedRowsKeepTheirPlace()
    {
        TTable table;
        Open(table);
        // Row 2 is Rock; Insert puts the new row in its place and moves Rock down to 3.
        table.MoveTo(2);
        QSignalSpy inserted(&table, &TTable::RowsInserted);
        table.Insert();
        QCOMPARE(inserted.count(), 1);
        // RowsInserted carries the index of the new row, and RecordCount already counts it.
        QCOMPARE(inserted.at(0).at(0).toInt(), 2);
        QCOMPARE(table.State(), TDataSetState::Insert);
        QCOMPARE(table.RecNo(), 2);
        QCOMPARE(table.RecordCount(), 6);
        QCOMPARE(table.FieldText(0), QString());
        table.SetFieldText(0, QStringLiteral("Silt"));
        QCOMPARE(table.ColumnValues(QStringLiteral("Name")),
                 QStringList({"Clay", "Sand", "Silt", "Rock", "Peat", "Till"}));
        // Before Post the store still has five names.
        QCOMPARE(Place->Names(File).size(), 5);
        table.Post();
        // Rowids 1..5 leave no gap: the file was renumbered in the same transaction.
        QCOMPARE(Place->Names(File), QStringList({"Clay", "Sand", "Silt", "Rock", "Peat", "Till"}));

        // At the top, and appended at the end, also after the renumbering.
        table.First();
        table.Insert();
        table.SetFieldText(0, QStringLiteral("Loam"));
        table.Append();  // posts the first new row
        table.SetFieldText(0, QStringLiteral("Chalk"));
        table.Post();
        const QStringList expected{"Loam", "Clay", "Sand", "Silt", "Rock", "Peat", "Till", "Chalk"};
        QCOMPARE(Place->Names(File), expected);
        // Rows read before the renumbering can still be changed.
        table.MoveTo(4);
        table.SetFieldText(1, QStringLiteral("3"));
        table.Post();
        QCOMPARE(table.FieldText(0), QStringLiteral("Rock"));
        // Refresh reads the file again; the order matches and the current row stays at 4.
        table.Refresh();
        QCOMPARE(table.ColumnValues(QStringLiteral("Name")), expected);
        QCOMPARE(table.RecNo(), 4);

        // A table opened fresh on the file sees the same order and the value 3 posted above.
        TTable reopened;
        Open(reopened);
        QCOMPARE(reopened.ColumnValues(QStringLiteral("Name")), expected);
        reopened.MoveTo(4);
        QCOMPARE(reopened.FieldText(1), QStringLiteral("3"));
    }

    // Gives the message of a TDatabaseError, or an empty string when the action throws nothing;
    // other exception types pass through.
    static QString MessageOf(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const TDatabaseError& error) {
            return error.Message();
        }
        return QString();
    }

    // Every cell of the table as the program shows it, and the same for the file read anew.
    static QList<QStringList> Cells(const TTable& table)
    {
        QList<QStringList> rows;
        for (int row = 0; row < table.RecordCount(); ++row) {
            QStringList cells;
            for (int position = 0; position < table.FieldCount(); ++position)
                cells << table.CellText(row, position);
            rows << cells;
        }
        return rows;
    }
    // A new table on File reads what was written, so comparing it with Cells of the working table
    // shows that the buffer and the file agree.
    QList<QStringList> CellsInTheFile() const
    {
        TTable fresh;
        Place->Open(fresh, File);
        return Cells(fresh);
    }

    void tablesWithARowNumberColumnOfTheirOwn_data()
    {
        QTest::addColumn<QString>("first");        // the declaration of the first column
        QTest::addColumn<QVariantList>("values");  // its three stored values
        QTest::addColumn<bool>("key");             // whether it is the row number itself
        QTest::newRow("INTEGER PRIMARY KEY") << "Id INTEGER PRIMARY KEY" << QVariantList{1, 2, 3} << true;
        QTest::newRow("key declared apart") << "Id integer, PRIMARY KEY (Id)" << QVariantList{1, 2, 3} << true;
        QTest::newRow("AUTOINCREMENT") << "Id INTEGER PRIMARY KEY AUTOINCREMENT" << QVariantList{1, 2, 3} << true;
        // A key named rowid can start at 0; as an INTEGER PRIMARY KEY it is still the row number.
        QTest::newRow("a key named rowid") << "rowid INTEGER PRIMARY KEY" << QVariantList{0, 1, 2} << true;
        // In SQLite an INTEGER PRIMARY KEY declared DESC is not an alias of the rowid, so this
        // column is an ordinary column.
        QTest::newRow("descending: no row number") << "Id INTEGER PRIMARY KEY DESC" << QVariantList{1, 2, 3} << false;
        // These rows use a column that has the name of a row number but holds its own values; the
        // OID row has a duplicate, 7, so those values cannot be row numbers.
        QTest::newRow("column rowid") << "rowid TEXT" << QVariantList{"r1", "r2", "r3"} << false;
        QTest::newRow("column _rowid_") << "_rowid_ REAL" << QVariantList{10.5, 20.5, 30.5} << false;
        QTest::newRow("column OID") << "OID INTEGER" << QVariantList{7, 7, 9} << false;
    }
    void tablesWithARowNumberColumnOfTheirOwn()
    {
        // Declaring how a file's rows are numbered is done only through the file form, so these
        // cases skip the server row.
        if (Place->Server())
            QSKIP("a column that is the row number itself, or none, is a file's own");
        // Rows stored one after the other leave no room: a row between them renumbers the file.
        QFETCH(QString, first);
        QFETCH(QVariantList, values);
        QFETCH(bool, key);
        File = QStringLiteral("Keyed.db");
        Path = World->Tables() + QStringLiteral("/Keyed.db");
        // A key given as a table constraint must follow every column, so that case gets its own
        // full column list.
        const QString columns = first.contains(QLatin1String("PRIMARY KEY ("))
                                    ? QStringLiteral("Id integer, Name TEXT, Lambda REAL, PRIMARY KEY (Id)")
                                    : first + QStringLiteral(", Name TEXT, Lambda REAL");
        Fixture::MakeTable(Path, QStringLiteral("Keyed"), columns,
                           {{values[0], QStringLiteral("Clay"), 1.5},
                            {values[1], QStringLiteral("Sand"), 2.0},
                            {values[2], QStringLiteral("Rock"), 3.5}});
        TTable table;
        Open(table);
        QVERIFY(table.CanModify());
        QStringList shown;
        // Doubles are shown through FormatNumberText with a full stop, for example 10.5 as "10.5";
        // other values are shown through toString.
        for (const QVariant& value : values)
            shown << (value.typeId() == QMetaType::Double ? FormatNumberText(value.toDouble(), '.') : value.toString());
        QCOMPARE(table.ColumnValues(table.FieldName(0)), shown);

        // Row 1 is Sand; the new row goes before it, and Name is at position 1 because the first
        // column is the key.
        table.MoveTo(1);
        table.Insert();
        table.SetFieldText(1, QStringLiteral("Silt"));
        table.Post();
        // After Post the new row is still current, so this change is an edit of the row just
        // written.
        table.SetFieldText(2, QStringLiteral("0.7"));
        table.Post();
        QCOMPARE(table.ColumnValues(QStringLiteral("Name")), QStringList({"Clay", "Silt", "Sand", "Rock"}));
        QCOMPARE(Cells(table), CellsInTheFile());
        QCOMPARE(table.FieldText(2), QStringLiteral("0.7"));
        // Key values are renumbered when a row is placed between others, so only their rising
        // order is checked.
        if (key) {
            // The key column shows each row's number, in the file's order.
            for (int row = 1; row < table.RecordCount(); ++row)
                QVERIFY(table.CellText(row - 1, 0).toLongLong() < table.CellText(row, 0).toLongLong());
        } else {
            // A column of the user's own keeps its values.
            QCOMPARE(table.ColumnValues(table.FieldName(0)), QStringList({shown[0], QString(), shown[1], shown[2]}));
        }

        // Next moves from Silt onto Sand, the row that Delete removes.
        table.Next();
        table.Delete();
        table.Append();
        table.SetFieldText(1, QStringLiteral("Peat"));
        table.Post();
        table.First();
        table.SetFieldText(2, QStringLiteral("1.25"));
        table.Post();
        QCOMPARE(table.ColumnValues(QStringLiteral("Name")), QStringList({"Clay", "Silt", "Rock", "Peat"}));
        QCOMPARE(Cells(table), CellsInTheFile());
        table.Refresh();
        QCOMPARE(table.ColumnValues(QStringLiteral("Name")), QStringList({"Clay", "Silt", "Rock", "Peat"}));
    }

    void aKeyTypedByTheUserIsTheRowNumber()
    {
        if (Place->Server())
            QSKIP("a column that is the row number itself, or none, is a file's own");
        File = QStringLiteral("Keyed.db");
        Path = World->Tables() + QStringLiteral("/Keyed.db");
        // Id comes second, so position 1 holds the key and position 0 holds Name.
        Fixture::MakeTable(Path, QStringLiteral("Keyed"), QStringLiteral("Name TEXT, Id INTEGER PRIMARY KEY"),
                           {{QStringLiteral("Clay"), 1}, {QStringLiteral("Sand"), 2}});
        TTable table;
        Open(table);
        table.Append();
        table.SetFieldText(0, QStringLiteral("Rock"));
        table.SetFieldText(1, QStringLiteral("70"));
        table.Post();
        // A key changed in a stored row moves it to that number; it can be changed again.
        table.First();
        // Clay's key changes from 1 to 50; the next edit below must still find the row by its new
        // key.
        table.SetFieldText(1, QStringLiteral("50"));
        table.Post();
        table.SetFieldText(0, QStringLiteral("Clay, dry"));
        table.Post();
        // The rows keep their places on screen until a refresh shows the file's order.
        QCOMPARE(table.ColumnValues(QStringLiteral("Id")), QStringList({"50", "2", "70"}));
        table.Refresh();
        QCOMPARE(Cells(table), CellsInTheFile());
        TPlainConnection plain(Path);
        QCOMPARE(plain.Rows(QStringLiteral("SELECT rowid, Name FROM Keyed ORDER BY rowid")),
                 QList<QVariantList>(
                     {{2, QStringLiteral("Sand")}, {50, QStringLiteral("Clay, dry")}, {70, QStringLiteral("Rock")}}));
        // A key that is taken is refused, and the typed row is kept to be corrected.
        table.Last();
        // A new row goes in above the last row, and below it is given Sand's key, 2.
        table.Insert();
        table.SetFieldText(0, QStringLiteral("Peat"));
        table.SetFieldText(1, QStringLiteral("2"));
        const QString taken = MessageOf([&] { table.Post(); });
        QVERIFY2(taken.startsWith(QLatin1String("Table 'Keyed.db': the row was not written (UNIQUE constraint")),
                 qPrintable(taken));
        // The refused row stays in Insert with what was typed, so it can be corrected.
        QCOMPARE(table.State(), TDataSetState::Insert);
        // 2.5 is not a whole number, so the key column refuses it before anything is written.
        table.SetFieldText(1, QStringLiteral("2.5"));
        QCOMPARE(
            MessageOf([&] { table.Post(); }),
            QStringLiteral("Table 'Keyed.db': the row was not written (the key column 'Id' takes whole numbers only)"));
        // A new row with an empty key is accepted, since SQLite assigns the number itself when a
        // NULL goes into an INTEGER PRIMARY KEY; the file then holds four rows.
        table.SetFieldText(1, QString());
        table.Post();
        QCOMPARE(table.FieldText(0), QStringLiteral("Peat"));
        QCOMPARE(plain.Rows(QStringLiteral("SELECT count(*) FROM Keyed")).value(0).value(0).toInt(), 4);
        table.First();
        // A stored row must keep a key, so emptying it is refused.
        table.SetFieldText(1, QString());
        QCOMPARE(MessageOf([&] { table.Post(); }),
                 QStringLiteral("Table 'Keyed.db': the row was not written (the key column 'Id' cannot be empty)"));
        table.Cancel();
    }

    void aTableWithoutRowNumbersIsForBrowsing()
    {
        if (Place->Server())
            QSKIP("a column that is the row number itself, or none, is a file's own");
        File = QStringLiteral("Keyed.db");
        Path = World->Tables() + QStringLiteral("/Keyed.db");
        {
            TPlainConnection plain(Path);
            QVERIFY(
                plain.Exec(QStringLiteral("CREATE TABLE Keyed (Name TEXT PRIMARY KEY, Lambda REAL) WITHOUT ROWID")));
            QVERIFY(plain.Exec(QStringLiteral("INSERT INTO Keyed VALUES ('Sand', 2), ('Clay', 1.5)")));
        }
        TTable table;
        Open(table);
        // The rows were inserted Sand first but are read in key order, the order SQLite keeps for
        // a WITHOUT ROWID table.
        QCOMPARE(table.ColumnValues(QStringLiteral("Name")), QStringList({"Clay", "Sand"}));
        QVERIFY(!table.CanModify());
        try {
            table.SetFieldText(1, QStringLiteral("3"));
            QFAIL("changed a row it cannot tell apart");
        } catch (const TDatabaseError& error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains(QLatin1String("no row numbers")), error.what());
        }
        // The refused change leaves the cell at its stored value.
        QCOMPARE(table.FieldText(1), QStringLiteral("1.5"));
    }

    void namesAndValuesAreNeverSql()
    {
        // Column names with quotes and cells that read like SQL are stored as they are.
        const QString odd = QStringLiteral("Odd.db");
        // Inside an SQL quoted name a doubled quote stands for one quote, so the first column is
        // named Na"me'.
        Place->Make(odd, QStringLiteral("\"Na\"\"me'\" TEXT, \"x; DROP\" REAL"), {{QStringLiteral("a"), 1.0}});
        TTable table;
        Place->Open(table, odd);
        QCOMPARE(table.FieldNames(), QStringList({"Na\"me'", "x; DROP"}));
        const QString value = QStringLiteral("x'); DROP TABLE \"Odd\"; --");
        table.SetFieldText(0, value);
        table.Post();
        table.Append();
        // The question mark is kept as part of the stored text and is not treated as a parameter.
        table.SetFieldText(0, value + u'?');
        table.SetFieldText(1, QStringLiteral("2"));
        table.Post();
        TTable fresh;
        Place->Open(fresh, odd);
        QCOMPARE(fresh.ColumnValues(QStringLiteral("Na\"me'")), QStringList({value, value + u'?'}));
        QCOMPARE(fresh.CellText(1, 1), QStringLiteral("2"));
    }

    void anUnchangedNewRowIsDroppedByAMove()
    {
        TTable table;
        Open(table);
        table.MoveTo(1);
        table.Insert();
        QSignalSpy removed(&table, &TTable::RowsRemoved);
        table.Next();
        QCOMPARE(removed.count(), 1);
        QCOMPARE(table.RecordCount(), 5);
        QCOMPARE(table.State(), TDataSetState::Browse);
        // The new row stood at index 1 and pushed Sand to 2; Next moves one past the new row,
        // which is dropped, so Rock becomes current.
        QCOMPARE(table.FieldText(0), QStringLiteral("Rock"));  // from Sand, where the new row stood
        table.Append();
        // An unchanged appended row is dropped the same way, and the store still has five rows.
        table.MoveTo(0);
        QCOMPARE(table.RecordCount(), 5);
        QCOMPARE(table.RecNo(), 0);
        QCOMPARE(Place->Names(File).size(), 5);
        // A grid click below a dropped row lands on the row that was clicked.
        table.Insert();   // before Clay
        table.MoveTo(3);  // Rock, shown at index 3 while the new row stood at 0
        QCOMPARE(table.FieldText(0), QStringLiteral("Rock"));
        // The dropped row at 0 shifts Rock from index 3 back to 2.
        QCOMPARE(table.RecNo(), 2);
    }

    void deleteMakesTheNextRowCurrent()
    {
        TTable table;
        Open(table);
        // Deleting Sand makes the next row, Rock, current at the same index.
        table.MoveTo(1);
        table.Delete();
        QCOMPARE(table.RecNo(), 1);
        QCOMPARE(table.FieldText(0), QStringLiteral("Rock"));
        table.Last();
        // Till has no row after it, so Peat, the row before, becomes current.
        table.Delete();
        QCOMPARE(table.FieldText(0), QStringLiteral("Peat"));
        QCOMPARE(Place->Names(File), QStringList({"Clay", "Rock", "Peat"}));
        // Deleting a row being edited removes the stored row; a new row is only dropped.
        table.SetFieldText(0, QStringLiteral("Changed"));
        // Peat is being edited; Delete removes the stored row, not just the pending change.
        table.Delete();
        table.Insert();
        table.SetFieldText(0, QStringLiteral("New"));
        // The new row was never posted, so Delete only drops it and the store is unchanged.
        table.Delete();
        QCOMPARE(Place->Names(File), QStringList({"Clay", "Rock"}));
        table.Delete();
        // Deleting the last two rows leaves the table and the store empty, with RecNo -1 and both
        // flags set.
        table.Delete();
        QVERIFY(table.IsEmpty());
        QCOMPARE(table.RecNo(), -1);
        QVERIFY(table.Bof() && table.Eof());
        QVERIFY(Place->Names(File).isEmpty());
    }

    void refreshKeepsTheCurrentRow()
    {
        TTable table;
        Open(table);
        // Row 2 is Rock; its Lambda change stays pending until the Refresh below.
        table.MoveTo(2);  // Rock
        table.SetFieldText(1, QStringLiteral("3.25"));
        // A second connection adds Loam with row number 0, before every seeded row, so each row
        // read again shifts down by one.
        QVERIFY(Place->Exec(File, QStringLiteral("INSERT INTO %T (%R, \"Name\", \"Lambda\") VALUES (0, 'Loam', 1.0)")));
        QVERIFY(Place->Exec(File, QStringLiteral("UPDATE %T SET \"Lambda\" = 9 WHERE \"Name\" = 'Peat'")));
        table.Refresh();  // posts the pending change first
        QCOMPARE(table.State(), TDataSetState::Browse);
        QCOMPARE(table.RecordCount(), 6);
        // Rock moved from 2 to 3 because Loam was placed ahead of it, and Refresh follows the row,
        // not the index.
        QCOMPARE(table.RecNo(), 3);
        QCOMPARE(table.FieldText(0), QStringLiteral("Rock"));
        QCOMPARE(table.FieldText(1), QStringLiteral("3.25"));
        // Peat, now at index 4, shows the 9 written by the other connection.
        QCOMPARE(table.CellText(4, 1), QStringLiteral("9"));
        QVERIFY(Place->Exec(File, QStringLiteral("DELETE FROM %T WHERE \"Name\" = 'Rock'")));
        table.Refresh();
        // With Rock gone, the current index stays 3, and the next row, Peat, fills it.
        QCOMPARE(table.RecNo(), 3);
        QCOMPARE(table.FieldText(0), QStringLiteral("Peat"));
    }
};

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TTableTest)
#include "table_test.moc"
