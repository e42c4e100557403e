// Where one table's rows are kept, behind one interface with two implementations: an
// SQLite file (TSqliteStore) and a table on a PostgreSQL server (TPostgresStore). A
// store reads the table whole (columns, declared types, rows in order, generation) and
// writes one row at a time, each write in a transaction of its own that first finds
// the program's rows again after another program renumbered them and checks that the
// row is still as it was read (RowProtocol). Only the primitives differ per back end.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <optional>

#include "data/tables/TRowProtocol.h"

class TTableStore : public QObject {
    Q_OBJECT
public:
    // One consistent state of the table.
    struct TContents {
        QStringList Names;      // the table's column order
        QVector<bool> Numeric;  // declared numeric, same order
        QStringList Types;      // declared types as the store names them, same order
        int KeyColumn = -1;     // the column that is the row number itself, -1 when none
        QVector<RowProtocol::TStoredRow> Rows;
        qint64 Generation = 0;  // raised by every renumbering of the rows
    };

    // What a table holds of its rows, handed to a write: the write follows another
    // program's renumbering in it, and its own.
    struct THeld {
        QVector<RowProtocol::TRow>& Rows;
        qint64& Generation;
        int KeyColumn;
        int EditedIndex;                  // the row being edited, -1 for none
        QVector<QVariant>& EditOriginal;  // that row's values as read
    };

    ~TTableStore() override;

    // Reads the columns and rows in one read transaction. Throws TDatabaseError naming
    // the table and where it is.
    virtual TContents Read() = 0;
    // The table as messages name it ("City.db").
    virtual QString Name() const = 0;
    // The file's full path as the file system names it; empty for a server's table.
    virtual QByteArray NativePath() const = 0;
    // True when the table may be written (file and folder, or the server's grants).
    virtual bool Writable() const = 0;
    // True when the rows have row numbers to tell them apart by.
    virtual bool HasRowIds() const = 0;
    // Why a writable table still cannot be changed, for the message; empty when it can.
    virtual QString NoRowIdsReason() const = 0;
    // Starts telling about changes that other programs make (ChangedElsewhere); what
    // this program writes itself is not told.
    virtual void WatchChanges() = 0;

    // Writes the columns Columns of held row Index (an edited, stored row) and returns
    // the row as stored. Throws TDatabaseError when the row was changed or deleted by
    // another program, or the store refuses; nothing is written then.
    RowProtocol::TStoredRow UpdateRow(THeld Held, int Index, const QVector<int>& Columns, const QString& Action);
    // Stores held row Index (a new row) between its stored neighbours, numbering the
    // rows afresh when there is no room, and returns it as stored. With KeyTyped the
    // key column's value is its number. Throws TDatabaseError as UpdateRow.
    RowProtocol::TStoredRow InsertRow(THeld Held, int Index, bool KeyTyped, const QString& Action);
    // Removes held row Index when it is still as read (the edited row: as EditOriginal).
    // Throws as UpdateRow.
    void DeleteRow(THeld Held, int Index, const QString& Action);

signals:
    // Another program changed the table (a hint: read it again when convenient).
    void ChangedElsewhere();

protected:
    explicit TTableStore(QObject* parent = nullptr);

    // What a write transaction starts from.
    struct TWriteStart {
        qint64 Generation = 0;
        std::optional<QVector<QVariant>> Row;  // the stored values of the row asked for
    };

    // --- primitives: each throws TDatabaseError ending in Action -----------------------

    // Begins a write transaction (no other writer until it ends) and reads the generation
    // and, when RowId is given, that row.
    virtual TWriteStart BeginWrite(std::optional<qint64> RowId, const QString& Action) = 0;
    // Commits it.
    virtual void Commit(const QString& Action) = 0;
    // Ends it without its changes; never fails.
    virtual void Rollback() = 0;
    // Every stored row in order.
    virtual QVector<RowProtocol::TStoredRow> Rows(const QString& Action) = 0;
    // The stored values of row RowId; no value when there is none.
    virtual std::optional<QVector<QVariant>> Row(qint64 RowId, const QString& Action) = 0;
    // Sets Columns of row RowId to Values; returns the row as stored after.
    virtual QVector<QVariant> Update(qint64 RowId, const QVector<int>& Columns, const QVector<QVariant>& Values,
                                     const QString& Action) = 0;
    // Stores a new row as row RowId (with no RowId the key column's value is its number);
    // returns it as stored.
    virtual RowProtocol::TStoredRow Insert(std::optional<qint64> RowId, const QVector<QVariant>& Values,
                                           const QString& Action) = 0;
    // Removes row RowId.
    virtual void Delete(qint64 RowId, const QString& Action) = 0;
    // The lowest row number above Above (above none: the lowest of all), if any.
    virtual std::optional<qint64> NextRowId(std::optional<qint64> Above, const QString& Action) = 0;
    // The highest row number, if any.
    virtual std::optional<qint64> LastRowId(const QString& Action) = 0;
    // Gives row From the number To.
    virtual void MoveRow(qint64 From, qint64 To, const QString& Action) = 0;
    // Records Generation as the table's generation.
    virtual void SetGeneration(qint64 Generation, const QString& Action) = 0;
    // The number of the row whose key column holds Key (a key changed by an update).
    virtual std::optional<qint64> RowIdOfKey(const QVariant& Key, const QString& Action) = 0;

    // --- the same writes in one statement, where a store has one that is cheaper -------

    // Sets Columns of row RowId to Values when the row still holds Expected and the rows
    // are still of generation Generation; returns the row as stored. No value when that
    // did not hold (or the store has no such statement): the full road then decides.
    virtual std::optional<QVector<QVariant>> UpdateIfUnchanged(qint64 RowId, qint64 Generation,
                                                               const QVector<QVariant>& Expected,
                                                               const QVector<int>& Columns,
                                                               const QVector<QVariant>& Values, const QString& Action);
    // Removes row RowId on the same terms; false when it did not.
    virtual bool DeleteIfUnchanged(qint64 RowId, qint64 Generation, const QVector<QVariant>& Expected,
                                   const QString& Action);

private:
    TWriteStart Start(THeld& Held, std::optional<int> Index, const QString& Action);
    void Fail(const QString& What) const;
    void CheckRow(const THeld& Held, int Index, const std::optional<QVector<QVariant>>& Stored,
                  const QVector<QVariant>& Expected, const QVector<QVariant>& Wanted, const QString& Action) const;
    qint64 FreeRowId(THeld& Held, int Index, QHash<qint64, qint64>& Renumbered, const QString& Action);
    void Renumber(qint64 Generation, QHash<qint64, qint64>& Renumbered, const QString& Action);
};

// Gives a held row the number RowId; a key column that is the row number shows it.
void SetHeldRowId(RowProtocol::TRow& Row, qint64 RowId, int KeyColumn);
