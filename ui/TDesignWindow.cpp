/*
 * Shows a design study that sweeps one input of the case read from a TCalcWindow over a typed
 * range. The case is read once at construction and again each time the source window runs
 * Calculate. Every change to the variable, range or own critical RH calls Update, which runs
 * FindDesign and feeds the chart, the points table and the verdict label. Ranges typed for each
 * variable are kept in FRanges, so switching variables restores them. Each change the user makes,
 * and each SetSettings call, emits SettingsChanged for the owner.
 */
#include "ui/TDesignWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "calc/numtext.h"
#include "chart/TChartModule.h"
#include "chart/TDesignChartData.h"
#include "data/MessageText.h"
#include "data/study/TDesignFindings.h"
#include "data/TErrorGuard.h"
#include "data/TFileWriter.h"
#include "data/TToolkitTranslation.h"
#include "data/UnitText.h"
#include "ui/TCalcWindow.h"
#include "ui/TPointsTable.h"

namespace {

// The label names the control for screen readers, as it does on screen.
QLabel* LabelFor(const QString& text, QWidget* control, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(control);
    control->setAccessibleName(text);
    return label;
}

}  // namespace

TDesignWindow::TDesignWindow(const TDesignTexts& Texts, TCalcWindow* Source, QWidget* parent)
    : QWidget(parent, Qt::Window), FTexts(Texts), FSource(Source)
{
    setObjectName(Texts.ObjectName);
    setWindowTitle(Texts.Caption);
    // Export asks for a file name through ChooseExportFileName, which starts as the file dialog of
    // AskExportFileName.
    ChooseExportFileName = [this](QWidget* p) { return AskExportFileName(p); };
    for (std::size_t i = 0; i < FRanges.size(); ++i)
        FRanges[i] = DefaultDesignRange(static_cast<int>(i), Source->NumberStyle());
    BuildControls();
    // A recalculation in the source window re-reads the case, so the study follows the latest
    // inputs.
    connect(Source, &TCalcWindow::CalculateRan, this, [this] { Guarded([this] { ReadCase(); }); });
    resize(1000, 640);
    // ReadCase runs after BuildControls because Update writes into the chart, table and label.
    ReadCase();
}

TDesignWindow::~TDesignWindow() = default;

void TDesignWindow::BuildControls()
{
    // First, as the one part that can fail (a module that cannot be loaded): nothing made
    // before it is left without an owner.
    Chart = TChartModule::CreateChart(this);
    Chart->setObjectName(QStringLiteral("Chart"));
    Chart->setAccessibleName(FTexts.ChartTab);

    VariableBox = new QComboBox(this);
    VariableBox->setObjectName(QStringLiteral("VariableBox"));
    for (const QString& name : FTexts.Variables)
        VariableBox->addItem(name);
    FromEdit = new QLineEdit(FRanges[0].first, this);
    FromEdit->setObjectName(QStringLiteral("FromEdit"));
    ToEdit = new QLineEdit(FRanges[0].second, this);
    ToEdit->setObjectName(QStringLiteral("ToEdit"));
    CriticalEdit = new QLineEdit(this);
    CriticalEdit->setObjectName(QStringLiteral("CriticalEdit"));
    CriticalEdit->setToolTip(FTexts.CriticalHint);
    CriticalEdit->setPlaceholderText(FTexts.CriticalHint);
    CriticalEdit->setAccessibleDescription(FTexts.CriticalHint);
    for (QLineEdit* edit : {FromEdit, ToEdit})
        edit->setMaximumWidth(90);
    CriticalEdit->setMinimumWidth(90);
    IncludeCheck = new QCheckBox(FTexts.IncludeInReport, this);
    IncludeCheck->setObjectName(QStringLiteral("IncludeCheck"));
    IncludeCheck->setAccessibleName(FTexts.IncludeInReport);
    IncludeCheck->setChecked(true);
    ExportButton = new QPushButton(FTexts.Export, this);
    ExportButton->setObjectName(QStringLiteral("ExportButton"));
    // An ampersand in the caption marks a keyboard shortcut, so it is stripped from the accessible
    // name: "&Export" is read as "Export".
    ExportButton->setAccessibleName(QString(FTexts.Export).remove(QLatin1Char('&')));
    ExportButton->setAutoDefault(false);

    auto* controls = new QHBoxLayout;
    controls->addWidget(LabelFor(FTexts.VariableLabel, VariableBox, this));
    controls->addWidget(VariableBox);
    controls->addSpacing(8);
    controls->addWidget(LabelFor(FTexts.FromLabel, FromEdit, this));
    controls->addWidget(FromEdit);
    controls->addWidget(LabelFor(FTexts.ToLabel, ToEdit, this));
    controls->addWidget(ToEdit);
    controls->addSpacing(8);
    controls->addWidget(LabelFor(FTexts.CriticalLabel, CriticalEdit, this));
    // The stretch factor of 1 gives the critical RH box all spare width in the row.
    controls->addWidget(CriticalEdit, 1);
    controls->addSpacing(8);
    controls->addWidget(IncludeCheck);
    controls->addWidget(ExportButton);

    PointsTable = new TPointsTable(this);
    PointsTable->setObjectName(QStringLiteral("PointsTable"));
    PointsTable->setAccessibleName(FTexts.TableTab);
    Tabs = new QTabWidget(this);
    Tabs->setObjectName(QStringLiteral("Tabs"));
    Tabs->addTab(Chart, FTexts.ChartTab);
    Tabs->addTab(PointsTable, FTexts.TableTab);

    // The verdict is the label's text, and so its accessible name: a screen reader reads the
    // verdict itself under its heading, and hears a new one when the text changes.
    VerdictLabel = new QLabel(this);
    VerdictLabel->setObjectName(QStringLiteral("VerdictLabel"));
    VerdictLabel->setTextFormat(Qt::PlainText);
    VerdictLabel->setWordWrap(true);
    VerdictLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    VerdictLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto* heading = new QLabel(FTexts.VerdictHeading, this);
    heading->setObjectName(QStringLiteral("VerdictHeading"));
    heading->setBuddy(VerdictLabel);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto* panel = new QWidget(this);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->addWidget(heading);
    panelLayout->addWidget(VerdictLabel, 1);
    panel->setMinimumWidth(240);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(Tabs);
    splitter->addWidget(panel);
    // The chart and table tabs take three parts of the width for each part the verdict panel gets.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(splitter, 1);

    setTabOrder(VariableBox, FromEdit);
    setTabOrder(FromEdit, ToEdit);
    setTabOrder(ToEdit, CriticalEdit);
    setTabOrder(CriticalEdit, IncludeCheck);
    setTabOrder(IncludeCheck, ExportButton);
    setTabOrder(ExportButton, Tabs);
    setTabOrder(Tabs, PointsTable);
    setTabOrder(PointsTable, VerdictLabel);

    // Update runs before the notice, so a listener sees the new verdict when it reacts.
    const auto update = [this] {
        Guarded([this] { Update(); });
        emit SettingsChanged();
    };
    connect(VariableBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        Guarded([this, index] { VariableChanged(index); });
        emit SettingsChanged();
    });
    for (QLineEdit* edit : {FromEdit, ToEdit, CriticalEdit})
        connect(edit, &QLineEdit::textChanged, this, update);
    // Including or leaving out the design page changes nothing on screen, so only the notice is
    // sent.
    connect(IncludeCheck, &QCheckBox::toggled, this, &TDesignWindow::SettingsChanged);
    connect(ExportButton, &QPushButton::clicked, this, [this] {
        Guarded([this] {
            const QString file = ChooseExportFileName(this);
            // An empty name means the dialog was cancelled, and nothing is exported.
            if (!file.isEmpty())
                ExportChart(file);
        });
    });
}

void TDesignWindow::VariableChanged(int Index)
{
    // The typed range is saved under the variable being left. If 0.1 to 0.3 was typed for variable
    // 0 and the user switches to 2, FRanges[0] keeps that pair, and switching back restores it.
    FRanges[static_cast<std::size_t>(FVariable)] = {FromEdit->text(), ToEdit->text()};
    FVariable = std::clamp(Index, 0, 4);
    // One update for both texts.
    const QSignalBlocker blockFrom(FromEdit);
    const QSignalBlocker blockTo(ToEdit);
    FromEdit->setText(FRanges[static_cast<std::size_t>(FVariable)].first);
    ToEdit->setText(FRanges[static_cast<std::size_t>(FVariable)].second);
    Update();
}

TDesignSettings TDesignWindow::Settings() const
{
    // The field order follows TDesignSettings: variable, from, to, own critical RH, include.
    return {FVariable, FromEdit->text(), ToEdit->text(), CriticalEdit->text(), IncludeCheck->isChecked()};
}

void TDesignWindow::SetSettings(const TDesignSettings& Settings)
{
    // Only the chosen variable takes the given range; every other variable returns to its default.
    FVariable = std::clamp(Settings.Variable, 0, 4);
    for (std::size_t i = 0; i < FRanges.size(); ++i)
        FRanges[i] = DefaultDesignRange(static_cast<int>(i), FSource->NumberStyle());
    FRanges[static_cast<std::size_t>(FVariable)] = {Settings.From, Settings.To};
    {
        // One update and one notice for all of them.
        const QSignalBlocker blockVariable(VariableBox);
        const QSignalBlocker blockFrom(FromEdit);
        const QSignalBlocker blockTo(ToEdit);
        const QSignalBlocker blockCritical(CriticalEdit);
        const QSignalBlocker blockInclude(IncludeCheck);
        VariableBox->setCurrentIndex(FVariable);
        FromEdit->setText(Settings.From);
        ToEdit->setText(Settings.To);
        CriticalEdit->setText(Settings.CriticalRH);
        IncludeCheck->setChecked(Settings.IncludeInReport);
    }
    Update();
    emit SettingsChanged();
}

void TDesignWindow::ReadCase()
{
    // On failure the case is dropped and its message kept, so Update shows why the inputs cannot
    // be read.
    try {
        FCase = ReadDesignCase(*FSource, FTexts);
        FCaseError.clear();
    } catch (...) {
        FCase.reset();
        FCaseError = CurrentExceptionMessage();
    }
    Update();
}

void TDesignWindow::Update()
{
    const char separator = FSource->NumberStyle().DecimalSeparator;
    QStringList lines;
    // These are the empty defaults: an unreadable case shows an empty chart, two headers and no
    // points.
    TChartData data = EmptyDesignChartData(FTexts, FVariable);
    QStringList headers{FTexts.Variables[static_cast<std::size_t>(FVariable)], FTexts.ConcreteTopColumn};
    std::shared_ptr<const std::vector<TSweepPoint>> points;
    TPointsTable::TCellText cells;
    const auto show = [&] {
        // A number and its unit are never parted by a line's end.
        for (QString& line : lines)
            line = KeepUnitsTogether(line);
        Chart->SetData(data);
        PointsTable->SetPoints(headers, points ? int(points->size()) : 0, cells);
        // The label is left alone when the verdict is unchanged, so a screen reader is not told
        // again. The emptiness check makes sure the first call always sets the text.
        if (lines == FVerdictLines && !VerdictLabel->text().isEmpty())
            return;
        FVerdictLines = lines;
        VerdictLabel->setText(lines.join(QStringLiteral("\n\n")));
        Chart->setAccessibleDescription(lines.join(QLatin1Char(' ')));
    };
    if (!FCase) {
        lines << FTexts.InputsUnreadable.arg(ErrorBoxText(FCaseError));
        show();
        return;
    }
    const TDesignCase& c = *FCase;
    TDesignQuestion question;
    question.Input = c.Input;
    question.FloorName = c.FloorName;
    question.FloorCriticalRH = c.TableCriticalRH;
    question.OwnCriticalRH = CriticalEdit->text();
    question.FloorCheckText = FSource->WindowTexts().FloorCheck;
    question.Variable = static_cast<TSweepVariable>(FVariable);
    question.From = FromEdit->text();
    question.To = ToEdit->text();
    question.Separator = separator;
    // The findings are shared so the cell function below keeps them alive after Update returns.
    // texts refers to the member FTexts, so that function cannot outlive the window.
    auto findings = std::make_shared<const TDesignFindings>(FindDesign(FTexts, question));
    lines = findings->Lines;
    headers = findings->Headers;
    data = DesignChartData(FTexts, *findings, c.Input, FVariable, c.FloorName, c.CityName, separator);
    if (findings->Points) {
        points = findings->Points;
        const TDesignTexts& texts = FTexts;
        cells = [findings, separator, &texts](int Row, int Column) {
            return PointCellText(*findings, Row, Column, separator, texts);
        };
    }
    show();
}

QStringList TDesignWindow::VerdictLines() const
{
    return FVerdictLines;
}

bool TDesignWindow::IncludeInReport() const
{
    return IncludeCheck->isChecked();
}

TDesignSummary TDesignWindow::Summary() const
{
    TDesignSummary summary;
    summary.Heading = FTexts.ReportHeading;
    summary.InputsHeading = FTexts.InputsHeading;
    summary.VerdictLines = FVerdictLines;
    // Without a readable case the summary holds only the headings and the verdict lines; the sheet
    // and chart are left empty.
    if (!FCase)
        return summary;
    // The design's own settings too, so that the chart can be drawn again.
    static_cast<TCaseSheet&>(summary) = DesignSheet(FCase->Sheet, FTexts, FVerdictLines, FVariable, FromEdit->text(),
                                                    ToEdit->text(), CriticalEdit->text());
    summary.PaintChart = Chart->Snapshot();
    return summary;
}

void TDesignWindow::ExportChart(const QString& FileName) const
{
    // The suffix is matched ignoring case, so "plan.PNG" exports as PNG. A name without one of the
    // three suffixes throws BadSuffix before any picture is made or written.
    const QString suffix = QFileInfo(FileName).suffix().toLower();
    TChartFormat format;
    if (suffix == QLatin1String("png"))
        format = TChartFormat::Png;
    else if (suffix == QLatin1String("svg"))
        format = TChartFormat::Svg;
    else if (suffix == QLatin1String("pdf"))
        format = TChartFormat::Pdf;
    else
        throw std::runtime_error(FTexts.BadSuffix.toStdString());
    const QByteArray picture = Chart->Exported(format);
    try {
        TFileWriter::WriteWhole(FileName, picture, TFileWriter::TFifo::Refuse);
    } catch (const TWriteError& error) {
        throw std::runtime_error(QStringLiteral("Cannot write the file \"%1\": %2")
                                     .arg(EscapedText(FileName), error.Reason())
                                     .toStdString());
    }
}

QString TDesignWindow::AskExportFileName(QWidget* parent) const
{
    // The translation object stays alive for as long as the dialog runs.
    const TToolkitTranslation toolkit(FTexts.Language);
    QFileDialog dialog(parent, FTexts.ExportTitle);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters{FTexts.PngFilter, FTexts.SvgFilter, FTexts.PdfFilter};
    const QStringList suffixes{QStringLiteral("png"), QStringLiteral("svg"), QStringLiteral("pdf")};
    dialog.setNameFilters(filters);
    // A name typed without a suffix gets the one of the chosen kind.
    dialog.setDefaultSuffix(suffixes[0]);
    connect(&dialog, &QFileDialog::filterSelected, &dialog,
            [&](const QString& filter) { dialog.setDefaultSuffix(suffixes.value(filters.indexOf(filter))); });
    dialog.setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}
