// Quantities in shown texts: which spaces become non-breaking ones, and which stay.
#include "data/UnitText.h"

#include <QTest>

// Each data row is run through KeepUnitsTogether and compared with its expected text, so a new
// case needs only a new row.
class TUnitTextTest : public QObject {
    Q_OBJECT

private slots:
    // "_" in the expected text stands for a non-breaking space.
    void keepsUnitsWithTheirNumbers_data()
    {
        // "text" is the input as shown; "kept" is the expected result written with "_" for each
        // non-breaking space.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept");
        QTest::newRow("percent") << "RH 85 % for"
                                 << "RH 85_% for";
        QTest::newRow("decimal comma, two units") << "0,099 m (99 mm)"
                                                  << "0,099_m (99_mm)";
        QTest::newRow("unit before a bracket") << "PVC (2 mm)"
                                               << "PVC (2_mm)";
        QTest::newRow("degrees and vapour") << "20 °C, 4 g/m³ and 4 g/m3"
                                            << "20_°C, 4_g/m³ and 4_g/m3";
        QTest::newRow("words for units") << "0,2 procentenheter, 7.7 percentage points"
                                         << "0,2_procentenheter, 7.7_percentage points";
        QTest::newRow("a caption's unit in brackets") << "Length (m), RH (%):"
                                                      << "Length_(m), RH_(%):";
        // Each space between a number and its unit is replaced on its own, so two spaces give two
        // non-breaking ones.
        QTest::newRow("several spaces") << "85  %"
                                        << "85__%";
        // A number followed by a longer word, such as "mmHg" after 2, is left with an ordinary
        // space.
        QTest::newRow("no unit: a word after a number") << "5 months, 2 mmHg, 3 Kondens"
                                                        << "5 months, 2 mmHg, 3 Kondens";
        QTest::newRow("no number before a unit") << "per m and %"
                                                 << "per m and %";
        QTest::newRow("brackets that hold no unit") << "Slab (annual)"
                                                    << "Slab (annual)";
        // Input that already holds a non-breaking space comes back unchanged.
        QTest::newRow("already kept") << QString::fromUtf8("85\u00a0%") << "85_%";
    }
    void keepsUnitsWithTheirNumbers()
    {
        QFETCH(QString, text);
        QFETCH(QString, kept);
        // The "_" marks become U+00A0 here, after fetching, so the rows above stay readable.
        QCOMPARE(KeepUnitsTogether(text), kept.replace(QLatin1Char('_'), QChar(0x00a0)));
    }
};

QTEST_MAIN(TUnitTextTest)
#include "unittext_test.moc"
