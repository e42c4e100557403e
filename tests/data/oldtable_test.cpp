// Reading table files of the old format, made here with the old-format library's own
// writer: every field type, Swedish letters in three code pages, an empty and a
// protected table, and damaged files, each damage its own case.
#include "DataFixture.h"

#include "data/oldformat/OldTableHeader.h"
#include "data/tables/TDatabaseError.h"
#include "data/oldformat/TOldTableReader.h"
#include "support/OldTableWriter.h"

#include <QFile>

using ViloTest::TOldColumn;
using ViloTest::TOldFile;

namespace {

// Runs the action and returns the message of the TDatabaseError it throws, or a fixed text when
// nothing is thrown, so an unexpected success fails the comparison with a visible value.
QString MessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const TDatabaseError& error) {
        return error.Message();
    }
    return QStringLiteral("(no error)");
}

// Each damage is one row of aDamagedFileIsRefusedWithWhatIsWrong; its value travels through the
// test data as an int.
enum class TDamage {
    ShortHeader,
    RecordSize,
    TruncatedBlock,
    FieldType,
    FieldLength,
    RecordCount,
    FewerRecordsCounted,
    MoreRecordsCounted,
    Astray,
    MemoMissing,
    MemoFile
};

// Paths go to the reader in the local 8-bit file name encoding.
QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// A small table of the kind the program keeps: a name and two numbers.
TOldFile Concretes(int codePage = 1252)
{
    TOldFile file;
    file.CodePage = codePage;
    // Only the name column is given a length; the number columns take their type's own size, which
    // the damage messages count as 8 bytes each.
    file.Columns = {{QStringLiteral("Betong"), pxfAlpha, 30},
                    {QStringLiteral("Värmeledningsförmåga"), pxfNumber},
                    {QStringLiteral("Ångpermeabilitet"), pxfNumber}};
    // Every name holds a Swedish letter, so a wrong code page would show in what is read back.
    file.Rows = {{QStringLiteral("Lättbetong"), 0.13, 2.5e-6},
                 {QStringLiteral("Betong K30"), 1.7, 0.4e-6},
                 {QStringLiteral("Malmö special"), 1.2, 1e-7}};
    return file;
}

}  // namespace

class TOldTableTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> Dir;
    // The table file's path inside Dir, set anew by init.
    QString Path;

    // Reads the table at Path; the default options have no password callback and no memo path.
    TOldTable Read(const TOldTableReader::TOptions& options = {})
    {
        return TOldTableReader::Read(Native(Path), options);
    }

private slots:
    // QtTest calls init before each test function, so every test gets its own empty folder and
    // cannot read a file left by another.
    void init()
    {
        Dir = std::make_unique<QTemporaryDir>();
        Path = Dir->filePath(QStringLiteral("CONCRETE.DB"));
    }

    void everyFieldTypeHasAColumnTypeAndAValue()
    {
        // Memo and binary values short enough to be kept in the record itself: the library
        // cannot read memo files (see memoValuesInAMemoFileAreRefused).
        TOldFile file;
        const QByteArray picture("\x89PNG\r\n\x1a\n-not-really-a-picture", 28);
        const QString memo = QStringLiteral("Sand, cement och vatten; härdad i 28 dygn.");
        // Written goes into the file, Declared is the column type the reader must report, and Read
        // is the value and QVariant type it must give back.
        struct TCase {
            int Type;
            int Length;
            int Decimals;
            QVariant Written;
            QString Declared;
            QVariant Read;
        };
        // Every integer type reads as qlonglong and a logical as 0 or 1; dates and times come back
        // as ISO text, the time with milliseconds, and a BCD field with 2 decimals reads as REAL.
        const QList<TCase> cases = {
            {pxfAlpha, 12, 0, QStringLiteral("Lättbetong"), "TEXT", QStringLiteral("Lättbetong")},
            {pxfNumber, 0, 0, 0.1, "REAL", 0.1},
            {pxfCurrency, 0, 0, -1234.5, "REAL", -1234.5},
            {pxfShort, 0, 0, -12, "INTEGER", qlonglong(-12)},
            {pxfLong, 0, 0, 123456789, "INTEGER", qlonglong(123456789)},
            {pxfAutoInc, 0, 0, 7, "INTEGER", qlonglong(7)},
            {pxfLogical, 0, 0, true, "INTEGER", qlonglong(1)},
            {pxfLogical, 0, 0, false, "INTEGER", qlonglong(0)},
            {pxfDate, 0, 0, QDate(2009, 4, 29), "TEXT", QStringLiteral("2009-04-29")},
            {pxfTime, 0, 0, QTime(13, 5, 7, 250), "TEXT", QStringLiteral("13:05:07.250")},
            {pxfTimestamp, 0, 0, QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58)), "TEXT",
             QStringLiteral("1999-12-31 23:59:58")},
            {pxfBCD, 0, 2, QStringLiteral("-123.45"), "REAL", -123.45},
            {pxfMemoBLOb, 60, 0, memo, "TEXT", memo},
            {pxfFmtMemoBLOb, 60, 0, QByteArray("{formatted}\x01\x02", 13), "BLOB",
             QByteArray("{formatted}\x01\x02", 13)},
            {pxfBLOb, 60, 0, QByteArray("\x00\x01\x02\xff", 4), "BLOB", QByteArray("\x00\x01\x02\xff", 4)},
            {pxfGraphic, 60, 0, picture, "BLOB", picture},
            {pxfOLE, 60, 0, QByteArray("ole-object"), "BLOB", QByteArray("ole-object")},
            {pxfBytes, 5, 0, QByteArray("\x00\x01\xff\x7f\x80", 5), "BLOB", QByteArray("\x00\x01\xff\x7f\x80", 5)},
        };
        QVariantList values;
        QVariantList empty;
        for (int i = 0; i < cases.size(); ++i) {
            // One column per case, named F0, F1 and so on, so a mismatch names its column.
            file.Columns << TOldColumn{QStringLiteral("F%1").arg(i), cases[i].Type, cases[i].Length, cases[i].Decimals};
            values << cases[i].Written;
            empty << QVariant();
        }
        // The second row is all empty, to check that every type reads back as a null value.
        file.Rows = {values, empty};
        QVERIFY(ViloTest::WriteOldTable(Path, file));

        const TOldTable table = Read();
        QCOMPARE(table.Rows.size(), 2);
        for (int i = 0; i < cases.size(); ++i) {
            const QString what = QStringLiteral("column %1 (type %2)").arg(i).arg(cases[i].Type);
            QVERIFY2(table.Names[i] == QStringLiteral("F%1").arg(i), qPrintable(what));
            QVERIFY2(table.Types[i] == cases[i].Declared, qPrintable(what + u' ' + table.Types[i]));
            const QVariant got = table.Rows[0][i];
            // The type id is compared too, because QVariant equality converts between number
            // types, so an int would otherwise pass for a qlonglong.
            QVERIFY2(got.typeId() == cases[i].Read.typeId() && got == cases[i].Read,
                     qPrintable(what + QStringLiteral(": ") + got.toString() + u' ' + got.typeName()));
            // An empty field must read as an invalid QVariant, not as zero or an empty text.
            QVERIFY2(!table.Rows[1][i].isValid(), qPrintable(what + QStringLiteral(" empty")));
        }
    }

    // Three DOS code pages and one Windows code page, which store Swedish letters as different
    // bytes.
    void swedishLettersArriveFromEachCodePage_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::newRow("437") << 437;
        QTest::newRow("850") << 850;
        QTest::newRow("865") << 865;
        QTest::newRow("1252") << 1252;
    }
    void swedishLettersArriveFromEachCodePage()
    {
        QFETCH(int, codePage);
        const TOldFile file = Concretes(codePage);
        QVERIFY(ViloTest::WriteOldTable(Path, file));
        // The letters really are stored as that code page's bytes.
        QFile raw(Path);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        // Finding the name in that code page's bytes shows the writer stored the text in that code
        // page and not in some other encoding.
        QVERIFY(raw.readAll().contains(*ToCodePage(QStringLiteral("Lättbetong"), codePage)));

        const TOldTable table = Read();
        // The reader reports the code page it found in the file.
        QCOMPARE(table.CodePage, codePage);
        QCOMPARE(table.Names, QStringList({"Betong", "Värmeledningsförmåga", "Ångpermeabilitet"}));
        QCOMPARE(table.Types, QStringList({"TEXT", "REAL", "REAL"}));
        QCOMPARE(table.Rows.size(), file.Rows.size());
        // Each cell must equal what was written, letters and numbers alike.
        for (int r = 0; r < file.Rows.size(); ++r)
            for (int c = 0; c < 3; ++c)
                QCOMPARE(table.Rows[r][c], file.Rows[r][c]);
    }

    void anEmptyTableHasItsColumnsAndNoRows()
    {
        TOldFile file = Concretes();
        file.Rows.clear();
        QVERIFY(ViloTest::WriteOldTable(Path, file));
        const TOldTable table = Read();
        // The columns are read even when there are no rows.
        QCOMPARE(table.Names.size(), 3);
        QVERIFY(table.Rows.isEmpty());
    }

    void aProtectedTableIsReadOnlyWithItsPassword_data()
    {
        QTest::addColumn<QStringList>("typed");  // the answers in turn; "-" cancels
        QTest::addColumn<QString>("error");      // empty: the rows are read
        QTest::addColumn<QList<bool>>("again");  // what each prompt was told
        QTest::newRow("right at once") << QStringList{"hemlig"} << QString() << QList<bool>{false};
        // Case matters: Hemlig is refused, and each later prompt is told that the answer was
        // wrong.
        QTest::newRow("wrong, then right")
            << QStringList{"Hemlig", "fel", "hemlig"} << QString() << QList<bool>{false, true, true};
        // The euro sign is not in code page 850, so that answer counts as wrong and the next
        // prompt is told so.
        QTest::newRow("a letter the code page lacks")
            << QStringList{"hemlig\u20ac", "hemlig"} << QString() << QList<bool>{false, true};
        // Cancelling at the first prompt gives a different message from cancelling after a wrong
        // answer.
        QTest::newRow("cancelled") << QStringList{"-"} << "it is protected by a password, and none was given"
                                   << QList<bool>{false};
        QTest::newRow("wrong, then cancelled")
            << QStringList{"fel", "-"} << "it is protected by a password, and the right one was not given"
            << QList<bool>{false, true};
    }
    void aProtectedTableIsReadOnlyWithItsPassword()
    {
        QFETCH(QStringList, typed);
        QFETCH(QString, error);
        QFETCH(QList<bool>, again);
        TOldFile file = Concretes(850);
        file.Password = "hemlig";
        QVERIFY(ViloTest::WriteOldTable(Path, file));
        QList<bool> told;
        TOldTableReader::TOptions options;
        // The reader calls this once per attempt; answers come from typed in turn, and an attempt
        // past its end cancels, while told records the flag each prompt received.
        options.Password = [&](const QString& name, bool wrong) -> std::optional<QString> {
            told << wrong;
            // QCOMPARE returns from the function it is in on failure, so it is wrapped in a void
            // lambda rather than placed in a callback that must return an optional.
            [&] { QCOMPARE(name, QStringLiteral("CONCRETE.DB")); }();
            // told already holds this prompt's flag, so told.size() - 1 counts this prompt from 0.
            const QString answer = typed.value(told.size() - 1, QStringLiteral("-"));
            if (answer == QLatin1String("-"))
                return std::nullopt;
            return QString(answer).replace(QStringLiteral("\\u20ac"), QStringLiteral("\u20ac"));
        };
        if (error.isEmpty()) {
            const TOldTable table = Read(options);
            // Three rows, the first name decoded from code page 850.
            QCOMPARE(table.Rows.size(), 3);
            QCOMPARE(table.Rows[0][0], QVariant(QStringLiteral("Lättbetong")));
        } else {
            QCOMPARE(
                MessageOf([&] { Read(options); }),
                QStringLiteral("Cannot convert table 'CONCRETE.DB' in the directory '%1': %2").arg(Dir->path(), error));
        }
        // The prompts came in the expected number, with the expected flags.
        QCOMPARE(told, again);
        // Without anyone to ask, the file is refused as well.
        QCOMPARE(MessageOf([&] { Read(); }),
                 QStringLiteral("Cannot convert table 'CONCRETE.DB' in the directory '%1': it is protected by a "
                                "password, and none was given")
                     .arg(Dir->path()));
    }

    void aDamagedFileIsRefusedWithWhatIsWrong_data()
    {
        QTest::addColumn<int>("damage");
        QTest::addColumn<QString>("why");
        QTest::newRow("short header") << int(TDamage::ShortHeader)
                                      << "the file ends inside its header (the header takes 2048 bytes, the file has "
                                         "1000)";
        QTest::newRow("record size that does not match")
            << int(TDamage::RecordSize) << "the record size is 48 bytes, but its fields take 46";
        QTest::newRow("truncated data block")
            << int(TDamage::TruncatedBlock)
            << "the data blocks are cut short (the header counts 1 blocks of 2 KiB, which take 4096 bytes with the "
               "header, but the file has 3000)";
        QTest::newRow("unknown field type")
            << int(TDamage::FieldType) << "field 2 is of a type this program does not know (code 19)";
        QTest::newRow("field length that does not fit its type")
            << int(TDamage::FieldLength) << "field 2 is 6 bytes long, but a field of its type takes 8";
        QTest::newRow("more records than the blocks hold")
            << int(TDamage::RecordCount) << "the header counts 1000 records, more than its 1 blocks hold (44)";
        // Within what the blocks have room for: only the blocks themselves tell.
        QTest::newRow("fewer records counted than the blocks hold")
            << int(TDamage::FewerRecordsCounted) << "the header counts 1 records, but its data blocks hold 2000";
        QTest::newRow("more records counted than the blocks hold")
            << int(TDamage::MoreRecordsCounted) << "the header counts 2001 records, but its data blocks hold 2000";
        QTest::newRow("a header that sends the library astray")
            << int(TDamage::Astray) << "the library did not finish reading it within 1 seconds (the file is damaged)";
        QTest::newRow("memo kept in a memo file that is missing")
            << int(TDamage::MemoMissing) << "field 2 of record 1 is kept in a memo file, and the table has none";
        QTest::newRow("memo kept in its memo file")
            << int(TDamage::MemoFile)
            << "field 2 of record 1 is kept in a memo file ('CONCRETE.MB') that the library crashes on";
    }
    void aDamagedFileIsRefusedWithWhatIsWrong()
    {
        QFETCH(int, damage);
        QFETCH(QString, why);
        TOldFile file = Concretes();
        TOldTableReader::TOptions options;
        // For the memo damages, the second column becomes a memo field and the first row gets a
        // value too long for the record, so the writer puts it in CONCRETE.MB; messages count from
        // 1, so Columns[1] of Rows[0] is field 2 of record 1.
        if (damage == int(TDamage::MemoMissing) || damage == int(TDamage::MemoFile)) {
            file.Columns[1] = {QStringLiteral("Beskrivning"), pxfMemoBLOb, 20};
            file.Rows[0][1] = QStringLiteral("Längre än de tio tecken som ryms i posten");
            file.MemoPath = Dir->filePath(QStringLiteral("CONCRETE.MB"));
            // Only MemoFile tells the reader where the memo file is; MemoMissing leaves the path
            // unset.
            if (damage == int(TDamage::MemoFile))
                options.MemoPath = Native(file.MemoPath);
        }
        // 2000 rows fill many data blocks, so a changed count still fits their room and only
        // reading the blocks shows the mismatch.
        if (damage == int(TDamage::FewerRecordsCounted) || damage == int(TDamage::MoreRecordsCounted)) {
            file.Rows.clear();
            for (int r = 0; r < 2000; ++r)
                file.Rows << QVariantList{QStringLiteral("Betong %1").arg(r), 1.0 + r, 1e-6};
        }
        QVERIFY(ViloTest::WriteOldTable(Path, file));
        QFile raw(Path);
        // Opened for reading and writing so that the damaged bytes can be written back over the
        // same file.
        QVERIFY(raw.open(QIODevice::ReadWrite));
        QByteArray bytes = raw.readAll();
        // The field list holds a type and a length byte per field.
        const qsizetype fields = bytes.indexOf(QByteArray("\x01\x1e\x06\x08\x06\x08", 6));
        switch (TDamage(damage)) {
            case TDamage::ShortHeader:
                // 1000 bytes is less than the 2048 that the header takes.
                bytes.truncate(1000);
                break;
            case TDamage::RecordSize:
                // Byte 0 holds the record size: 48, against the 46 that the fields take, 30 for
                // the name and 8 for each number.
                bytes[0] = char(48);
                break;
            case TDamage::TruncatedBlock:
                // 3000 bytes: past the 2048-byte header, but short of the 4096 needed with one 2
                // KiB block.
                bytes.truncate(3000);
                break;
            case TDamage::FieldType:
                QVERIFY(fields > 0);
                // From the start of the field list, offset 2 is the second field's type byte and
                // offset 3 its length byte, hence field 2 in the message; 0x13 is the code 19 it
                // reports.
                bytes[fields + 2] = char(0x13);
                break;
            case TDamage::FieldLength:
                QVERIFY(fields > 0);
                bytes[fields + 3] = char(6);
                // The record size is lowered to match, 30 + 6 + 8 = 44, so that the record size
                // agrees with the fields and the reported fault is the field length.
                bytes[0] = char(44);
                break;
            case TDamage::RecordCount:
                // Low and high byte of 1000 at offset 6; one 2 KiB block holds only 44 records of
                // 46 bytes, since 45 of them would take 2070 bytes.
                bytes[6] = char(1000 & 0xff);
                bytes[7] = char(1000 >> 8);
                break;
            case TDamage::FewerRecordsCounted:
            case TDamage::MoreRecordsCounted: {
                // The header's count of records, four bytes from offset 6.
                const quint32 count = damage == int(TDamage::FewerRecordsCounted) ? 1 : 2001;
                // Lowest byte first, the same order as in the RecordCount case.
                for (int i = 0; i < 4; ++i)
                    bytes[6 + i] = char((count >> (8 * i)) & 0xff);
                break;
            }
            case TDamage::Astray:
                bytes[0x27] = char(0x84);
                // A limit of 1000 ms matches the 1 second in the expected message, so the read
                // ends even though the damaged header keeps the library from finishing.
                options.TimeLimitMs = 1000;
                break;
            case TDamage::MemoMissing:
            case TDamage::MemoFile:
                break;
        }
        // The file is emptied before the write, so the cases that shorten it do not keep the old
        // tail.
        raw.resize(0);
        raw.seek(0);
        raw.write(bytes);
        raw.close();
        // Every message names the table and its folder, then the reason.
        QCOMPARE(MessageOf([&] { Read(options); }),
                 QStringLiteral("Cannot convert table 'CONCRETE.DB' in the directory '%1': %2").arg(Dir->path(), why));
    }
};

QTEST_GUILESS_MAIN(TOldTableTest)

#include "oldtable_test.moc"
