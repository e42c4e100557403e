// The grid's item model: fine-grained notifications that a view and Qt's model
// checker accept, the current-row indicator, edits and their refusals.
#include "data/DataFixture.h"

#include "data/tables/TTable.h"
#include "ui/TTableModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

// Each test gets a fresh database file with rows A, B and C over the columns Betong, L and P, a
// table opened on it, and a model over that table; init builds them before each test and cleanup
// frees them after it.
class TTableModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture::TWorld> World;
    QString Path;
    std::unique_ptr<TTable> Table;
    std::unique_ptr<TTableModel> Model;

    // Reads a row's state mark through the vertical header's IndicatorRole as an int, so it can be
    // compared with the enum values cast to int.
    int Indicator(int row) const { return Model->headerData(row, Qt::Vertical, TTableModel::IndicatorRole).toInt(); }

private slots:
    void init()
    {
        World = std::make_unique<Fixture::TWorld>();
        Path = World->Tables() + QStringLiteral("/Concrete.db");
        Fixture::MakeTable(
            Path, QStringLiteral("Concrete"), QStringLiteral("Betong TEXT, L REAL, P REAL"),
            {{QStringLiteral("A"), 1.7, 1e-6}, {QStringLiteral("B"), 2.3, 2.5e-7}, {QStringLiteral("C"), 0.12, 3e-6}});
        Table = std::make_unique<TTable>();
        Table->OpenFile(Path);
        Model = std::make_unique<TTableModel>(Table.get());
    }
    void cleanup()
    {
        // The model keeps the raw table pointer it was given, so it goes first, then the table,
        // then the world that holds the file.
        Model.reset();
        Table.reset();
        World.reset();
    }

    void showsTheTableWithoutACopy()
    {
        // The tester checks every change the model reports during the test against Qt's model
        // rules and fails the test on a breach.
        QAbstractItemModelTester tester(Model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(Model->rowCount(), 3);
        QCOMPARE(Model->columnCount(), 3);
        QCOMPARE(Model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("L"));
        // Row 1 is B and column 2 is P, so 2.5e-7 shows as 2.5E-7 in both the display and the edit
        // role.
        QCOMPARE(Model->data(Model->index(1, 2)).toString(), QStringLiteral("2.5E-7"));
        QCOMPARE(Model->data(Model->index(1, 2), Qt::EditRole).toString(), QStringLiteral("2.5E-7"));
        QVERIFY(Model->flags(Model->index(0, 0)) & Qt::ItemIsEditable);
        // A change made through the table is what the model shows, at once.
        Table->MoveTo(2);
        // The edit is not posted, yet row 2 already shows it.
        Table->SetFieldText(0, QStringLiteral("C2"));
        QCOMPARE(Model->data(Model->index(2, 0)).toString(), QStringLiteral("C2"));
    }

    void notifiesRowsAndCellsNotResets()
    {
        QAbstractItemModelTester tester(Model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(Model.get(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(Model.get(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(Model.get(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(Model.get(), &QAbstractItemModel::dataChanged);
        QSignalSpy moved(Model.get(), &QAbstractItemModel::columnsMoved);

        Table->MoveTo(1);
        Table->Insert();
        QCOMPARE(inserted.count(), 1);
        // rowsInserted carries (parent, first, last); first is 1 because the new row goes in
        // before B, at the current row.
        QCOMPARE(inserted.at(0).at(1).toInt(), 1);
        QCOMPARE(Model->rowCount(), 4);
        Table->SetFieldText(0, QStringLiteral("New"));
        QCOMPARE(changed.count(), 1);
        // The edit is reported as a change of cells on the new row only.
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 1);
        Table->Post();
        Table->Append();
        Table->Cancel();
        QCOMPARE(removed.count(), 1);
        // The row added by Append is at index 4, after the four posted rows, and Cancel takes it
        // out again.
        QCOMPARE(removed.at(0).at(1).toInt(), 4);
        Table->First();
        Table->Delete();
        QCOMPARE(removed.count(), 2);
        // Deleting the first row removes A at index 0, which leaves New, B and C.
        QCOMPARE(removed.at(0 + 1).at(1).toInt(), 0);
        Table->MoveField(0, 2);
        QCOMPARE(moved.count(), 1);
        QCOMPARE(Model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Betong"));
        // Betong now sits in column 2, and row 0 is the posted New.
        QCOMPARE(Model->data(Model->index(0, 2)).toString(), QStringLiteral("New"));
        // Inserts, edits, removals and a column move are each reported as such, with no reset.
        QCOMPARE(resets.count(), 0);
        Table->Refresh();
        // The file holds New, B and C, so three rows remain after the table is read anew.
        QCOMPARE(Model->rowCount(), 3);
    }

    void theVerticalHeaderMarksTheCurrentRowAndItsState()
    {
        QSignalSpy headers(Model.get(), &QAbstractItemModel::headerDataChanged);
        // Right after opening, only the current row 0 carries a mark.
        QCOMPARE(Indicator(0), int(TTableModel::BrowseIndicator));
        QCOMPARE(Indicator(1), int(TTableModel::NoIndicator));
        Table->Next();
        QCOMPARE(Indicator(0), int(TTableModel::NoIndicator));
        QCOMPARE(Indicator(1), int(TTableModel::BrowseIndicator));
        // At least two header changes come from one step: the row that loses the mark and the row
        // that gains it.
        QVERIFY(headers.count() >= 2);
        Table->Edit();
        QCOMPARE(Indicator(1), int(TTableModel::EditIndicator));
        Table->Insert();  // the unchanged edit ends, a new row stands before B
        QCOMPARE(Indicator(1), int(TTableModel::InsertIndicator));
        QVERIFY(!Model->headerData(1, Qt::Vertical).toString().isEmpty());
        // The inserted row's header shows some text, while B, now at row 2, shows none.
        QVERIFY(Model->headerData(2, Qt::Vertical).toString().isEmpty());
    }

    void setDataEditsTheRowAndReportsRefusals()
    {
        QSignalSpy errors(Model.get(), &TTableModel::ErrorOccurred);
        // Setting a cell moves the table to that row and starts an edit without posting it.
        QVERIFY(Model->setData(Model->index(2, 1), QStringLiteral("0.15")));
        QCOMPARE(Table->RecNo(), 2);
        QCOMPARE(Table->State(), TDataSetState::Edit);
        QVERIFY(!Model->setData(Model->index(2, 1), QStringLiteral("abc")));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(),
                 QStringLiteral("'abc' is not a valid floating point value for field 'L'"));
        // A refused value leaves the earlier 0.15 in the cell.
        QCOMPARE(Model->data(Model->index(2, 1)).toString(), QStringLiteral("0.15"));
        // Editing another row posts this one first.
        QVERIFY(Model->setData(Model->index(0, 0), QStringLiteral("A2")));
        // A2 is not posted yet, so the file still holds the names A, B and C.
        QCOMPARE(Fixture::Names(Path, QStringLiteral("Concrete")), QStringList({"A", "B", "C"}));
        Fixture::TPlainConnection plain(Path);
        // The third inserted row, C, has rowid 3, and its L was written when row 0 was edited.
        QCOMPARE(plain.Rows(QStringLiteral("SELECT L FROM Concrete WHERE rowid = 3")).value(0).value(0).toDouble(),
                 0.15);
    }

    void aColumnMovedInTheViewMovesTheTablesColumn()
    {
        QAbstractItemModelTester tester(Model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // P, the column at 2, moves before column 0.
        QVERIFY(Model->moveColumns({}, 2, 1, {}, 0));
        QCOMPARE(Table->FieldNames(), QStringList({"P", "Betong", "L"}));
        // A destination of 3 is past the last column, so Betong moves to the end.
        QVERIFY(Model->moveColumns({}, 0, 1, {}, 3));
        QCOMPARE(Table->FieldNames(), QStringList({"Betong", "L", "P"}));
        // A move of two columns at once is refused and leaves the columns as they were.
        QVERIFY(!Model->moveColumns({}, 0, 2, {}, 3));
    }
};

QTEST_GUILESS_MAIN(TTableModelTest)
#include "tablemodel_test.moc"
