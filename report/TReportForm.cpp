/*
 * Builds a fixed description of one report page in three bands (page header, title, detail) from
 * small element makers, with the language-dependent captions, column names and x positions taken
 * from TReportTexts. The bands are built once in the constructor. For each run, Fill copies the
 * input into elements looked up by name, switches the floor-dependent and note elements, draws the
 * layer sketch and replaces any second-page band. Prepared then adds table texts and the date, and
 * ShowPreview shows the result in a TPrintPreview, blocking in a local event loop until that
 * window closes. Button1Click runs these in that order, and ShowReport wraps it in Guarded.
 */
#include "report/TReportForm.h"

#include "data/TErrorGuard.h"

#include <QDate>
#include <QEventLoop>
#include <QLocale>
#include <QPushButton>

#include <memory>
#include <stdexcept>

#include "calc/numtext.h"
#include "report/TPrintPreview.h"

namespace {

// Element makers for the page description below; positions in mm from the band.
TReportElement Make(const char* name, TElementKind kind, double left, double top)
{
    TReportElement e;
    e.Name = QString::fromLatin1(name);
    e.Kind = kind;
    e.LeftMm = left;
    e.TopMm = top;
    return e;
}

TReportElement Frame(const char* name, double left, double top, double width, double height)
{
    TReportElement e = Make(name, TElementKind::Frame, left, top);
    e.WidthMm = width;
    e.HeightMm = height;
    return e;
}

// roomMm becomes the element's width, the space the text may take; callers derive it from the next
// edge or text to the right.
TReportElement Label(const char* name, double left, double top, const QString& text, double roomMm = 0,
                     double pointSize = TReportPage::DefaultFontPt)
{
    TReportElement e = Make(name, TElementKind::Text, left, top);
    e.WidthMm = roomMm;
    e.FontPt = pointSize;
    e.Text = text;
    return e;
}

TReportElement Data(const char* name, double left, double top, TTableKind table, const QString& column, double roomMm)
{
    TReportElement e = Make(name, TElementKind::DataText, left, top);
    e.WidthMm = roomMm;
    e.Table = table;
    e.ColumnName = column;
    return e;
}

// Short aliases for the tables that the data elements below read their current rows from.
constexpr TTableKind Cities = TTableKind::City, Concretes = TTableKind::Concrete, Insulations = TTableKind::Insulation,
                     Soils = TTableKind::Soil, Floors = TTableKind::Floor;

constexpr double GridRightMm = 190.8;
// A cell's text may reach the outline of its right edge: the next column's frame
// begins there, the last column's outline lies inside the grid's edge.
constexpr double LastCellEdgeMm = GridRightMm - TReportPage::FrameLineMm;
constexpr double GapMm = 1.0;  // kept free between two texts with no line between them

// The result rows in page order: caption, value and unit elements and the unit text.
struct TResultRow {
    // Element names of one result line; Fill writes a result text into the Value element, and the
    // caption and unit are fixed when the band is built.
    const char* Caption;
    const char* Value;
    const char* Unit;
    const char* UnitText;
    // A pointer to the TResultTexts member for this row, so Fill reads input.Results.*Result for
    // each row without a switch.
    QString TResultTexts::*Result;
};

// Page order is not name order: the QRLabel22 row is seventh, before 19 to 21, and
// TReportTexts::ResultCaptions must follow this same order, since Detail pairs them by index.
const std::array<TResultRow, 10> ResultRows{{
    {"QRLabel13", "QRLabel23", "QRLabel33", "m^2K/W", &TResultTexts::TotalResistance},
    {"QRLabel14", "QRLabel24", "QRLabel34", "m", &TResultTexts::EquivalentThickness},
    {"QRLabel15", "QRLabel25", "QRLabel35", "-", &TResultTexts::U0},
    {"QRLabel16", "QRLabel26", "QRLabel36", "°C", &TResultTexts::GroundTemp},
    {"QRLabel17", "QRLabel27", "QRLabel37", "g/m^3", &TResultTexts::GroundVapourContent},
    {"QRLabel18", "QRLabel28", "QRLabel38", "°C", &TResultTexts::ConcreteTopTemp},
    {"QRLabel22", "QRLabel29", "QRLabel39", "°C", &TResultTexts::DeltaT},
    {"QRLabel19", "QRLabel30", "QRLabel40", "g/m^3", &TResultTexts::ConcreteTopVapourContent},
    {"QRLabel20", "QRLabel31", "QRLabel41", "%", &TResultTexts::ConcreteTopRH},
    {"QRLabel21", "QRLabel32", "QRLabel42", "%", &TResultTexts::JulyRH},
}};

// Printed only with a floor structure: the floor-construction row and the July row.
const std::array<const char*, 8> FloorDependent{"QRDBText5", "QRDBText10", "QRLabel45", "QRDBText12",
                                                "QRLabel46", "QRLabel21",  "QRLabel32", "QRLabel42"};

TReportBand PageHeader()
{
    return {"PageHeaderBand1",
            TBandKind::PageHeader,
            0,
            10.6,
            {Frame("QRShape2", 0.0, 0.0, 188.6, 10.8), Label("QRLabel2", 10.6, 2.1, QStringLiteral("Vilo"), 0, 16),
             Label("QRLabel47", 29.6, 4.2, QStringLiteral("Ver. 20070627"))}};
}

TReportBand Title(const TReportTexts& t)
{
    // The value column of the title band; room is 188.6 - 40.2 - 2.0 = 146.4 mm, kept 2 mm inside
    // the title frame.
    constexpr double ValueLeftMm = 40.2;
    constexpr double RoomMm = 188.6 - ValueLeftMm - 2.0;  // inside the frame
    TReportElement memo = Make("QRMemo1", TElementKind::Memo, ValueLeftMm, 21.2);
    memo.WidthMm = RoomMm;
    return {"TitleBand1",
            TBandKind::Title,
            0,
            47.4,
            {Frame("QRShape1", 0.0, 0.0, 188.6, 46.8), Label("QRLabel1", 10.6, 2.1, t.NameCaption),
             Label("QRLabel10", ValueLeftMm, 2.1, QString(), RoomMm), Label("QRLabel5", 10.6, 8.5, t.DateCaption),
             Make("QRSysData1", TElementKind::Date, ValueLeftMm, 8.5), Label("QRLabel4", 10.6, 14.8, t.ProjectCaption),
             Label("QRLabel11", ValueLeftMm, 14.8, QString(), RoomMm), Label("QRLabel3", 10.6, 21.2, t.ContactCaption),
             memo}};
}

TReportBand Detail(const TReportTexts& t)
{
    // Filled step by step below; the element order here is the order in which Fill later finds
    // them by name.
    TReportBand band{"DetailBand1", TBandKind::Detail, 0, 211.7, {}};
    auto& e = band.Elements;
    e.push_back(Label("QRLabel12", 10.6, 2.1, t.ResultsHeading, 0, 16));

    // Materials grid: header row 10.6..23.5, body row 23.3..68.0.
    const auto& l = t.ColumnLeftMm;
    const auto& r = t.ColumnRightMm;
    // One pair of frames per grid column: header cell, then body cell. The body frame starts at
    // 23.3 mm, 0.2 mm above the header frame's bottom at 23.5 mm, so the two outlines overlap.
    const std::array<std::array<const char*, 2>, 4> shapes{
        {{"QRShape5", "QRShape4"}, {"QRShape3", "QRShape6"}, {"QRShape9", "QRShape7"}, {"QRShape10", "QRShape8"}}};
    for (int c = 0; c < 4; ++c) {
        e.push_back(Frame(shapes[c][0], l[c], 10.6, r[c] - l[c], 23.5 - 10.6));
        e.push_back(Frame(shapes[c][1], l[c], 23.3, r[c] - l[c], 68.0 - 23.3));
    }
    const double col1 = 2.1;
    const auto& b = t.BodyLeftMm;
    // Room of a text that may reach the cell edge at edgeMm.
    const auto upTo = [](double leftMm, double edgeMm) { return edgeMm - leftMm; };
    const double room1 = upTo(col1, l[1]);
    const double room2 = upTo(b[0], l[2]);
    const double room3 = upTo(b[1], l[3]);
    // The last column ends at LastCellEdgeMm, which is 190.8 mm less the frame line, not at the
    // next column's left.
    const double room4 = upTo(b[2], LastCellEdgeMm);
    e.push_back(Label("QRLabel8", col1, 14.8, t.FloorCaption, room1));
    e.push_back(Label("QRLabel9", 69.8, 14.8, t.ThicknessCaption, upTo(69.8, l[2])));
    e.push_back(Label("QRLabel43", t.ConductivityCaptionLeftMm, 14.8, t.ConductivityCaption,
                      upTo(t.ConductivityCaptionLeftMm, l[3])));
    e.push_back(Label("QRLabel44", 148.2, 14.8, t.PermeabilityCaption, upTo(148.2, LastCellEdgeMm)));

    // A value followed by its note in the same cell keeps a gap before the note.
    e.push_back(Data("QRDBText5", col1, 25.4, Floors, t.FloorColumn, room1));
    // Room ends GapMm short of the note's left, so value and note never touch: room =
    // RValueNoteLeftMm - b[1] - 1.0.
    e.push_back(Data("QRDBText10", b[1], 25.4, Floors, t.FloorHeatResistanceColumn, t.RValueNoteLeftMm - b[1] - GapMm));
    e.push_back(Label("QRLabel45", t.RValueNoteLeftMm, 25.4, t.RValueNote, upTo(t.RValueNoteLeftMm, l[3])));
    e.push_back(Data("QRDBText12", b[2], 25.4, Floors, t.FloorVapourResistanceColumn,
                     t.MoistureResistanceNoteLeftMm - b[2] - GapMm));
    e.push_back(Label("QRLabel46", t.MoistureResistanceNoteLeftMm, 25.4, t.MoistureResistanceNote,
                      upTo(t.MoistureResistanceNoteLeftMm, LastCellEdgeMm)));

    e.push_back(Data("QRDBText2", col1, 31.8, Concretes, t.ConcreteColumn, room1));
    // Left empty here; Fill writes the typed concrete thickness, as it writes the insulation
    // thickness into QRLabel7.
    e.push_back(Label("QRLabel6", b[0], 31.8, QString(), room2));
    e.push_back(Data("QRDBText6", b[1], 31.8, Concretes, t.ConcreteConductivityColumn, room3));
    e.push_back(Data("QRDBText8", b[2], 31.8, Concretes, t.ConcretePermeabilityColumn, room4));

    e.push_back(Data("QRDBText3", col1, 38.1, Insulations, t.InsulationColumn, room1));
    e.push_back(Label("QRLabel7", b[0], 38.1, QString(), room2));
    e.push_back(Data("QRDBText7", b[1], 38.1, Insulations, t.InsulationConductivityColumn, room3));
    e.push_back(Data("QRDBText9", b[2], 38.1, Insulations, t.InsulationPermeabilityColumn, room4));

    // The soil row has no thickness or permeability cells; only its name and conductivity are
    // printed.
    e.push_back(Data("QRDBText4", col1, 44.5, Soils, t.SoilColumn, room1));
    e.push_back(Data("QRDBText11", b[1], 44.5, Soils, t.SoilConductivityColumn, room3));

    // City name across the grid's width: 190.8 - 23.3 - 1.0 = 166.5 mm.
    e.push_back(Data("QRDBText1", 23.3, 78.3, Cities, t.CityColumn, GridRightMm - 23.3 - GapMm));

    // Its image is set by Fill from the layer sketch drawn for that run.
    TReportElement sketch = Make("QRImage1", TElementKind::Picture, 44.5, 86.8);
    sketch.WidthMm = 44.7;
    sketch.HeightMm = 32.0;
    e.push_back(sketch);

    constexpr double CaptionLeftMm = 44.5, ValueLeftMm = 120.7, UnitLeftMm = 143.9;
    // Between the sketch and the results, printed only when they do not belong together.
    TReportElement note =
        Label("QRLabel48", CaptionLeftMm, 131.0, t.ResultsDoNotBelongNote, GridRightMm - CaptionLeftMm - GapMm);
    // Off in the page description; Fill turns it on only when input.ResultsDoNotBelong is set.
    note.Enabled = false;
    e.push_back(note);
    for (int k = 0; k < 10; ++k) {
        // Rows 6.35 mm apart: k = 0 sits at 141.8 mm and k = 9 at 198.95 mm, inside the band's
        // 211.7 mm.
        const double top = 141.8 + 6.35 * k;
        const TResultRow& row = ResultRows[k];
        // Caption room is 120.7 - 44.5 - 1.0 = 75.2 mm and value room is 143.9 - 120.7 - 1.0 =
        // 22.2 mm; the unit text is given no room.
        e.push_back(Label(row.Caption, CaptionLeftMm, top, t.ResultCaptions[k], ValueLeftMm - CaptionLeftMm - GapMm));
        e.push_back(Label(row.Value, ValueLeftMm, top, QString(), UnitLeftMm - ValueLeftMm - GapMm));
        e.push_back(Label(row.Unit, UnitLeftMm, top, QString::fromUtf8(row.UnitText)));
    }
    return band;
}

}  // namespace

TReportForm::TReportForm(const TReportTexts& Texts, TNumberStyle Style, QWidget* parent)
    : QWidget(parent), Button1(new QPushButton(this)), FTexts(Texts), FNumberStyle(Style)
{
    // Built once from the texts; later runs change only element contents, enabled flags and the
    // second-page band.
    QuickRep1.Bands = {PageHeader(), Title(Texts), Detail(Texts)};
    Button1->setObjectName(QStringLiteral("Button1"));
    connect(Button1, &QPushButton::clicked, this, &TReportForm::ShowReport);
}

TReportForm::~TReportForm() = default;

void TReportForm::SetInputSource(std::function<TReportInput()> source)
{
    FInputSource = std::move(source);
}

void TReportForm::SetTableSource(TDisplayTextSource source)
{
    FTableSource = std::move(source);
}

void TReportForm::SetPageTwoSource(std::function<std::optional<TReportPageTwo>()> source)
{
    FPageTwoSource = std::move(source);
}

QImage TReportForm::SketchImage() const
{
    // Empty until the first Fill has created the sketch surface.
    return FSketch ? FSketch->Image() : QImage();
}

bool TReportForm::ShowReport()
{
    // Returns Guarded's result, false after an error thrown anywhere in Fill, preparation or the
    // preview.
    return Guarded([this] { Button1Click(); });
}

void TReportForm::Button1Click()
{
    // If Fill throws, no preview opens and AfterPreview is not emitted; ShowPreview returns only
    // after the preview window has closed.
    Fill();
    ShowPreview(Prepared());
    emit AfterPreview();
}

TReportPage TReportForm::Prepared() const
{
    // The date is taken in the system locale's short format each time the page is prepared, not
    // when it is filled.
    const QString date = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
    return QuickRep1.Prepared(FTableSource, date);
}

void TReportForm::Fill()
{
    // Without an input source nothing is changed on the page before the throw.
    if (!FInputSource)
        throw std::logic_error("The report has no source for its texts.");
    // Cleared because the contact lines are appended further down; without this, each run would
    // add to the previous run's lines.
    QuickRep1.Element("QRMemo1").Lines.clear();
    const TReportInput input = FInputSource();
    for (const char* name : FloorDependent)
        QuickRep1.Element(name).Enabled = input.HasFloorStructure;
    QuickRep1.Element("QRLabel6").Text = input.ConcreteThicknessText;
    QuickRep1.Element("QRLabel7").Text = input.InsulationThicknessText;

    // The thicknesses are parsed after their labels are set; if parsing throws, the steps below do
    // not run for this call.
    const char separator = FNumberStyle.DecimalSeparator;
    const float insulationM = ReadNumber(input.InsulationThicknessText.toStdString(), separator);
    const float concreteM = ReadNumber(input.ConcreteThicknessText.toStdString(), separator);
    // The surface is created on the first sketch and reused by every later run.
    if (!FSketch)
        FSketch.emplace();
    DrawLayerSketch(*FSketch, insulationM, concreteM, input.HasFloorStructure);
    // The page element receives the image drawn just above, so each run prints its own sketch.
    QuickRep1.Element("QRImage1").Image = FSketch->Image();

    QuickRep1.Element("QRLabel10").Text = input.Name;
    QuickRep1.Element("QRLabel11").Text = input.Project;
    // Subject is kept apart from the printed project label text and is set to the same project.
    QuickRep1.Subject = input.Project;
    QuickRep1.Element("QRMemo1").Lines.append(input.ContactLines);
    for (const TResultRow& row : ResultRows)
        QuickRep1.Element(row.Value).Text = input.Results.*row.Result;
    QuickRep1.Element("QRLabel48").Enabled = input.ResultsDoNotBelong;

    // The second page is made anew each time, or left out.
    std::erase_if(QuickRep1.Bands, [](const TReportBand& band) { return band.NewSheet; });
    if (FPageTwoSource)
        if (const std::optional<TReportPageTwo> pageTwo = FPageTwoSource())
            QuickRep1.Bands.push_back(pageTwo->Band());
}

void TReportForm::ShowPreview(const TReportPage& prepared)
{
    // Modeless, with a loop of its own: the other windows stay usable meanwhile.
    const auto preview = std::make_unique<TPrintPreview>(prepared, FTexts.Language);
    QEventLoop loop;
    // Connected before Open, so a close at any time after showing ends the loop and lets
    // Button1Click continue.
    connect(preview.get(), &TPrintPreview::Closed, &loop, &QEventLoop::quit);
    preview->Open();
    loop.exec();
}
