// A case as a sheet, made from a value and the tables without any window: the inputs as
// typed under the calculation window's captions, the picked rows whole, and the design's own
// settings for the report's second page.
#include "DataFixture.h"

#include "data/case/TCaseCaptions.h"
#include "data/case/TCaseInputs.h"
#include "data/case/TCaseSheet.h"
#include "data/study/TDesignTexts.h"
#include "data/tables/TTable.h"
#include "data/tables/TTableSet.h"

namespace {

// The sheet joins a number to its unit with this no-break space, so "Parquet 14 mm" comes out with
// a no-break space before "mm". The caption checks below turn it back into a plain space before
// comparing.
const QChar Nbsp(0x00a0);

TCaseInputs Typed()
{
    // The values come in TCaseInputs field order, and the sheet lists them in the window's order
    // instead. The "3" typed sixth here shows up second, under the moisture increase. The two
    // flags come out as the design's Yes and No texts.
    return {QStringLiteral("20"),
            QStringLiteral("8"),
            QStringLiteral("10"),
            QStringLiteral("0,2"),
            QStringLiteral("0,1"),
            QStringLiteral("3"),
            true,
            false};
}

}  // namespace

class TCaseSheetTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Fixture::TWorld> World;

private slots:
    // A fresh world for each test and a reset afterwards keep one test's table files out of the
    // next.
    void init() { World = std::make_unique<Fixture::TWorld>(); }
    void cleanup() { World.reset(); }

    // Each row gives a language, the eight input captions in the order the window shows them, and
    // the caption of the floor row.
    void theInputsAndRowsUnderTheWindowsCaptions_data()
    {
        QTest::addColumn<TLanguage>("language");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QString>("floorCaption");
        QTest::newRow("English") << TLanguage::English
                                 << QStringList{"Indoor Temperature (°C)",
                                                "Moisture Increase Factor (g/m3)",
                                                "Length (m)",
                                                "Width (m)",
                                                "Concrete Thickness (m)",
                                                "Insulation Thickness (m)",
                                                "Floor Structure above the Concrete",
                                                "Vapour Barrier over Concrete"}
                                 << QStringLiteral("Floor Config");
        QTest::newRow("Swedish") << TLanguage::Swedish
                                 << QStringList{"Inomhustemperatur (°C)",   "Fukttillskott (g/m3)",
                                                "Byggnadens längd (m)",     "Byggnadens bredd (m)",
                                                "Betong tjocklek (m)",      "Isolerings tjocklek (m)",
                                                "Golvtäckning ovan betong", "Fuktspärr över Betong"}
                                 << QStringLiteral("Golv Konstruktion");
    }
    void theInputsAndRowsUnderTheWindowsCaptions()
    {
        QFETCH(TLanguage, language);
        QFETCH(QStringList, captions);
        QFETCH(QString, floorCaption);
        // The tables use '.' as their decimal point. The typed inputs with commas still come out
        // as typed, because the sheet does not reformat them.
        TTableSet set(language, TNumberStyle{'.'});
        set.Open();
        TTable* floors = set.Table(TTableKind::Floor);
        // The floor table is moved to its last record, so the floor row's name and values must
        // come from the current record and not from the first one.
        floors->MoveTo(floors->RecordCount() - 1);
        const TDesignTexts& texts = language == TLanguage::Swedish ? SwedishDesignTexts() : EnglishDesignTexts();
        // The Yes and No texts come from the same language as the captions, so a Swedish sheet
        // says the Swedish words.
        const TCaseSheet sheet = CaseSheetOf(CaseCaptions(language), Typed(), texts.Yes, texts.No, set);

        QCOMPARE(sheet.Inputs.size(), std::size_t(8));
        // This is Typed() reordered to match the captions: temperature 20, moisture 3, length 10,
        // width 8, concrete 0,1, insulation 0,2, then the two flags.
        const QStringList typed{"20", "3", "10", "8", "0,1", "0,2", texts.Yes, texts.No};
        for (std::size_t i = 0; i < 8; ++i) {
            // The window's unit stays with its caption; colons and line breaks go.
            QCOMPARE(QString(sheet.Inputs[i].first).replace(Nbsp, QLatin1Char(' ')), captions[int(i)]);
            QCOMPARE(sheet.Inputs[i].second, typed[int(i)]);
        }
        // There are five picked rows, with the floor last at index 4 and the city first.
        QCOMPARE(sheet.Rows.size(), std::size_t(5));
        const TCaseSheetRow& floor = sheet.Rows[4];
        QCOMPARE(floor.Caption, floorCaption);
        QCOMPARE(floor.Name, floors->FieldText(0));
        // Field 0 is the name, so the values hold every other field as a pair of field name and
        // text.
        QCOMPARE(int(floor.Values.size()), floors->FieldCount() - 1);
        for (int i = 1; i < floors->FieldCount(); ++i)
            QCOMPARE(floor.Values[std::size_t(i - 1)], std::make_pair(floors->FieldName(i), floors->FieldText(i)));
        QCOMPARE(sheet.Rows[0].Name, set.Table(TTableKind::City)->FieldText(0));
        // Verdict lines belong to the design page only, so a plain case sheet has none.
        QVERIFY(sheet.VerdictLines.isEmpty());
    }

    void theDesignPageAddsItsSettingsAndKeepsUnits()
    {
        TTableSet set(TLanguage::English, TNumberStyle{'.'});
        set.Open();
        const TDesignTexts& texts = EnglishDesignTexts();
        TCaseSheet sheet = CaseSheetOf(CaseCaptions(TLanguage::English), Typed(), texts.Yes, texts.No, set);
        // A plain space is set between number and unit so the design page's binding of the two can
        // be seen.
        sheet.Rows[4].Name = QStringLiteral("Parquet 14 mm");
        const QStringList lines{QStringLiteral("The RH is 84 % on the concrete.")};

        // The arguments are variable index 0, the range from "0" to "0,4", and an own critical RH
        // of "80".
        const TCaseSheet own =
            DesignSheet(sheet, texts, lines, 0, QStringLiteral("0"), QStringLiteral("0,4"), QStringLiteral("80"));
        // The design page appends three inputs to the eight: the variable, the range and the
        // critical RH.
        QCOMPARE(own.Inputs.size(), sheet.Inputs.size() + 3);
        const auto& added = own.Inputs;
        // The variable's label is listed without its colon, like the window captions.
        QCOMPARE(added[8].first, QString(texts.VariableLabel).remove(QLatin1Char(':')));
        QCOMPARE(added[8].second, texts.Variables[0]);
        // The two range ends are joined by a spaced en dash and keep their commas as typed.
        QCOMPARE(added[9], std::make_pair(texts.RangeCaption, QString::fromUtf8("0 \u2013 0,4")));
        QCOMPARE(added[10].second, QStringLiteral("80"));
        QCOMPARE(own.Rows[4].Name, QStringLiteral("Parquet 14") + Nbsp + QStringLiteral("mm"));
        QCOMPARE(own.VerdictLines,
                 QStringList{QStringLiteral("The RH is 84") + Nbsp + QStringLiteral("% on the concrete.")});
        // Made twice, the same page: nothing is kept apart twice.
        QCOMPARE(DesignSheet(own, texts, own.VerdictLines, 0, QStringLiteral("0"), QStringLiteral("0,4"),
                             QStringLiteral("80"))
                     .VerdictLines,
                 own.VerdictLines);

        // A blank own critical RH is none: the floor row's is judged by, and not listed.
        const TCaseSheet floors =
            DesignSheet(sheet, texts, lines, 0, QStringLiteral("0"), QStringLiteral("0,4"), QStringLiteral("  "));
        // With a blank critical RH only the variable and the range are appended, two in all.
        QCOMPARE(floors.Inputs.size(), sheet.Inputs.size() + 2);
    }
};

// The test runs with a core application and no GUI, since the sheet is made without any window.
QTEST_GUILESS_MAIN(TCaseSheetTest)
#include "casesheet_test.moc"
