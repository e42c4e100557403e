// The calculation windows' menu bar: File and Help in each window's language, the
// standard shortcuts, Open Recent, the manual and About Vilo.
#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>
#include <QTextBrowser>

#include <memory>

#include "ViloVersion.h"
#include "data/TErrorGuard.h"
#include "data/tables/TTableSet.h"
#include "support/StandaloneEditors.h"
#include "support/ViloTestSupport.h"
#include "CaseWindowSupport.h"
#include "ui/TAboutBox.h"
#include "ui/TCaseDocument.h"
#include "ui/TErrorBox.h"
#include "ui/TManualWindow.h"
#include "ui/TRecentCases.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit7.h"
#include "ui/Unit9.h"

using namespace ViloTest;

namespace {

// A menu entry as the user reads it: "&&" shows as "&", a single "&" marks the access key.
QString MenuText(QString text)
{
    // Hides the escaped "&&" behind a \x01 placeholder so removing the single access-key "&"
    // cannot eat it, then puts it back as one "&". For example, "Save &As" reads "Save As" and "a
    // && b.vilo" reads "a & b.vilo".
    return text.replace(QLatin1String("&&"), QLatin1String("\x01")).remove(u'&').replace(u'\x01', u'&');
}

// A menu as the user reads it: entries without access-key marks, separators as "-".
QStringList Entries(const QMenu* menu)
{
    // Lists the entries in the menu's own order, so a comparison also checks where the separators
    // fall.
    QStringList entries;
    for (const QAction* action : menu->actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : MenuText(action->text()));
    return entries;
}

}  // namespace

// Dir is one temporary folder kept for the whole run. Files saved by one test stay in it for later
// tests, and each test picks its own file names.
class MenusTest : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;

private slots:
    // Runs once before any test. Every window uses the program's font, and each reported error
    // goes to the error box.
    void initTestCase()
    {
        UseProgramFont();
        SetErrorHandler([](const QString& message) { ShowErrorBox(message); });
    }

    void menusInTheWindowsLanguage_data()
    {
        QTest::addColumn<bool>("swedish");
        QTest::addColumn<QStringList>("bar");
        QTest::addColumn<QStringList>("file");
        QTest::addColumn<QStringList>("help");
        QTest::newRow("English") << false << QStringList{"File", "Tools", "Help"}
                                 << QStringList{"Open\u2026", "Open Recent", "-", "Save", "Save As\u2026"}
                                 << QStringList{"Manual", "About Vilo"};
        QTest::newRow("Swedish") << true << QStringList{"Arkiv", "Verktyg", "Hj\u00e4lp"}
                                 << QStringList{"\u00d6ppna\u2026", "\u00d6ppna senaste", "-", "Spara",
                                                "Spara som\u2026"}
                                 << QStringList{"Handbok", "Om Vilo"};
    }
    void menusInTheWindowsLanguage()
    {
        QFETCH(bool, swedish);
        QFETCH(QStringList, bar);
        QFETCH(QStringList, file);
        QFETCH(QStringList, help);
        TTestHome home;
        TCaseWindow w(swedish);
        QStringList titles;
        // Only "&" is removed here rather than using MenuText, which is enough because no bar
        // title holds a literal ampersand.
        for (const QAction* menu : w.Window->MenuBar->actions())
            titles << QString(menu->text()).remove(u'&');
        QCOMPARE(titles, bar);
        QCOMPARE(Entries(w.Window->FileMenu), file);
        QCOMPARE(Entries(w.Window->HelpMenu), help);
        // The platform's standard keys.
        QCOMPARE(w.Window->OpenAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
        QCOMPARE(w.Window->SaveAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
        QCOMPARE(w.Window->SaveAsAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+S")));
        QCOMPARE(w.Window->ManualAction->shortcut(), QKeySequence(QStringLiteral("F1")));
    }

    // The keys work from the window, with the focus in a box: Ctrl+O asks for a file and
    // hands it on, Ctrl+S saves (asking for a name the first time), Ctrl+Shift+S asks
    // again, F1 asks for the manual.
    void shortcutsFromTheWindow()
    {
        // The answerer stands in for the file dialogs. Each QueueFile supplies the path for the
        // next dialog that is shown, and Take returns every box and dialog it met.
        TTestHome home;
        TBoxAnswerer answerer;
        TCaseWindow w(false);
        QVERIFY(w.Activate());
        w.Window->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setFocus();
        QSignalSpy opened(w.Case.get(), &TCaseDocument::OpenRequested);
        QSignalSpy manual(w.Window->ManualAction, &QAction::triggered);

        const QString chosen = Dir.filePath(QStringLiteral("chosen.vilo"));
        // Creates the chosen file on disk, so the path handed on names a file that exists.
        QFile(chosen).open(QIODevice::WriteOnly);
        answerer.QueueFile(chosen);
        // The key goes to the line edit rather than the window, so each shortcut must reach the
        // window's action while the focus sits in a box.
        QTest::keyClick(w.Window->findChild<QLineEdit*>(QStringLiteral("Edit1")), Qt::Key_O, Qt::ControlModifier);
        QTRY_COMPARE(opened.count(), 1);
        QCOMPARE(opened.takeFirst().value(0).toString(), chosen);

        const QString first = Dir.filePath(QStringLiteral("first"));
        answerer.QueueFile(first);
        QVERIFY(w.Activate());  // the offscreen platform does not give it back after a dialog
        // The case has no path yet, so Save asks for a name; this uses the second queued answer.
        QTest::keyClick(w.Window->findChild<QLineEdit*>(QStringLiteral("Edit1")), Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(w.Case->FilePath(), first + QStringLiteral(".vilo"));  // the suffix is added
        QVERIFY(QFile::exists(first + QStringLiteral(".vilo")));
        QVERIFY(w.Activate());
        // Typing "5" makes the case modified, so the following Ctrl+S has a change to save;
        // IsModified turning false shows that it saved without asking.
        QTest::keyClicks(w.Window->findChild<QLineEdit*>(QStringLiteral("Edit1")), QStringLiteral("5"));
        QTest::keyClick(w.Window->findChild<QLineEdit*>(QStringLiteral("Edit1")), Qt::Key_S,
                        Qt::ControlModifier);  // no dialog now
        QTRY_VERIFY(!w.Case->IsModified());

        const QString second = Dir.filePath(QStringLiteral("second.vilo"));
        answerer.QueueFile(second);
        QVERIFY(w.Activate());
        QTest::keyClick(w.Window->findChild<QLineEdit*>(QStringLiteral("Edit1")), Qt::Key_S,
                        Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(w.Case->FilePath(), second);
        // Cancelled, Save As keeps the case where it was.
        answerer.QueueFile(QString());
        QVERIFY(w.Activate());
        QTest::keyClick(w.Window->findChild<QLineEdit*>(QStringLiteral("Edit1")), Qt::Key_S,
                        Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(w.Case->FilePath(), second);

        QVERIFY(w.Activate());
        QTest::keyClick(w.Window->findChild<QLineEdit*>(QStringLiteral("Edit1")), Qt::Key_F1);
        QCOMPARE(manual.count(), 1);
        // Four dialogs are expected: Ctrl+O, the first Ctrl+S, and both Ctrl+Shift+S presses. The
        // second Ctrl+S already had a path and asked nothing.
        int dialogs = 0;
        for (const TBoxSeen& box : answerer.Take()) {
            QCOMPARE(box.Text, QString("<file dialog>"));
            ++dialogs;
        }
        QCOMPARE(dialogs, 4);
    }

    // Open Recent lists the last files, newest first, in both windows alike, and hands on
    // the one picked.
    void openRecentOffersTheLastFiles()
    {
        TTestHome home;
        // The English and Swedish windows are open together, so a file saved from either one must
        // show up in the other's Open Recent.
        TCaseWindow eng(false);
        TCaseWindow sve(true);
        // With nothing saved yet, the menu holds only the disabled "(none)" entry.
        QCOMPARE(Entries(eng.Window->RecentMenu), QStringList{"(none)"});
        QVERIFY(!eng.Window->RecentMenu->actions().value(0)->isEnabled());
        QVERIFY(eng.Case->SaveTo(Dir.filePath(QStringLiteral("a & b.vilo"))));
        QVERIFY(sve.Case->SaveTo(Dir.filePath(QStringLiteral("c.vilo"))));
        // Emitting aboutToShow stands in for the user opening the File menu, which is when the
        // recent list is rebuilt.
        emit eng.Window->FileMenu->aboutToShow();
        const QString folder = QDir::toNativeSeparators(Dir.path());
        // c.vilo was saved last, so it is entry 1. The name "a & b.vilo" reads with its ampersand
        // intact, and the folder uses the platform's separators.
        QCOMPARE(Entries(eng.Window->RecentMenu), QStringList({QStringLiteral("1 c.vilo (%1)").arg(folder),
                                                               QStringLiteral("2 a & b.vilo (%1)").arg(folder)}));
        QSignalSpy opened(eng.Case.get(), &TCaseDocument::OpenRequested);
        // Action 1 is the second entry, so the older file must be the one handed on.
        eng.Window->RecentMenu->actions().value(1)->trigger();
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.takeFirst().value(0).toString(), Dir.filePath(QStringLiteral("a & b.vilo")));
        emit sve.Window->RecentMenu->aboutToShow();
        // Opening the Swedish window's submenu rebuilds it with the same two files.
        QCOMPARE(sve.Window->RecentMenu->actions().size(), 2);
    }

    void manualInEachLanguage()
    {
        // Each language builds its own window, and the checks run on the rendered document as well
        // as on the raw text.
        for (const TLanguage language : {TLanguage::English, TLanguage::Swedish}) {
            const bool swedish = language == TLanguage::Swedish;
            TManualWindow manual(language);
            QCOMPARE(manual.windowTitle(), swedish ? QString("Vilo Handbok") : QString("Vilo Manual"));
            const QTextDocument* page = manual.Browser->document();
            // Markdown made into a page: the title is a heading, not "#" text.
            QCOMPARE(page->firstBlock().text(), swedish ? QString("Vilo handbok") : QString("Vilo manual"));
            QVERIFY(page->firstBlock().blockFormat().headingLevel() == 1);
            // A markdown table rendered correctly leaves no "| ---" separator row in the plain
            // text.
            QVERIFY(!page->toPlainText().contains(QLatin1String("| ---")));
            // The same text as the repository's copy for readers of the source.
            QFile source(QStringLiteral(VILO_DOCS_DIR) + (swedish ? "/manual.sv.md" : "/manual.md"));
            QVERIFY(source.open(QIODevice::ReadOnly));
            QCOMPARE(ManualMarkdown(language), QString::fromUtf8(source.readAll()));
        }
    }

    // The contents at the top list every heading below them, and a click on an entry in the
    // help window brings its heading to the top of the view.
    void theContentsLinksReachTheirHeadings_data()
    {
        // The language is stored as an int and cast back to TLanguage in the test.
        QTest::addColumn<int>("language");
        QTest::newRow("English") << int(TLanguage::English);
        QTest::newRow("Swedish") << int(TLanguage::Swedish);
    }
    void theContentsLinksReachTheirHeadings()
    {
        QFETCH(int, language);
        TManualWindow manual(static_cast<TLanguage>(language));
        manual.show();
        QVERIFY(QTest::qWaitForWindowExposed(&manual));
        QTextBrowser* browser = manual.Browser;
        QTextDocument* page = browser->document();
        // The contents' links, in order, each with the place of its text.
        QList<std::pair<QString, int>> links;
        QStringList headings;
        // The first heading of level 2 or more is taken as the contents' own heading. Only the
        // level-2-or-deeper headings after it are collected, so they can be matched one for one
        // with the links.
        bool belowContents = false;
        for (QTextBlock block = page->begin(); block.isValid(); block = block.next()) {
            if (block.blockFormat().headingLevel() >= 2) {
                if (belowContents)
                    headings << block.text();
                belowContents = true;
            }
            // Only in-page links (href starting with "#") count. Each link keeps its text and its
            // document position, for the clicking loop below.
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().anchorHref().startsWith(QLatin1Char('#')))
                    links.append({it.fragment().text(), it.fragment().position()});
        }
        QStringList linked;
        for (const auto& link : links)
            linked << link.first;
        // Matching the lists in order checks both that no heading lacks a link and that the links
        // follow the headings' order.
        QCOMPARE(linked, headings);
        QVERIFY(headings.size() > 10);

        for (const auto& [heading, position] : links) {
            // Scrolling back to the top first makes every link visible and reachable, and ensures
            // each jump starts from the same place.
            browser->verticalScrollBar()->setValue(0);
            QTextCursor at(page);
            // Position + 1 puts the cursor inside the link's text rather than on the boundary
            // before it, so the click lands on the link itself.
            at.setPosition(position + 1);
            const QPoint onLink = browser->cursorRect(at).center();
            QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, onLink);
            // The heading is the first text in the view.
            const QTextBlock top = browser->cursorForPosition(QPoint(browser->viewport()->width() / 2, 2)).block();
            const QTextBlock shown = top.text().isEmpty() || top.blockFormat().headingLevel() == 0 ? top.next() : top;
            QVERIFY2(shown.text() == heading && shown.blockFormat().headingLevel() >= 2,
                     qPrintable(QStringLiteral("'%1' shows '%2' at the top").arg(heading, top.text())));
        }
    }

    // The text keeps a margin from the window's edges and a gap between paragraphs.
    void theManualHasRoomAroundAndBetweenItsBlocks()
    {
        TManualWindow manual(TLanguage::English);
        manual.show();
        QVERIFY(QTest::qWaitForWindowExposed(&manual));
        const QTextDocument* page = manual.Browser->document();
        // One line spacing of the browser's font is the unit: the margins must be at least one
        // line, and the paragraph gap at least half a line.
        const qreal line = manual.Browser->fontMetrics().lineSpacing();
        const QPointF first = page->firstBlock().layout()->position();
        QVERIFY2(first.x() >= line && first.y() >= line,
                 qPrintable(QStringLiteral("text starts at %1,%2").arg(first.x()).arg(first.y())));
        int paragraphs = 0;
        // Only pairs of two plain, non-empty paragraphs are measured; headings, list items and
        // table cells have their own spacing.
        for (QTextBlock block = page->begin(); block.isValid() && block.next().isValid(); block = block.next()) {
            const QTextBlock next = block.next();
            const bool plain = [](const QTextBlock& b) {
                return b.blockFormat().headingLevel() == 0 && !b.textList() && !QTextCursor(b).currentTable() &&
                       !b.text().isEmpty();
            }(block);
            if (!plain || next.blockFormat().headingLevel() != 0 || next.textList() ||
                QTextCursor(next).currentTable() || next.text().isEmpty())
                continue;
            ++paragraphs;
            // The space between the last line of one paragraph and the first of the next
            // (laid out lazily: asked for its place first).
            page->documentLayout()->blockBoundingRect(next);
            const QTextLayout* above = block.layout();
            // The gap runs from the bottom of the last line of the upper block to the top of the
            // first line of the lower block, both in document coordinates.
            const qreal bottom = above->position().y() + above->lineAt(above->lineCount() - 1).rect().bottom();
            const qreal top = next.layout()->position().y() + next.layout()->lineAt(0).rect().top();
            QVERIFY2(top - bottom >= line / 2, qPrintable(QStringLiteral("%1 px between paragraphs before '%2'")
                                                              .arg(top - bottom)
                                                              .arg(next.text().left(40))));
        }
        // Requiring more than ten measured pairs keeps the loop from passing by measuring nothing.
        QVERIFY(paragraphs > 10);
    }

    void aboutNamesVersionLicenceAndQt()
    {
        for (const TLanguage language : {TLanguage::English, TLanguage::Swedish}) {
            const QString text = AboutText(language);
            // The text must start with the name and the build's version on a line of their own. It
            // must also name the licence and the Qt version the program is running with.
            QVERIFY2(text.startsWith(QStringLiteral("Vilo %1\n").arg(QLatin1String(VILO_VERSION))), qPrintable(text));
            QVERIFY(text.contains(QLatin1String("GPL-3.0-or-later")));
            QVERIFY(text.contains(QStringLiteral("Qt %1").arg(QLatin1String(qVersion()))));
        }
        QCOMPARE(AboutTitle(TLanguage::English), QString("About Vilo"));
        QCOMPARE(AboutTitle(TLanguage::Swedish), QString("Om Vilo"));
        TBoxAnswerer answerer;
        // With no parent window, the box is still caught by the answerer, which must see exactly
        // one box with the Swedish title and text.
        ShowAboutBox(TLanguage::Swedish, nullptr);
        const QList<TBoxSeen> boxes = answerer.Take();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].Title, QString("Om Vilo"));
        QCOMPARE(boxes[0].Text, AboutText(TLanguage::Swedish));
    }
};

QTEST_MAIN(MenusTest)
#include "menus_test.moc"
