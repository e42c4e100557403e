// A case's inputs as a value: read by the number rule in Calculate's order, written back as
// the shortest texts, and the critical RH a design judges by chosen without any window.
#include <QTest>

#include <bit>
#include <cmath>
#include <stdexcept>

#include "calc/numtext.h"
#include "calc/slab.h"
#include "data/case/TCase.h"
#include "data/case/TCaseInputs.h"
#include "data/study/TFloorCriticalRH.h"

namespace {

TCaseInputs Typed(char Separator)
{
    // The tenth is built with the separator under test, so the same two texts read as 0.1 whether
    // '.' or ',' is the decimal mark.
    const QString tenth = QStringLiteral("0") + QLatin1Char(Separator) + QLatin1Char('1');
    return {QStringLiteral("20"),
            QStringLiteral("10"),
            QStringLiteral("15"),
            tenth,
            tenth,
            QStringLiteral("4"),
            true,
            false};
}

// Cells that are all 2, or throw at one table's first read.
class TCells : public TSlabCells {
public:
    // Bad names the one table whose cells throw; left empty, no table throws, because an empty
    // optional compares unequal to every TTableKind.
    explicit TCells(std::optional<TTableKind> Bad = {}) : FBad(Bad) {}
    float Cell(TTableKind Kind, int) const override
    {
        if (Kind == FBad)
            throw ConversionError("bad cell");
        // Every other cell reads as 2, which is why the floor row's heat resistance comes out as
        // 2.0 when the floor covering is ticked.
        return 2;
    }

private:
    std::optional<TTableKind> FBad;
};

}  // namespace

class TCaseInputsTest : public QObject {
    Q_OBJECT
private slots:
    void theFirstBadTextInCalculatesOrderIsTheError_data()
    {
        // Each row lists the fields set to "w", the message expected from ReadCaseNumbers, and the
        // message expected from ReadSlabInput with throwing soil cells.
        QTest::addColumn<QStringList>("bad");  // field names given a bad text
        QTest::addColumn<QString>("saveError");
        QTest::addColumn<QString>("calculateError");
        using L = QStringList;
        // The width is read before the tables, the moisture supplement after them.
        QTest::newRow("width before moisture")
            << L{"Width", "MoistureSupplement"} << "'w' is not a valid floating point value"
            << "'w' is not a valid floating point value";
        // With only the moisture supplement bad, the slab read reaches the soil table first, so
        // "bad cell" wins there; ReadCaseNumbers reads no tables and reports the 'w'.
        QTest::newRow("moisture alone: the tables first")
            << L{"MoistureSupplement"} << "'w' is not a valid floating point value"
            << "bad cell";
        QTest::newRow("indoor before insulation")
            << L{"InsulationThickness", "IndoorTemp"} << "'w' is not a valid floating point value"
            << "'w' is not a valid floating point value";
    }
    void theFirstBadTextInCalculatesOrderIsTheError()
    {
        QFETCH(QStringList, bad);
        QFETCH(QString, saveError);
        QFETCH(QString, calculateError);
        const QStringList names = {"IndoorTemp",        "Width", "Length", "InsulationThickness", "ConcreteThickness",
                                   "MoistureSupplement"};
        // Typed('.') gives indoor 20, width 10, length 15, both thicknesses 0.1, moisture
        // supplement 4, a floor covering and no vapour barrier.
        TCaseInputs inputs = Typed('.');
        // A name's index in names is used as an index into AllSlabInputFields, so the list must
        // keep that order.
        for (const QString& name : bad)
            inputs.Text(AllSlabInputFields[names.indexOf(name)]) = QStringLiteral("w");

        TCase before;
        // A non-default indoor temperature makes any partial write by a failing read visible in
        // the comparison below.
        before.IndoorTemp = 99;
        TCase read = before;
        try {
            ReadCaseNumbers(inputs, '.', read);
            QFAIL("no error");
        } catch (const ConversionError& error) {
            QCOMPARE(QString::fromUtf8(error.what()), saveError);
        }
        QVERIFY(read == before);  // nothing half read

        // Soil cells throw, so a bad text read after the tables surfaces as "bad cell" rather than
        // its own message.
        const TCells cells(TTableKind::Soil);
        try {
            // Both ticks are off and range warnings are ignored, so only conversion errors can end
            // the read.
            ReadSlabInput(TCaseInputValues(inputs, cells, '.'), false, false, [](TRangeWarning) {});
            QFAIL("no error");
        } catch (const std::exception& error) {
            QCOMPARE(QString::fromUtf8(error.what()), calculateError);
        }
    }

    void numbersGoBackToTheSameTexts()
    {
        for (const char separator : {'.', ','}) {
            const TCaseInputs typed = Typed(separator);
            TCase c;
            ReadCaseNumbers(typed, separator, c);
            // The text "0.1" or "0,1" must give exactly the float nearest 0.1.
            QCOMPARE(c.InsulationThickness, 0.1f);
            QVERIFY(c.HasFloorCovering && !c.HasVapourBarrier);
            // Shortest texts with the same separator: what was typed here.
            QVERIFY(CaseInputsOf(c, separator) == typed);
        }
        // A value with no short text still reads back to itself, bit for bit.
        TCase c;
        // The float just above 10 has no short decimal text, so CaseInputsOf must write enough
        // digits to reread the same value.
        c.Width = std::nextafter(10.0f, 11.0f);
        TCase back;
        ReadCaseNumbers(CaseInputsOf(c, ','), ',', back);
        // Bit patterns are compared so that a value which merely compares equal, or rounds nearby,
        // would still fail.
        QCOMPARE(std::bit_cast<quint32>(back.Width), std::bit_cast<quint32>(c.Width));
    }

    void theTicksAndTheFloorRowGoIntoTheInput()
    {
        TCaseInputs inputs = Typed('.');
        const TCells cells;
        // With the covering ticked the floor row is read from the cells, all 2 here.
        TSlabInput in = ReadSlabInput(TCaseInputValues(inputs, cells, '.'), inputs.HasFloorCovering,
                                      inputs.HasVapourBarrier, [](TRangeWarning) {});
        QCOMPARE(in.Floor.HeatResistance, 2.0f);
        QCOMPARE(in.MoistureSupplement, 4.0f);
        inputs.HasFloorCovering = false;
        in = ReadSlabInput(TCaseInputValues(inputs, cells, '.'), false, false, [](TRangeWarning) {});
        // With the covering unticked the floor row is not taken from the table, and its heat
        // resistance is 0.
        QCOMPARE(in.Floor.HeatResistance, 0.0f);
    }

    void theCriticalRHIsTheOwnValueElseTheFloorsElseWhyNone_data()
    {
        using N = TCriticalRHChoice::TNone;
        using F = TFloorCriticalRH::TNone;
        QTest::addColumn<QString>("own");
        // A floor value of 0 stands for an empty optional, in both this column and the expected
        // value.
        QTest::addColumn<float>("floorValue");  // 0: none
        QTest::addColumn<int>("floorWhy");
        QTest::addColumn<float>("value");  // 0: none
        QTest::addColumn<int>("why");
        QTest::addColumn<bool>("isOwn");
        QTest::addColumn<QString>("error");
        // The own text uses ',' as the separator given to ChooseCriticalRH, so "75,5" reads as
        // 75.5 and takes precedence over the floor's 80.
        QTest::newRow("own wins") << "75,5" << 80.0f << int(F::None) << 75.5f << int(N::None) << true << "";
        // A text of only spaces counts as no own value, so the floor's 80 is chosen and Own stays
        // false.
        QTest::newRow("spaces are none") << "  " << 80.0f << int(F::None) << 80.0f << int(N::None) << false << "";
        QTest::newRow("own 100 is in range")
            << "100" << 0.0f << int(F::NoColumn) << 100.0f << int(N::None) << true << "";
        // 100.5 is over the allowed 100: no value is chosen and the floor's 80 is not used either,
        // while Own stays true and no error text is set.
        QTest::newRow("own over 100") << "100,5" << 80.0f << int(F::None) << 0.0f << int(N::OwnOutOfRange) << true
                                      << "";
        // An unreadable own text also blocks the floor's 80 and carries the conversion message as
        // the choice's error.
        QTest::newRow("own no number: the floor is not used")
            << "8O" << 80.0f << int(F::None) << 0.0f << int(N::OwnUnreadable) << true
            << "'8O' is not a valid floating point value";
        // A floor value of -1 is out of range, so nothing is chosen and the reason is
        // FloorOutOfRange.
        QTest::newRow("floor out of range")
            << "" << -1.0f << int(F::None) << 0.0f << int(N::FloorOutOfRange) << false << "";
        QTest::newRow("no floor structure")
            << "" << 0.0f << int(F::NoFloorStructure) << 0.0f << int(N::NoFloorStructure) << false << "";
        QTest::newRow("empty cell") << "" << 0.0f << int(F::EmptyCell) << 0.0f << int(N::EmptyCell) << false << "";
        // For a bad floor cell, the floor's cell error text "cell" is passed on as the choice's
        // error.
        QTest::newRow("bad cell") << "" << 0.0f << int(F::BadCell) << 0.0f << int(N::BadCell) << false << "cell";
    }
    void theCriticalRHIsTheOwnValueElseTheFloorsElseWhyNone()
    {
        QFETCH(QString, own);
        QFETCH(float, floorValue);
        QFETCH(int, floorWhy);
        QFETCH(float, value);
        QFETCH(int, why);
        QFETCH(bool, isOwn);
        QFETCH(QString, error);
        TFloorCriticalRH floor;
        if (floorValue != 0)
            floor.Value = floorValue;
        floor.WhyNone = static_cast<TFloorCriticalRH::TNone>(floorWhy);
        // CellError is set only for BadCell, so every other row expects an empty error.
        if (floor.WhyNone == TFloorCriticalRH::TNone::BadCell)
            floor.CellError = QStringLiteral("cell");
        const TCriticalRHChoice choice = ChooseCriticalRH(own, floor, ',');
        // value_or(0) maps "no value" to 0, matching the table's convention for the value column.
        QCOMPARE(choice.Value.value_or(0), value);
        QCOMPARE(int(choice.WhyNone), why);
        QCOMPARE(choice.Own, isOwn);
        QCOMPARE(choice.Error, error);
    }
};

QTEST_GUILESS_MAIN(TCaseInputsTest)
#include "caseinputs_test.moc"
