// Both languages' calculation windows over a private copy of the default tables, and
// what the window tests do with them: rows of values, typing, the result boxes.
#pragma once

#include <QLineEdit>
#include <QLocale>
#include <QStringList>
#include <QTest>

#include <memory>

#include "data/tables/TTable.h"
#include "data/tables/TTableSet.h"
#include "support/StandaloneEditors.h"
#include "support/UserNumberStyle.h"
#include "support/ViloTestSupport.h"
#include "ui/TCalcWindow.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"

namespace ViloTest {

inline const QLocale CommaLocale(QLocale::Swedish, QLocale::Sweden);
inline const QLocale PointLocale(QLocale::English, QLocale::UnitedKingdom);

// Both windows bound to their editors' tables; the home is made first and goes last.
struct TWindows {
    TTestHome Home;
    std::unique_ptr<TFormEng> Eng = std::make_unique<TFormEng>(UserNumberStyle());
    std::unique_ptr<TForm3> Sve = std::make_unique<TForm3>(UserNumberStyle());
    std::unique_ptr<TForm4> Form4 = std::make_unique<TSwedishEditor>();
    std::unique_ptr<TForm5> Form5 = std::make_unique<TEnglishEditor>();
    TWindows()
    {
        Eng->BindTables(Form5->Tables());
        Sve->BindTables(Form4->Tables());
    }
    TCalcWindow* Window(bool swedish) const
    {
        return swedish ? static_cast<TCalcWindow*>(Sve.get()) : static_cast<TCalcWindow*>(Eng.get());
    }
};

// Writes cells 1.. of the current row, numbers written with the locale's separator.
inline void SetCurrentRow(TTable* table, const QStringList& cells)
{
    const QString separator = QLocale().decimalPoint();
    for (int i = 0; i < cells.size(); ++i)
        table->SetFieldText(i + 1, QString(cells[i]).replace(QLatin1Char('.'), separator));
    table->Post();
}

// The made-up reference rows of the worked examples, in the current row of every table.
inline void UseExampleRows(TTableSet* tables)
{
    SetCurrentRow(tables->Table(1), {"7", "6.5", "80", "11"});
    SetCurrentRow(tables->Table(2), {"1.7", "0.000001"});
    SetCurrentRow(tables->Table(3), {"0.036", "0.000005"});
    SetCurrentRow(tables->Table(4), {"2"});
    SetCurrentRow(tables->Table(5), {"500000", "0.1"});
}

// Replaces a box's text by typing, as a user does.
inline void Type(QLineEdit* box, const QString& text)
{
    box->selectAll();
    QTest::keyClicks(box, text);
    QCOMPARE(box->text(), text);
}

// The ten result boxes' texts, Edit6 to Edit15.
inline QStringList ResultTexts(const TCalcWindow* w)
{
    QStringList texts;
    for (const QLineEdit* box :
         {w->findChild<QLineEdit*>(QStringLiteral("Edit6")), w->findChild<QLineEdit*>(QStringLiteral("Edit7")),
          w->findChild<QLineEdit*>(QStringLiteral("Edit8")), w->findChild<QLineEdit*>(QStringLiteral("Edit9")),
          w->findChild<QLineEdit*>(QStringLiteral("Edit10")), w->findChild<QLineEdit*>(QStringLiteral("Edit11")),
          w->findChild<QLineEdit*>(QStringLiteral("Edit12")), w->findChild<QLineEdit*>(QStringLiteral("Edit13")),
          w->findChild<QLineEdit*>(QStringLiteral("Edit14")), w->findChild<QLineEdit*>(QStringLiteral("Edit15"))})
        texts << box->text();
    return texts;
}

}  // namespace ViloTest
