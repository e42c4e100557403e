/*
 * Reads and writes one PostgreSQL table through a shared TPostgresConnection, its rows told apart
 * by the column named RowColumn. Read fetches columns, rows, a generation number and the write
 * grants in one statement, and then records the real table name, the column names and whether rows
 * can be addressed; the write methods rely on these. A write runs between BeginWrite, which opens
 * a transaction and locks the table, and Commit or Rollback; its statements go through Run, which
 * keeps one prepared query per SQL text for the current connection epoch. The IfUnchanged methods
 * run alone and touch a row only while it still matches what was read.
 */
#include "data/tables/TPostgresStore.h"

#include "data/MessageText.h"
#include "data/tables/SqlName.h"
#include "data/tables/TDatabaseError.h"
#include "data/tables/TPostgresConnection.h"
#include "data/tables/TStoreError.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

namespace {

// The server's type of a column, as far as the driver tells it.
QString TypeName(QMetaType type)
{
    // Every integer width maps to bigint; types not listed, such as strings or dates, come out as
    // text.
    switch (type.id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return QStringLiteral("bigint");
        case QMetaType::Double:
        case QMetaType::Float:
            return QStringLiteral("double precision");
        case QMetaType::QByteArray:
            return QStringLiteral("bytea");
        case QMetaType::Bool:
            return QStringLiteral("boolean");
        default:
            return QStringLiteral("text");
    }
}

// Bool is not numeric here.
bool IsNumericType(QMetaType type)
{
    switch (type.id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Double:
        case QMetaType::Float:
            return true;
        default:
            return false;
    }
}

const QString kRowColumn = QLatin1String(TPostgresStore::RowColumn);

}  // namespace

TPostgresStore::TPostgresStore(QObject* parent) : TTableStore(parent) {}

TPostgresStore::~TPostgresStore()
{
    Close();
}

void TPostgresStore::Open(const TServerAddress& Address, const QString& TableName)
{
    // Opening a store that is already open first drops the previous table and its prepared
    // queries.
    Close();
    // FName is only for messages; FSqlTable is the part before the first dot, e.g. "orders.csv"
    // gives "orders".
    FName = EscapedText(TableName);
    FSqlTable = TableName.section(u'.', 0, 0);
    try {
        FConnection = TPostgresConnection::Open(Address);
    } catch (const TDatabaseError& error) {
        // On a failed connection the store stays closed, with no name.
        FName.clear();
        throw TDatabaseError(QStringLiteral("Cannot open table '%1': %2").arg(EscapedText(TableName), error.Message()));
    }
}

void TPostgresStore::Close()
{
    // Prepared queries go before the connection reference; resetting that reference ends the
    // connection if this store was its last owner.
    FPrepared.clear();
    if (FConnection)
        disconnect(FConnection.get(), nullptr, this, nullptr);
    FConnection.reset();
    FName.clear();
    FSqlTable.clear();
    FColumns.clear();
    FWritable = FHasRowIds = FWatching = false;
    // -1 never equals an epoch, which is 1 after the first opening, so the next EnsureConnected
    // always clears prepared queries.
    FEpoch = -1;
}

QString TPostgresStore::QuotedTable() const
{
    return QuotedSqlName(FSqlTable);
}

// Prefix goes before each quoted name, e.g. "t." with columns a and b gives t.a, t.b, each name
// quoted.
QString TPostgresStore::ColumnList(const QString& Prefix) const
{
    QStringList names;
    for (const QString& column : FColumns)
        names << Prefix + QuotedSqlName(column);
    return names.join(QStringLiteral(", "));
}

// Reads one value per column from First on, e.g. First 2 with three columns reads fields 2, 3 and
// 4.
QVector<QVariant> TPostgresStore::ValuesOf(const QSqlQuery& Query, int First) const
{
    QVector<QVariant> values;
    values.reserve(FColumns.size());
    for (int i = 0; i < FColumns.size(); ++i)
        values << Query.value(First + i);
    return values;
}

TTableStore::TContents TPostgresStore::Read()
{
    // Taken up front so the message can name the server even when reaching it fails.
    const QString server = FConnection ? FConnection->ServerText() : QString();
    const auto cannot = [&](const QString& why) {
        return TDatabaseError(
            QStringLiteral("Cannot open table '%1' on the database server %2: %3").arg(FName, server, why));
    };
    // Reconnect also covers a connection that was never lost: it returns true at once.
    if (!FConnection || !FConnection->Reconnect())
        throw cannot(QStringLiteral("the server cannot be reached"));
    const bool generations = FConnection->HasGenerations();
    QString table = FSqlTable;
    // Columns, rows, generation and grants in one statement: one consistent state, one
    // round trip. The generation and grants repeat on every row; an empty table needs neither.
    const auto statement = [&](bool rowNumbers) {
        // Matches the generation row by the relation's oid; 0 when there is no generations table.
        const QString generation =
            generations ? QStringLiteral(
                              "(SELECT g.generation FROM vilo_generation g JOIN pg_class c ON c.relname = "
                              "g.table_name WHERE c.oid = t.tableoid)")
                        : QStringLiteral("0");
        // Field 0 is the generation, field 1 whether all three grants are held, and the table's
        // own columns follow from field 2.
        return QStringLiteral(
                   "SELECT %1, has_table_privilege(t.tableoid, 'INSERT') AND has_table_privilege(t.tableoid, "
                   "'UPDATE') AND has_table_privilege(t.tableoid, 'DELETE'), t.* FROM %2 t%3")
            .arg(generation, QuotedSqlName(table),
                 rowNumbers ? QStringLiteral(" ORDER BY t.") + QuotedSqlName(kRowColumn) : QString());
    };
    // One limit for each wait: the statement, then each row as it comes.
    TPostgresConnection::TWait wait(*FConnection);
    QSqlQuery query(FConnection->Database());
    // Forward only: rows are read once in order.
    query.setForwardOnly(true);
    bool rowNumbers = true;
    // First tried ordered by the row column.
    if (!query.exec(statement(true))) {
        QString state = query.lastError().nativeErrorCode();
        // On state 42P01 the name is looked up without regard to case among visible tables; the
        // alphabetically first match is used.
        if (state == QLatin1String("42P01")) {
            // The table named after the file, else the one whose name differs only in case.
            QSqlQuery find(FConnection->Database());
            find.prepare(
                QStringLiteral("SELECT c.relname FROM pg_class c WHERE lower(c.relname) = lower(?) AND c.relkind IN "
                               "('r', 'p') AND pg_table_is_visible(c.oid) ORDER BY c.relname"));
            find.addBindValue(FSqlTable);
            if (find.exec() && find.next())
                table = find.value(0).toString();
            // No differently spelt name was found, so the table counts as missing.
            if (table == FSqlTable)
                throw cannot(QStringLiteral("the database has no table named '%1'").arg(EscapedText(FSqlTable)));
            // Retried under the found name; a success clears the state, a failure keeps its state
            // for the checks below.
            if (query.exec(statement(true)))
                state.clear();
            else
                state = query.lastError().nativeErrorCode();
        }
        // On state 42703, also after the retry above, the statement runs again without ORDER BY.
        if (state == QLatin1String("42703")) {
            // No row numbers: the rows can be read, but not told apart for a change.
            rowNumbers = false;
            if (!query.exec(statement(false)))
                state = query.lastError().nativeErrorCode();
            else
                state.clear();
        }
        // Any state left, or an error left on the query, ends the read with the connection's
        // failure text.
        if (!state.isEmpty() || query.lastError().isValid()) {
            if (PostgresErrorKind(query.lastError()) == TStoreErrorKind::ConnectionLost)
                FConnection->MarkLost();
            throw cannot(FConnection->FailureText(query.lastError()));
        }
    }
    TContents contents;
    const QSqlRecord record = query.record();
    int rowColumn = -1;
    QVector<int> columns;
    // Fields 0 and 1 are the generation and the grants; the row column is kept apart and is not
    // offered as a data column.
    for (int i = 2; i < record.count(); ++i) {
        if (record.fieldName(i) == kRowColumn) {
            rowColumn = i;
            continue;
        }
        columns << i;
        contents.Names << record.fieldName(i);
        contents.Numeric << IsNumericType(record.field(i).metaType());
        contents.Types << TypeName(record.field(i).metaType());
    }
    bool writable = true;
    qint64 sequence = 0;
    while (query.next()) {
        wait.Renew();
        // Both repeat on every row, so the last row's values stay; with no rows TContents keeps
        // its own Generation and writable stays true.
        contents.Generation = query.value(0).toLongLong();
        writable = query.value(1).toBool();
        RowProtocol::TStoredRow row;
        // Without the row column, rows are numbered 1, 2, 3 in the order read.
        row.RowId = rowColumn >= 0 ? query.value(rowColumn).toLongLong() : ++sequence;
        row.Values.reserve(columns.size());
        for (int column : columns)
            row.Values << query.value(column);
        contents.Rows << row;
    }
    // An error while fetching, e.g. the wait running out between rows, throws before the store's
    // state changes.
    if (query.lastError().isValid())
        throw cannot(FConnection->FailureText(query.lastError()));
    // State changes only after a full read; FSqlTable may now be the case-insensitive match, and
    // every later statement uses it.
    FSqlTable = table;
    FColumns = contents.Names;
    // Rows are addressable only when the statement ordered by the row column and the column came
    // back.
    FHasRowIds = rowNumbers && rowColumn >= 0;
    FWritable = writable;
    return contents;
}

QString TPostgresStore::Name() const
{
    return FName;
}

QByteArray TPostgresStore::NativePath() const
{
    // A server table has no path on the file system.
    return {};
}

bool TPostgresStore::Writable() const
{
    return FWritable;
}

bool TPostgresStore::HasRowIds() const
{
    return FHasRowIds;
}

QString TPostgresStore::NoRowIdsReason() const
{
    return QStringLiteral("a table without its column %1").arg(kRowColumn);
}

void TPostgresStore::WatchChanges()
{
    // Once per opening: Close clears FWatching and disconnects the handlers.
    if (!FConnection || FWatching)
        return;
    FWatching = true;
    FConnection->Listen();
    connect(FConnection.get(), &TPostgresConnection::Changed, this, [this](const QString& table) {
        // The payload is a table name; only this store's table counts, as Read settled it.
        if (table == FSqlTable)
            emit ChangedElsewhere();
    });
    // Whatever changed while the connection was down was not told.
    connect(FConnection.get(), &TPostgresConnection::Reconnected, this, &TTableStore::ChangedElsewhere);
}

// --- writes ------------------------------------------------------------------------------------

void TPostgresStore::Refuse(const QSqlError& Error, const QString& Action)
{
    // A timeout is reported as no answer before the error is classified; prepared queries are
    // dropped since the connection is marked lost.
    if (FConnection->TimedOut()) {
        FPrepared.clear();
        throw TDatabaseError(StoreRefusal(TStoreErrorKind::NoAnswer, FName, Action, FConnection->NoAnswerText()));
    }
    const TStoreErrorKind kind = PostgresErrorKind(Error);
    // A lost connection is marked, so the next EnsureConnected opens it again.
    if (kind == TStoreErrorKind::ConnectionLost) {
        FConnection->MarkLost();
        FPrepared.clear();
        throw TDatabaseError(StoreRefusal(kind, FName, Action, FConnection->ServerText()));
    }
    // Any other refusal keeps the prepared queries and gives the engine's text.
    throw TDatabaseError(StoreRefusal(kind, FName, Action, EngineText(Error)));
}

void TPostgresStore::EnsureConnected(const QString& Action)
{
    // Cheap when the connection is open: Reconnect returns at once.
    if (!FConnection->Reconnect())
        throw TDatabaseError(StoreRefusal(TStoreErrorKind::ConnectionLost, FName, Action, FConnection->ServerText()));
    // A new epoch means a new session, on which the old prepared queries no longer exist.
    if (FEpoch != FConnection->Epoch()) {
        FPrepared.clear();
        FEpoch = FConnection->Epoch();
    }
}

QSqlQuery& TPostgresStore::Run(const QString& Sql, const QVector<QVariant>& Values, const QString& Action)
{
    // Each statement is prepared once per connection and then only executed: one round
    // trip per statement, values always bound.
    TPostgresConnection::TWait wait(*FConnection);
    // operator[] adds an empty slot for a new SQL text; a failed prepare removes it again before
    // Refuse throws.
    std::shared_ptr<QSqlQuery>& slot = FPrepared[Sql];
    if (!slot) {
        auto query = std::make_shared<QSqlQuery>(FConnection->Database());
        query->setForwardOnly(true);
        if (!query->prepare(Sql)) {
            const QSqlError error = query->lastError();
            FPrepared.remove(Sql);
            Refuse(error, Action);
        }
        slot = query;
    }
    std::shared_ptr<QSqlQuery> query = slot;
    // Values bind to the question marks in order, so their count and order must follow the SQL
    // text.
    for (int i = 0; i < Values.size(); ++i)
        query->bindValue(i, Values[i]);
    if (!query->exec()) {
        const QSqlError error = query->lastError();
        // A failed statement is not kept: the next run prepares it afresh.
        FPrepared.remove(Sql);
        Refuse(error, Action);
    }
    // Returns the query as held in FPrepared, so the reference stays valid until that text is
    // removed or the map cleared.
    return *FPrepared.insert(Sql, query).value();
}

// Not prepared: used for transaction control and texts with more than one statement.
void TPostgresStore::RunPlain(const QString& Sql, const QString& Action)
{
    TPostgresConnection::TWait wait(*FConnection);
    QSqlQuery query(FConnection->Database());
    if (!query.exec(Sql))
        Refuse(query.lastError(), Action);
}

TTableStore::TWriteStart TPostgresStore::BeginWrite(std::optional<qint64> RowId, const QString& Action)
{
    // One writer at a time, as with a file: other programs' writes wait (up to the lock
    // timeout), readers never do. A connection found lost is opened again once.
    const QString begin = QStringLiteral("BEGIN; LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(QuotedTable());
    // Checked before the transaction starts, so queries prepared on an old session are dropped
    // first.
    EnsureConnected(Action);
    // Held in an optional so it can end before reconnecting; the retry below then arms a wait of
    // its own on the new session.
    std::optional<TPostgresConnection::TWait> wait(std::in_place, *FConnection);
    QSqlQuery query(FConnection->Database());
    if (!query.exec(begin)) {
        // A server that did not answer is not asked again: that would double the wait.
        if (PostgresErrorKind(query.lastError()) != TStoreErrorKind::ConnectionLost || FConnection->TimedOut())
            Refuse(query.lastError(), Action);
        // Ending the outermost wait here runs its expiry check before the connection is opened
        // again.
        wait.reset();
        FConnection->MarkLost();
        EnsureConnected(Action);
        RunPlain(begin, Action);
    }
    TWriteStart start;
    if (!FConnection->HasGenerations()) {
        // Never renumbered: the generation is 0.
        if (RowId)
            start.Row = Row(*RowId, Action);
        return start;
    }
    const QString generation = QStringLiteral("(SELECT generation FROM vilo_generation WHERE table_name = ?)");
    if (!RowId) {
        QSqlQuery& read = Run(QStringLiteral("SELECT %1").arg(generation), {FSqlTable}, Action);
        if (read.next())
            start.Generation = read.value(0).toLongLong();
        return start;
    }
    // The LEFT JOIN from a one-row select always gives one row, so the generation is read even
    // when RowId does not exist; a null in field 1 means no such row.
    QSqlQuery& read =
        Run(QStringLiteral("SELECT %1, t.%2, %3 FROM (SELECT 1) AS one LEFT JOIN %4 t ON t.%2 = ?")
                .arg(generation, QuotedSqlName(kRowColumn), ColumnList(QStringLiteral("t.")), QuotedTable()),
            {FSqlTable, *RowId}, Action);
    if (read.next()) {
        start.Generation = read.value(0).toLongLong();
        if (!read.value(1).isNull())
            start.Row = ValuesOf(read, 2);
    }
    return start;
}

void TPostgresStore::Commit(const QString& Action)
{
    RunPlain(QStringLiteral("COMMIT"), Action);
}

void TPostgresStore::Rollback()
{
    // Nothing to undo on a lost connection: the server ends the transaction with the session. The
    // result is not checked.
    if (!FConnection || !FConnection->Database().isOpen() || FConnection->Lost())
        return;
    TPostgresConnection::TWait wait(*FConnection);
    QSqlQuery query(FConnection->Database());
    query.exec(QStringLiteral("ROLLBACK"));
}

QVector<RowProtocol::TStoredRow> TPostgresStore::Rows(const QString& Action)
{
    // Ordered by row number.
    QSqlQuery& query = Run(
        QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1").arg(QuotedSqlName(kRowColumn), ColumnList(), QuotedTable()),
        {}, Action);
    QVector<RowProtocol::TStoredRow> rows;
    while (query.next())
        rows << RowProtocol::TStoredRow{query.value(0).toLongLong(), ValuesOf(query, 1)};
    return rows;
}

std::optional<QVector<QVariant>> TPostgresStore::Row(qint64 RowId, const QString& Action)
{
    QSqlQuery& query = Run(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(ColumnList(), QuotedTable(), QuotedSqlName(kRowColumn)),
        {RowId}, Action);
    if (!query.next())
        return std::nullopt;
    return ValuesOf(query, 0);
}

// Values pair with Columns by position and only strings are checked, e.g. Columns {2} and a value
// holding a NUL name FColumns[2] in the refusal.
void TPostgresStore::CheckTexts(const QVector<int>& Columns, const QVector<QVariant>& Values,
                                const QString& Action) const
{
    // The server's texts cannot hold a NUL; it would refuse the row with a text about encodings.
    for (int i = 0; i < Values.size() && i < Columns.size(); ++i)
        if (Values[i].typeId() == QMetaType::QString && Values[i].toString().contains(QChar(0)))
            throw TDatabaseError(StoreRefusal(
                TStoreErrorKind::Other, FName, Action,
                QStringLiteral("column '%1' holds a NUL character, which the database server cannot store in a text")
                    .arg(EscapedText(FColumns.value(Columns[i])))));
}

QVector<QVariant> TPostgresStore::Update(qint64 RowId, const QVector<int>& Columns, const QVector<QVariant>& Values,
                                         const QString& Action)
{
    CheckTexts(Columns, Values, Action);
    // Nothing to set: the row as stored, or an empty vector when it is missing.
    if (Columns.isEmpty())
        return Row(RowId, Action).value_or(QVector<QVariant>());
    QStringList sets;
    // Columns index FColumns; the set values bind first, then the row id for the WHERE.
    for (int column : Columns)
        sets << QuotedSqlName(FColumns[column]) + QStringLiteral(" = ?");
    QVector<QVariant> values = Values;
    values << RowId;
    // What the table holds afterwards: its column types may have converted a value.
    QSqlQuery& query =
        Run(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ? RETURNING %4")
                .arg(QuotedTable(), sets.join(QStringLiteral(", ")), QuotedSqlName(kRowColumn), ColumnList()),
            values, Action);
    // An empty vector when no row had RowId.
    return query.next() ? ValuesOf(query, 0) : QVector<QVariant>();
}

RowProtocol::TStoredRow TPostgresStore::Insert(std::optional<qint64> RowId, const QVector<QVariant>& Values,
                                               const QString& Action)
{
    // Every column index, so each value is checked.
    QVector<int> all;
    for (int c = 0; c < FColumns.size(); ++c)
        all << c;
    CheckTexts(all, Values, Action);
    QStringList marks{QStringLiteral("?")};
    // The row column is always listed first, bound to RowId or to a null variant.
    QVector<QVariant> values{RowId ? QVariant(*RowId) : QVariant()};
    for (int c = 0; c < FColumns.size(); ++c) {
        marks << QStringLiteral("?");
        // value() gives a null variant past the end, so a short Values still fills every column.
        values << Values.value(c);
    }
    QSqlQuery& query = Run(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (%4) RETURNING %2, %3")
                               .arg(QuotedTable(), QuotedSqlName(kRowColumn), ColumnList(), marks.join(u',')),
                           values, Action);
    RowProtocol::TStoredRow stored;
    // A default TStoredRow when nothing came back.
    if (query.next())
        stored = {query.value(0).toLongLong(), ValuesOf(query, 1)};
    return stored;
}

void TPostgresStore::Delete(qint64 RowId, const QString& Action)
{
    Run(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(QuotedTable(), QuotedSqlName(kRowColumn)), {RowId}, Action);
}

std::optional<qint64> TPostgresStore::NextRowId(std::optional<qint64> Above, const QString& Action)
{
    // The next id is the least above Above, e.g. ids 1, 4, 9 and Above 4 give 9; min over no rows
    // is null, hence nullopt.
    QSqlQuery& query =
        Above ? Run(QStringLiteral("SELECT min(%1) FROM %2 WHERE %1 > ?").arg(QuotedSqlName(kRowColumn), QuotedTable()),
                    {*Above}, Action)
              : Run(QStringLiteral("SELECT min(%1) FROM %2").arg(QuotedSqlName(kRowColumn), QuotedTable()), {}, Action);
    if (!query.next() || query.value(0).isNull())
        return std::nullopt;
    return query.value(0).toLongLong();
}

std::optional<qint64> TPostgresStore::LastRowId(const QString& Action)
{
    // The largest id; null on an empty table, hence nullopt.
    QSqlQuery& query =
        Run(QStringLiteral("SELECT max(%1) FROM %2").arg(QuotedSqlName(kRowColumn), QuotedTable()), {}, Action);
    if (!query.next() || query.value(0).isNull())
        return std::nullopt;
    return query.value(0).toLongLong();
}

void TPostgresStore::MoveRow(qint64 From, qint64 To, const QString& Action)
{
    // To binds the SET and From the WHERE, in that order.
    Run(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?").arg(QuotedTable(), QuotedSqlName(kRowColumn)), {To, From},
        Action);
}

void TPostgresStore::SetGeneration(qint64 Generation, const QString& Action)
{
    // Created inside the writer's transaction.
    if (!FConnection->HasGenerations()) {
        RunPlain(QStringLiteral("CREATE TABLE IF NOT EXISTS vilo_generation (table_name text PRIMARY KEY, "
                                "generation bigint NOT NULL)"),
                 Action);
        // Asked again next time: this transaction may yet be rolled back.
        FConnection->ForgetGenerations();
    }
    // Adds the table's row or replaces its generation.
    Run(QStringLiteral("INSERT INTO vilo_generation (table_name, generation) VALUES (?, ?) ON CONFLICT (table_name) "
                       "DO UPDATE SET generation = EXCLUDED.generation"),
        {FSqlTable, Generation}, Action);
}

std::optional<QString> TPostgresStore::UnchangedCondition(qint64 Generation, const QVector<QVariant>& Expected,
                                                          QVector<QVariant>& Values)
{
    // The row as read and the generation, checked by the statement itself: a row that
    // another transaction changes meanwhile is checked again in its new state.
    QStringList conditions;
    // IS NOT DISTINCT FROM counts two nulls as equal, so a null read matches a null still stored.
    for (int c = 0; c < FColumns.size(); ++c) {
        conditions << QuotedSqlName(FColumns[c]) + QStringLiteral(" IS NOT DISTINCT FROM ?");
        // Appended after the values the caller already put in Values.
        Values << Expected.value(c);
    }
    if (FConnection->HasGenerations()) {
        // coalesce makes a table without a generation row count as generation 0.
        conditions << QStringLiteral("coalesce((SELECT generation FROM vilo_generation WHERE table_name = ?), 0) = ?");
        Values << FSqlTable << Generation;
    } else if (Generation != 0) {
        return std::nullopt;
    }
    return conditions.join(QStringLiteral(" AND "));
}

QSqlQuery& TPostgresStore::RunOnce(const QString& Sql, const QVector<QVariant>& Values, const QString& Action)
{
    // A connection found lost is opened again once, as a write transaction's start does.
    EnsureConnected(Action);
    try {
        return Run(Sql, Values, Action);
    } catch (const TDatabaseError&) {
        // One more try only when the connection was marked lost and not through a timeout: a
        // dropped session gets a new one, while a server that gave no answer is not waited for
        // twice.
        if (!FConnection->Lost() || FConnection->TimedOut())
            throw;
        EnsureConnected(Action);
        return Run(Sql, Values, Action);
    }
}

std::optional<QVector<QVariant>> TPostgresStore::UpdateIfUnchanged(qint64 RowId, qint64 Generation,
                                                                   const QVector<QVariant>& Expected,
                                                                   const QVector<int>& Columns,
                                                                   const QVector<QVariant>& Values,
                                                                   const QString& Action)
{
    // Nothing to set, or not one expected value per column, and nothing is run.
    if (Columns.isEmpty() || Expected.size() != FColumns.size())
        return std::nullopt;
    CheckTexts(Columns, Values, Action);
    QStringList sets;
    for (int column : Columns)
        sets << QuotedSqlName(FColumns[column]) + QStringLiteral(" = ?");
    // Bind order: set values, row id, then the values UnchangedCondition appends.
    QVector<QVariant> values = Values;
    values << RowId;
    const std::optional<QString> unchanged = UnchangedCondition(Generation, Expected, values);
    if (!unchanged)
        return std::nullopt;
    QSqlQuery& query = RunOnce(
        QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ? AND %4 RETURNING %5")
            .arg(QuotedTable(), sets.join(QStringLiteral(", ")), QuotedSqlName(kRowColumn), *unchanged, ColumnList()),
        values, Action);
    // No returned row: the row is gone, differs from Expected, or the generation moved.
    if (!query.next())
        return std::nullopt;
    return ValuesOf(query, 0);
}

bool TPostgresStore::DeleteIfUnchanged(qint64 RowId, qint64 Generation, const QVector<QVariant>& Expected,
                                       const QString& Action)
{
    // Refused unless there is one expected value per column.
    if (Expected.size() != FColumns.size())
        return false;
    QVector<QVariant> values{RowId};
    const std::optional<QString> unchanged = UnchangedCondition(Generation, Expected, values);
    if (!unchanged)
        return false;
    QSqlQuery& query = RunOnce(QStringLiteral("DELETE FROM %1 WHERE %2 = ? AND %3 RETURNING %2")
                                   .arg(QuotedTable(), QuotedSqlName(kRowColumn), *unchanged),
                               values, Action);
    // True only when a row matched and was deleted.
    return query.next();
}

std::optional<qint64> TPostgresStore::RowIdOfKey(const QVariant&, const QString&)
{
    return std::nullopt;  // a server's table has no column that is the row number itself
}
