// The settings file: what QSettings wrote reads the same here and the other way round, a
// change keeps every other byte of the file, and a write that fails leaves it as it was.
#include "data/TSettingsFile.h"
#include "support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <iterator>
#include <stdexcept>
#include <sys/resource.h>

namespace {

using ViloTest::Contents;
using ViloTest::Put;

}  // namespace

// Each test writes through TSettingsFile and reads with QSettings in IniFormat, or the other way
// round, inside a temporary folder that is removed with the object.
class TSettingsFileTest : public QObject {
    Q_OBJECT
    QTemporaryDir FDir;
    // Counts the names FreshPath has handed out, so settings-FCount is always the latest;
    // aFailedWriteLeavesTheFileAsItWas relies on this.
    int FCount = 0;

    // A fresh file name each time: QSettings keeps what it read of a file in memory.
    QString FreshPath() { return FDir.filePath(QStringLiteral("settings-%1.ini").arg(++FCount)); }

private slots:
    void textsAndListsReadTheSameBothWays_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<bool>("asList");  // else the first text alone
        // Texts that INI notation must escape or quote: separators, spaces at either end, quotes
        // and backslashes, control characters, a NUL, non-Latin text, and a leading @, which
        // QSettings also uses to mark typed values such as @ByteArray.
        const QString tricky[] = {QStringLiteral("/home/anna/Hus 4/plan.vilo"),
                                  QStringLiteral("a, b; c = d"),
                                  QStringLiteral("  leading and trailing  "),
                                  QStringLiteral("say \"hi\" \\ back\\slash"),
                                  QStringLiteral("@at the start"),
                                  QStringLiteral("@Invalid()"),
                                  QStringLiteral("@@twice"),
                                  QString::fromUtf8("Åsa Öberg 日本 \xF0\x9F\x8F\xA0"),
                                  QStringLiteral("tab\tline\nfeed\r\x01"
                                                 "abc\x1f"
                                                 "F"),
                                  QString(QChar::Null) + QStringLiteral("0 after a NUL"),
                                  QString()};
        // Each text is written on its own as a single value; it travels in a one-element list with
        // asList false.
        for (std::size_t i = 0; i < std::size(tricky); ++i)
            QTest::addRow("text %d", int(i)) << QStringList{tricky[i]} << false;
        // An empty list and a list holding one empty text must come back as different values.
        QTest::newRow("empty list") << QStringList{} << true;
        QTest::newRow("one empty text") << QStringList{QString()} << true;
        QTest::newRow("one text") << QStringList{tricky[1]} << true;
        QStringList all(std::begin(tricky), std::end(tricky));
        QTest::newRow("every text") << all << true;
    }
    void textsAndListsReadTheSameBothWays()
    {
        QFETCH(QStringList, list);
        QFETCH(bool, asList);
        const QString key = QStringLiteral("Section/Key");

        // Written here, read by QSettings.
        const QString ours = FreshPath();
        if (asList)
            TSettingsFile(ours).SetList(key, list);
        else
            TSettingsFile(ours).SetText(key, list.value(0));
        const QVariant read = QSettings(ours, QSettings::IniFormat).value(key);
        if (asList)
            QCOMPARE(read.toStringList(), list);
        else
            QCOMPARE(read.toString(), list.value(0));

        // Written by QSettings, read here.
        const QString theirs = FreshPath();
        {
            QSettings settings(theirs, QSettings::IniFormat);
            settings.setValue(key, asList ? QVariant(list) : QVariant(list.value(0)));
            // Writes the file to disk before TSettingsFile reads it.
            settings.sync();
        }
        if (asList)
            QCOMPARE(TSettingsFile(theirs).List(key), list);
        else
            QCOMPARE(TSettingsFile(theirs).Text(key), list.value(0));
        // And in the same notation, so a file moves between them unchanged.
        QCOMPARE(Contents(ours), Contents(theirs));
    }

    // Comments, other sections, continued and quoted lines, a byte order mark and a key set
    // twice: the change replaces the one setting and nothing else.
    void aChangeKeepsTheRestOfTheFile()
    {
        const QString path = FreshPath();
        // RecentCases sets Files twice. The later entry, continued on a second line and ending in
        // a comment, is the one List reads, so the last duplicate wins.
        const QByteArray before =
            "\xEF\xBB\xBF; written by hand\n"
            "[General]\n"
            "top=1\n"
            "\n"
            "[RecentCases]\n"
            "Files=/old/a.vilo\n"
            "Other=\"quoted; with = signs\"\n"
            "Files = /older/b.vilo, \\\n"
            "/older/c.vilo ; a comment\n"
            "\n"
            "[Window]\n"
            "Geometry=@ByteArray(\\x1\\x2)\n";
        Put(path, before);
        TSettingsFile settings(path);
        QCOMPARE(settings.List(QStringLiteral("RecentCases/Files")),
                 (QStringList{QStringLiteral("/older/b.vilo"), QStringLiteral("/older/c.vilo")}));
        QCOMPARE(settings.Text(QStringLiteral("RecentCases/Other")), QStringLiteral("quoted; with = signs"));
        // The change drops the earlier Files line and rewrites the later entry in its own place,
        // joining its continuation into one line and keeping the trailing "; a comment".
        settings.SetList(QStringLiteral("RecentCases/Files"), {QStringLiteral("/new/x.vilo")});
        QCOMPARE(Contents(path), QByteArray("\xEF\xBB\xBF; written by hand\n"
                                            "[General]\n"
                                            "top=1\n"
                                            "\n"
                                            "[RecentCases]\n"
                                            "Other=\"quoted; with = signs\"\n"
                                            "Files=/new/x.vilo; a comment\n"
                                            "\n"
                                            "[Window]\n"
                                            "Geometry=@ByteArray(\\x1\\x2)\n"));

        // A key new to its section goes at the section's end, a new section at the file's.
        settings.SetText(QStringLiteral("Window/State"), QStringLiteral("max"));
        // A section the file lacks is added at its end, after a blank line.
        settings.SetText(QStringLiteral("Report/PdfFolder"), QStringLiteral("/home/anna"));
        settings.SetText(QStringLiteral("RecentCases/Count"), QStringLiteral("3"));
        QSettings qt(path, QSettings::IniFormat);
        QCOMPARE(qt.value(QStringLiteral("top")).toInt(), 1);
        QCOMPARE(qt.value(QStringLiteral("RecentCases/Other")).toString(), QStringLiteral("quoted; with = signs"));
        QCOMPARE(qt.value(QStringLiteral("RecentCases/Files")).toStringList(), QStringList{"/new/x.vilo"});
        QCOMPARE(qt.value(QStringLiteral("RecentCases/Count")).toString(), QStringLiteral("3"));
        // The @ByteArray line that was never touched still decodes to the bytes 1 and 2.
        QCOMPARE(qt.value(QStringLiteral("Window/Geometry")).toByteArray(), QByteArray("\x01\x02"));
        QCOMPARE(qt.value(QStringLiteral("Window/State")).toString(), QStringLiteral("max"));
        QCOMPARE(qt.value(QStringLiteral("Report/PdfFolder")).toString(), QStringLiteral("/home/anna"));
        // top, Other, Files, Count, Geometry, State and PdfFolder make 7, so the duplicate Files
        // key counts as one.
        QCOMPARE(qt.allKeys().size(), 7);
        QVERIFY(
            Contents(path).endsWith("Geometry=@ByteArray(\\x1\\x2)\nState=max\n\n[Report]\nPdfFolder=/home/anna\n"));
    }

    void aFailedWriteLeavesTheFileAsItWas()
    {
        const QString path = FreshPath();
        TSettingsFile settings(path);
        settings.SetList(QStringLiteral("RecentCases/Files"), {QStringLiteral("/a.vilo")});
        const QByteArray before = Contents(path);

        // A file size limit makes the write fail part-way, as a full disk does.
        struct rlimit saved {};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        // With SIGXFSZ ignored, a write past the limit fails with "File too large" instead of
        // ending the process.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        // The file of one short entry fits under 64 bytes, but the 100-character value cannot.
        small.rlim_cur = 64;
        ::setrlimit(RLIMIT_FSIZE, &small);
        // The scope guard restores the limit and the signal handler even when a QCOMPARE below
        // returns early.
        const auto restore = qScopeGuard([&] {
            ::setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, oldHandler);
        });
        QString message;
        try {
            settings.SetList(QStringLiteral("RecentCases/Files"), {QString(100, u'x')});
        } catch (const std::runtime_error& error) {
            message = QString::fromUtf8(error.what());
        }
        QCOMPARE(message, QStringLiteral("Cannot write the settings file '%1': File too large").arg(path));
        QCOMPARE(Contents(path), before);
        // Hidden files are included in the search, so the check shows that the failed write left
        // no second file with this name beside the settings file.
        QCOMPARE(QDir(FDir.path()).entryList({QStringLiteral("*settings-%1*").arg(FCount)}, QDir::Files | QDir::Hidden),
                 QStringList{QFileInfo(path).fileName()});
    }
};

// Runs the test slots under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TSettingsFileTest)
#include "settingsfile_test.moc"
