// The lookup boxes: the box always names the table's current row, and what a pick, a
// typed prefix, the arrows and the list do to that shared row.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QLayout>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QAbstractItemDelegate>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

#include "data/TErrorGuard.h"
#include "data/tables/TTable.h"
#include "data/tables/TTableSet.h"
#include "support/ViloTestSupport.h"
#include "ui/TDBLookupComboBox.h"
#include "ui/TErrorBox.h"
#include "ui/Unit3.h"
#include "support/StandaloneEditors.h"
#include "ui/Unit4.h"

using namespace ViloTest;

namespace {

// The Swedish window: its city names carry å, ä and ö.
struct TSwedish {
    TTestHome Home;
    std::unique_ptr<TForm3> Window;
    std::unique_ptr<TForm4> Editor;
    // BeforeOpening runs on the city file before the tables open.
    explicit TSwedish(const QString& BeforeOpening = {})
    {
        if (!BeforeOpening.isEmpty()) {
            TPlainConnection file(Home.TablePath(QStringLiteral("City.db")));
            if (!file.Exec(BeforeOpening))
                qFatal("%s", qPrintable(file.LastError()));
        }
        Window = std::make_unique<TForm3>(UserNumberStyle());
        Editor = std::make_unique<TSwedishEditor>();
        Window->BindTables(Editor->Tables());
        Window->show();
    }
    TDBLookupComboBox* Box() const { return Window->CityLookupComboBox; }
    TTable* Cities() const { return Editor->Tables()->Table(1); }
    // The name of the current row, read from the table itself.
    QString Current() const { return Cities()->FieldText(0); }
    QString NameOf(int row) const { return Cities()->CellText(row, 0); }
    int RowOf(const QString& name) const
    {
        for (int row = 0; row < Cities()->RecordCount(); ++row)
            if (NameOf(row) == name)
                return row;
        return -1;
    }
    // Appends a city with made-up values and posts it.
    void AppendCity(const QString& name) const
    {
        Cities()->Append();
        Cities()->SetFieldText(0, name);
        for (int i = 1; i <= 4; ++i)
            Cities()->SetFieldText(i, QStringLiteral("1"));
        Cities()->Post();
    }
};

// What the closed box shows: the combo's text (what a screen reader reads) and the text
// it paints must both be the name of the table's current row.
void VerifyShowsCurrentRow(const TSwedish& s, const char* step)
{
    const QString expected = s.Current();
    QVERIFY2(
        s.Box()->currentText() == expected,
        qPrintable(QStringLiteral("%1: box has '%2', current row '%3'").arg(step, s.Box()->currentText(), expected)));
    QVERIFY2(s.Box()->PaintedText() == expected,
             qPrintable(QStringLiteral("%1: box paints '%2'").arg(step, s.Box()->PaintedText())));
}

void OpenList(TDBLookupComboBox* box)
{
    QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
    QTRY_VERIFY(box->view()->isVisible());
}

// Opens the list, moves the highlight Steps rows with the arrow keys and closes it with Key.
void UseList(TDBLookupComboBox* box, int steps, Qt::Key key)
{
    OpenList(box);
    for (int i = 0; i < std::abs(steps); ++i)
        QTest::keyClick(box->view(), steps > 0 ? Qt::Key_Down : Qt::Key_Up);
    QTest::keyClick(box->view(), key);
    QTRY_VERIFY(!box->view()->isVisible());
}

// Types Text key by key as a keyboard would; QTest's key clicks know ASCII only.
void TypeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

}  // namespace

class LookupTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        UseProgramFont();
        QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
        SetErrorHandler([](const QString& message) { ShowErrorBox(message); });
    }

    void showsTheCurrentRowWhereverItMoved()
    {
        TSwedish s;
        TTable* cities = s.Cities();
        // The list is the table: moves only repaint the box, they never rebuild its list.
        QSignalSpy rebuilt(s.Box()->model(), &QAbstractItemModel::modelReset);
        const struct {
            const char* Step;
            std::function<void()> Act;
        } steps[] = {
            {"first showing", [] {}},
            {"move in the editor", [&] { cities->MoveTo(7); }},
            {"delete the shown row", [&] { cities->Delete(); }},
            {"rename the shown row", [&] { cities->SetFieldText(0, QStringLiteral("Ny stad")); }},
            {"post", [&] { cities->Post(); }},
            {"insert a new row", [&] { cities->Insert(); }},
            {"cancel the new row", [&] { cities->Cancel(); }},
            {"last row", [&] { cities->Last(); }},
            {"delete the last row", [&] { cities->Delete(); }},
            {"renamed by another program, then refreshed",
             [&] {
                 TPlainConnection other(s.Home.TablePath(QStringLiteral("City.db")));
                 QVERIFY(other.Exec(QStringLiteral("UPDATE \"%1\" SET \"Stad\" = 'Annan stad' WHERE rowid = "
                                                   "(SELECT max(rowid) FROM \"%1\")")
                                        .arg(other.TableName())));
                 cities->Refresh();
             }},
        };
        for (const auto& step : steps) {
            step.Act();
            VerifyShowsCurrentRow(s, step.Step);
        }
        QCOMPARE(s.Box()->ShownName(), QString("Annan stad"));
        QCOMPARE(rebuilt.count(), 1);  // the refresh only
    }

    void everyWayOfClosingTheListAgreesWithTheCurrentRow_data()
    {
        QTest::addColumn<QString>("closing");
        QTest::addColumn<bool>("picks");
        QTest::newRow("Enter") << "Enter" << true;
        QTest::newRow("click in the list") << "click in the list" << true;
        QTest::newRow("Escape") << "Escape" << false;
        QTest::newRow("Alt+Up") << "Alt+Up" << false;
        QTest::newRow("Alt+Down") << "Alt+Down" << false;
        QTest::newRow("F4") << "F4" << false;
        QTest::newRow("click elsewhere") << "click elsewhere" << false;
    }
    void everyWayOfClosingTheListAgreesWithTheCurrentRow()
    {
        QFETCH(QString, closing);
        QFETCH(bool, picks);
        TSwedish s;
        TDBLookupComboBox* box = s.Box();
        QVERIFY(QTest::qWaitForWindowActive(s.Window.get()));
        box->setFocus();
        UseList(box, 1, Qt::Key_Return);  // the second city picked
        OpenList(box);
        QCOMPARE(box->view()->currentIndex().row(), 1);
        QTest::keyClick(box->view(), Qt::Key_Down);
        QTest::keyClick(box->view(), Qt::Key_Down);
        QCOMPARE(s.Cities()->RecNo(), 3);  // the highlight moves the row while the list is open

        QAbstractItemView* list = box->view();
        if (closing == "Enter") {
            QTest::keyClick(list, Qt::Key_Return);
        } else if (closing == "click in the list") {
            const QPoint item = list->visualRect(list->model()->index(3, box->modelColumn())).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item);
        } else if (closing == "Escape") {
            QTest::keyClick(list, Qt::Key_Escape);
        } else if (closing == "Alt+Up") {
            QTest::keyClick(list, Qt::Key_Up, Qt::AltModifier);
        } else if (closing == "Alt+Down") {
            QTest::keyClick(list, Qt::Key_Down, Qt::AltModifier);
        } else if (closing == "F4") {
            QTest::keyClick(list, Qt::Key_F4);
        } else {
            // The open list holds the mouse: a press on another control reaches it first.
            QWidget* popup = list->parentWidget();
            const QPoint outside(popup->width() + 40, popup->height() / 2);
            QVERIFY(s.Window->geometry().contains(popup->mapToGlobal(outside)));
            QTest::mouseClick(popup, Qt::LeftButton, {}, outside);
        }
        QTRY_VERIFY(!list->isVisible());
        QTest::qWait(20);  // nothing more may follow the closing
        QCOMPARE(s.Cities()->RecNo(), picks ? 3 : 1);
        VerifyShowsCurrentRow(s, qPrintable(closing));
    }

    void aNameLongerThanTheBoxEndsInAnEllipsis()
    {
        TSwedish s;
        const QString longName = QString::fromUtf8("Skellefte\u00e5 (K\u00e5getr\u00e4sk, norra delen av kommunen)");
        s.AppendCity(longName);
        QCOMPARE(s.Box()->ShownName(), longName);
        const QString painted = s.Box()->PaintedText();
        QVERIFY2(painted.endsWith(QChar(0x2026)), qPrintable(painted));
        QVERIFY2(longName.startsWith(painted.chopped(1)), qPrintable(painted));
        QVERIFY(s.Box()->fontMetrics().horizontalAdvance(painted) < s.Box()->width());
        // A name that fits is painted whole.
        s.Cities()->Prior();
        QCOMPARE(s.Box()->PaintedText(), s.Box()->ShownName());
    }

    // The open list is as wide as its longest name, so that each is read whole ("Parkett
    // 14 mm på skumunderlag 2 mm" in a box narrower than it); the closed box keeps its size,
    // and a name wider than the screen leaves the list on the screen.
    void theOpenListShowsEveryNameWhole_data()
    {
        QTest::addColumn<bool>("floors");
        QTest::addColumn<QString>("extraCity");
        QTest::newRow("floor constructions") << true << QString();
        QTest::newRow("a city wider than the screen") << false << QString::fromUtf8("Kågeträsk ").repeated(60);
    }
    void theOpenListShowsEveryNameWhole()
    {
        QFETCH(bool, floors);
        QFETCH(QString, extraCity);
        TSwedish s;
        s.Window->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(true);
        if (!extraCity.isEmpty())
            s.AppendCity(extraCity);
        TDBLookupComboBox* box = floors ? s.Window->DBLookupComboBox1 : s.Box();
        const QSize closed = box->size();
        OpenList(box);
        QAbstractItemView* list = box->view();
        QWidget* popup = list->parentWidget();
        const QRect screen = box->screen()->availableGeometry();
        QVERIFY2(screen.contains(popup->geometry()), qPrintable(QStringLiteral("list at %1,%2 %3x%4")
                                                                    .arg(popup->x())
                                                                    .arg(popup->y())
                                                                    .arg(popup->width())
                                                                    .arg(popup->height())));
        QCOMPARE(box->size(), closed);
        // An item shows its whole name in the room its delegate asks for around the name.
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.font = list->font();
        option.features = QStyleOptionViewItem::HasDisplay;
        int longest = 0;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, box->modelColumn());
            const QString name = index.data().toString();
            option.rect = QRect(0, 0, list->fontMetrics().horizontalAdvance(name), list->fontMetrics().height());
            const int needed = list->itemDelegate()->sizeHint(option, index).width();
            longest = std::max(longest, needed);
            if (name == extraCity)
                continue;  // wider than any screen: the list stops at the screen's edge
            QVERIFY2(
                needed <= list->viewport()->width(),
                qPrintable(
                    QStringLiteral("'%1' needs %2 px, has %3").arg(name).arg(needed).arg(list->viewport()->width())));
        }
        QVERIFY2(longest > closed.width(), "no name is wider than the closed box");
        QTest::keyClick(list, Qt::Key_Escape);
        QTRY_VERIFY(!list->isVisible());
    }

    void aPickReachesTheFirstRowOfItsName()
    {
        TSwedish s;
        s.AppendCity(QStringLiteral("Lund"));
        const int last = s.Cities()->RecordCount() - 1;
        const int first = s.RowOf(QStringLiteral("Lund"));
        QVERIFY(first < last);
        // The second "Lund" chosen, from another name and from the first "Lund".
        for (int from : {0, first}) {
            s.Cities()->MoveTo(from);
            UseList(s.Box(), last - from, Qt::Key_Return);
            QCOMPARE(s.Cities()->RecNo(), first);
            QCOMPARE(s.Box()->ShownName(), QString("Lund"));
        }
    }

    void typingSearchesByPrefixIgnoringCase_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("picked");
        QTest::newRow("small o-umlaut") << QString::fromUtf8("ö") << QString::fromUtf8("Östersund");
        QTest::newRow("capital O-umlaut") << QString::fromUtf8("Ö") << QString::fromUtf8("Östersund");
        QTest::newRow("a-ring after u") << QString::fromUtf8("UMÅ") << QString::fromUtf8("Umeå");
        QTest::newRow("two letters") << QString::fromUtf8("gä") << QString::fromUtf8("Gävle");
        QTest::newRow("a key that finds nothing is dropped")
            << QString::fromUtf8("sx") << QString::fromUtf8("Stockholm");
    }
    void typingSearchesByPrefixIgnoringCase()
    {
        QFETCH(QString, typed);
        QFETCH(QString, picked);
        TSwedish s;
        s.Box()->setFocus();
        TypeText(s.Box(), typed);
        QCOMPARE(s.Current(), picked);
        QCOMPARE(s.Box()->currentText(), picked);
    }

    void arrowsInTheClosedBoxStepFromTheCurrentRow()
    {
        TSwedish s;
        TTable* cities = s.Cities();
        cities->MoveTo(5);  // moved elsewhere: the arrows step from there
        QTest::keyClick(s.Box(), Qt::Key_Down);
        QCOMPARE(cities->RecNo(), 6);
        QTest::keyClick(s.Box(), Qt::Key_Up);
        QTest::keyClick(s.Box(), Qt::Key_Up);
        QCOMPARE(cities->RecNo(), 4);
        VerifyShowsCurrentRow(s, "after the arrows");
        cities->First();
        QTest::keyClick(s.Box(), Qt::Key_Up);  // nothing above the first row
        QCOMPARE(cities->RecNo(), 0);
        cities->Last();
        QTest::keyClick(s.Box(), Qt::Key_Down);
        QCOMPARE(cities->RecNo(), cities->RecordCount() - 1);
        // A name that an earlier row also has does not send the arrows back to that row.
        s.AppendCity(QStringLiteral("Lund"));
        s.AppendCity(QStringLiteral("Zeta"));
        const int secondLund = cities->RecordCount() - 2;
        cities->MoveTo(secondLund - 1);
        QTest::keyClick(s.Box(), Qt::Key_Down);
        QCOMPARE(cities->RecNo(), secondLund);
        QTest::keyClick(s.Box(), Qt::Key_Down);
        QCOMPARE(s.Box()->ShownName(), QString("Zeta"));
    }

    void pickPostsAPendingChange()
    {
        TSwedish s;
        s.Cities()->SetFieldText(1, QStringLiteral("3,5"));  // pending, not in the file
        QCOMPARE(s.Cities()->State(), TDataSetState::Edit);
        UseList(s.Box(), 4, Qt::Key_Return);
        QCOMPARE(s.Cities()->State(), TDataSetState::Browse);
        TPlainConnection file(s.Home.TablePath(QStringLiteral("City.db")));
        QCOMPARE(file.Rows().at(0).at(1).toDouble(), 3.5);
        QCOMPARE(s.Cities()->RecNo(), 4);
    }

    void aNameColumnNotFoundIsTakenByPosition()
    {
        TSwedish s(QStringLiteral("ALTER TABLE \"City\" RENAME COLUMN \"Stad\" TO \"Ort\""));
        QCOMPARE(s.Cities()->FieldIndex(QStringLiteral("Stad")), -1);
        s.Cities()->MoveTo(2);
        const QString shown = s.NameOf(2);
        // The box shows, lists, finds and picks the cell at position 0, the row Calculate reads.
        QCOMPARE(s.Box()->ShownName(), shown);
        VerifyShowsCurrentRow(s, "renamed column");
        QCOMPARE(s.Box()->itemText(5), s.NameOf(5));  // the list too
        s.Box()->setFocus();
        TypeText(s.Box(), QStringLiteral("kal"));
        QCOMPARE(s.Current(), QString("Kalmar"));
        VerifyShowsCurrentRow(s, "typed");
        UseList(s.Box(), 2, Qt::Key_Return);
        QCOMPARE(s.Cities()->RecNo(), s.RowOf(QStringLiteral("Kalmar")) + 2);
        VerifyShowsCurrentRow(s, "picked");
        // With another column dragged to position 0, that column is what the box shows.
        s.Cities()->MoveField(1, 0);
        VerifyShowsCurrentRow(s, "a number column first");
        QCOMPARE(s.Box()->ShownName(), s.Cities()->FieldText(0));
    }
};

QTEST_MAIN(LookupTest)
#include "lookup_test.moc"
