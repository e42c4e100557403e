/*
 * Keeps one case file in step with a calculation window and its details dialog. It holds the
 * file's path, a snapshot of the state last saved or opened, the inputs and result texts of the
 * last calculation, and the design settings, and works out modified and stale afresh by comparing
 * new snapshots with these. Window, dialog and table signals only schedule a Refresh, which a zero
 * timer runs once to redraw the caption and the grey results. Requests to open come out as
 * OpenRequested from the File menu, the recent list or a drop; Load applies a case, and Save and
 * Save As capture the window and write it.
 */
#include "ui/TCaseDocument.h"

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <stdexcept>

#include "data/MessageText.h"
#include "data/case/TCaseFile.h"
#include "data/TErrorGuard.h"
#include "data/TToolkitTranslation.h"
#include "data/tables/TTable.h"
#include "data/tables/TTableSet.h"
#include "ui/TCalcWindow.h"
#include "data/case/TCaseTexts.h"
#include "ui/TDetailsDialog.h"
#include "ui/TRecentCases.h"

namespace {

// The most differences one box lists; a box taller than the screen would hide its button.
constexpr qsizetype MaximumListedDifferences = 10;

// A file's name as the window and its boxes show it.
QString ShownName(const QString& path)
{
    return EscapedText(QFileInfo(path).fileName());
}

}  // namespace

TCaseDocument::TCaseDocument(TCalcWindow& Window, TDetailsDialog& Dialog, TLanguage Language, TRecentCases& Recent,
                             QObject* parent)
    : QObject(parent),
      FWindow(Window),
      FDialog(Dialog),
      FLanguage(Language),
      FRecent(Recent),
      FTexts(CaseTexts(Language))
{
    // Inputs, Watch and Load all go through the window's tables, so they must be bound before the
    // document is made.
    if (!Window.Tables())
        throw std::logic_error("A case needs the window's tables");
    Watch();
    WatchDrops();
    ConnectMenus();
}

TLanguage TCaseDocument::Language() const
{
    return FLanguage;
}

TCalcWindow& TCaseDocument::Window() const
{
    return FWindow;
}

QString TCaseDocument::FilePath() const
{
    return FPath;
}

bool TCaseDocument::IsModified() const
{
    // A case without a path has never been saved or opened and never counts as modified, so its
    // caption has no star.
    return !FPath.isEmpty() && FSaved && State() != *FSaved;
}

bool TCaseDocument::ResultsCurrent() const
{
    // FCalculated holds the typed inputs and current picks of the last finished calculation; any
    // later change to a box, a tick or a current row makes this false.
    return FCalculated && Inputs() == *FCalculated;
}

bool TCaseDocument::ResultsStale() const
{
    // Stale looks only at the inputs, so typing into a result box does not grey the results.
    return HasResults() && !ResultsCurrent();
}

bool TCaseDocument::ResultsDoNotBelong() const
{
    // Also true once the user edits a result box after calculating, as the texts then differ from
    // FCalculatedResults; the report question and a saved case's Current flag follow this.
    return HasResults() && !(ResultsCurrent() && FWindow.ResultTexts() == FCalculatedResults);
}

bool TCaseDocument::ConfirmReport()
{
    // Forgetting the last "report anyway" makes an explicit report ask again;
    // ConfirmReportIfChanged keeps it, so the same inputs and results are not asked about twice.
    FReportedAnyway.reset();
    return ConfirmReportIfChanged();
}

bool TCaseDocument::ConfirmReportIfChanged()
{
    if (!ResultsDoNotBelong())
        return true;
    const TReportedAnyway now{Inputs(), FWindow.ResultTexts()};
    // Equal only if both the inputs and the result texts are those the user chose to report
    // anyway.
    if (FReportedAnyway == now)
        return true;
    QMessageBox box(QMessageBox::Warning, FWindow.WindowTexts().Caption, FTexts.ReportQuestion,
                    QMessageBox::Yes | QMessageBox::Ignore | QMessageBox::Cancel, &FWindow);
    box.setObjectName(QStringLiteral("ReportQuestion"));
    box.button(QMessageBox::Yes)->setText(FTexts.CalculateNowButton);
    box.button(QMessageBox::Ignore)->setText(FTexts.ReportAnywayButton);
    box.button(QMessageBox::Cancel)->setText(FTexts.CancelButton);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
        case QMessageBox::Yes:
            // Calculate as its button does: its messages, and on an error no report.
            FWindow.Button1Click();
            // The Calculated handler set up in Watch runs inside Button1Click's emit and records
            // the new calculation, so this check already sees it; a failed Calculate leaves it
            // true and no report follows.
            return !ResultsDoNotBelong();
        case QMessageBox::Ignore:
            FReportedAnyway = now;
            return true;
        default:
            return false;
    }
}

std::optional<TDesignSettings> TCaseDocument::DesignSettings() const
{
    return FDesign;
}

void TCaseDocument::SetDesignSettings(const TDesignSettings& Settings)
{
    FDesign = Settings;
    // Design settings are part of State, so a change can add or remove the caption's star.
    ScheduleRefresh();
}

TCaseDocument::TInputs TCaseDocument::Inputs() const
{
    TInputs inputs;
    inputs.Typed = FWindow.Inputs();
    // TableNumber counts from 1, so table n fills slot n - 1; each pick is the current row's name
    // in the name column of this document's language.
    for (TTableKind kind : AllTableKinds)
        inputs.Picks[static_cast<std::size_t>(TableNumber(kind) - 1)] =
            CurrentPick(*FWindow.Tables()->Table(kind), NameFieldName(FLanguage, kind));
    return inputs;
}

TCaseDocument::TState TCaseDocument::State() const
{
    TState state;
    state.Inputs = Inputs();
    state.Results = FWindow.ResultTexts();
    state.ResultsCurrent = FCalculated && state.Inputs == *FCalculated;
    state.Details = FDialog.Details();
    // The defaults are what a case without settings opens with: no change.
    if (FDesign && *FDesign != DefaultDesignSettings(FWindow.NumberStyle()))
        state.Design = FDesign;
    return state;
}

bool TCaseDocument::HasResults() const
{
    // The July box counts only while it is shown: hidden, it may hold an older value.
    TResultTexts shown = FWindow.ResultTexts();
    if (!FWindow.HasFloorStructure())
        shown.JulyRH.clear();
    // Any non-empty shown box counts as results, e.g. a Delta T typed in alone.
    return shown != TResultTexts();
}

TCase TCaseDocument::Capture() const
{
    TCase result;
    result.Language = FLanguage;
    // Numbers are read and the design written in the window's number style.
    const char separator = FWindow.NumberStyle().DecimalSeparator;
    ReadCaseNumbers(FWindow.Inputs(), separator, result);
    ReadCurrentPicks(*FWindow.Tables(), result);
    result.Details = FDialog.Details();
    if (HasResults()) {
        TCaseResults results;
        results.Texts = FWindow.ResultTexts();
        // The July text is kept only with a floor covering; without one it is dropped even when
        // the box still holds a value.
        results.HasJulyRH = result.HasFloorCovering;
        if (!results.HasJulyRH)
            results.Texts.JulyRH.clear();
        results.Current = !ResultsDoNotBelong();
        result.Results = results;
    }
    // Only settings that differ from the defaults reach the file, as State decides.
    if (const std::optional<TDesignSettings> design = State().Design) {
        try {
            result.Design = CaseDesignOf(*design, separator);
        } catch (const std::exception& error) {
            // A failing conversion is rethrown with the case's own wording around the original
            // message.
            throw std::runtime_error(FTexts.DesignSettingError.arg(QString::fromUtf8(error.what())).toStdString());
        }
    }
    return result;
}

QVector<TCaseDifference> TCaseDocument::Load(const TCase& Case, const QString& Path)
{
    // A case of the other language is refused with a logic_error before anything is touched.
    if (Case.Language != FLanguage)
        throw std::logic_error("A case opens in the window of its own language");
    const TTableSet& tables = *FWindow.Tables();

    // The picks go first: ending an editor's pending row can be refused, and then the
    // window must be as it was.
    std::array<int, 5> rowsBefore{};
    // Every table's row is remembered before any Locate, so a refused Locate can put them all
    // back.
    for (TTableKind kind : AllTableKinds)
        rowsBefore[static_cast<std::size_t>(TableNumber(kind) - 1)] = tables.Table(kind)->RecNo();
    try {
        for (TTableKind kind : AllTableKinds)
            if (const std::optional<TCasePick>& pick = Case.Pick(kind))
                tables.Table(kind)->Locate(NameFieldName(FLanguage, kind), pick->Name);
    } catch (...) {
        for (TTableKind kind : AllTableKinds) {
            TTable* table = tables.Table(kind);
            const int before = rowsBefore[static_cast<std::size_t>(TableNumber(kind) - 1)];
            // A negative RecNo is taken as no row to return to; only tables that moved are moved
            // back, each under Guarded, so a second failure is shown and the first error is still
            // the one rethrown.
            if (before >= 0 && table->RecNo() != before)
                Guarded([&] { table->MoveTo(before); });
        }
        throw;
    }
    // Compared after locating, against the rows the picks now stand on, e.g. a MissingRow when a
    // pick's name is no longer found.
    const QVector<TCaseDifference> differences = ComparePicks(Case, tables);
    const char separator = FWindow.NumberStyle().DecimalSeparator;

    // SetInputs may emit InputsChanged; that only schedules a refresh, which runs after Load's
    // own.
    FWindow.SetInputs(CaseInputsOf(Case, separator));
    FDialog.SetDetails(Case.Details);
    // A case without results leaves none of the last case's behind.
    TResultTexts results;
    if (Case.Results) {
        results = Case.Results->Texts;
        if (!Case.Results->HasJulyRH)
            results.JulyRH.clear();
    }
    FWindow.ShowResults(results);

    // Results saved as current still belong to the inputs only if the tables have not
    // changed under the picks.
    if (Case.Results && Case.Results->Current && differences.isEmpty())
        FCalculated = Inputs();
    else
        FCalculated.reset();
    // Taken from the boxes after ShowResults, so ResultsDoNotBelong compares with exactly the
    // texts they show.
    FCalculatedResults = FWindow.ResultTexts();
    // The last case's design settings never carry over; a case without any keeps none.
    FDesign.reset();
    if (Case.Design)
        FDesign = DesignSettingsOf(*Case.Design, separator);
    FReportedAnyway.reset();
    // The path is stored absolute, so the recent list and the dialogs get a full path.
    FPath = QFileInfo(Path).absoluteFilePath();
    // The snapshot is taken once every part is in place, so a freshly opened case is unmodified
    // except for the picks set below.
    FSaved = State();
    // A pick whose row is gone stands on another row now: the case differs from its file.
    for (const TCaseDifference& difference : differences)
        if (difference.Kind == TCaseDifference::TKind::MissingRow)
            FSaved->Inputs.Picks[static_cast<std::size_t>(TableNumber(difference.Table) - 1)] =
                Case.Pick(difference.Table);
    // Run now rather than scheduled, so the caption shows the new file before Load returns.
    Refresh();
    // The case is open whether or not the list can be written; a failure is only shown.
    Guarded([this] { FRecent.Add(FPath); });
    return differences;
}

QString TCaseDocument::DifferenceLine(const TCaseDifference& Difference) const
{
    const TCalcWindowTexts& window = FWindow.WindowTexts();
    QString table;
    // Each table is named by the caption its lookup box carries in this window's language.
    switch (Difference.Table) {
        case TTableKind::City:
            table = window.City;
            break;
        case TTableKind::Concrete:
            table = window.Concrete;
            break;
        case TTableKind::Insulation:
            table = window.Insulation;
            break;
        case TTableKind::Soil:
            table = window.Soil;
            break;
        case TTableKind::Floor:
            table = window.FloorConfig;
            break;
    }
    return CaseDifferenceLine(FTexts, FLanguage, table, Difference, FWindow.NumberStyle().DecimalSeparator);
}

void TCaseDocument::ReportDifferences(const QVector<TCaseDifference>& Differences)
{
    if (Differences.isEmpty())
        return;
    QStringList lines;
    // With 13 differences, the first 10 are listed and MoreDifferences gets 3.
    for (qsizetype i = 0; i < Differences.size() && i < MaximumListedDifferences; ++i)
        lines << DifferenceLine(Differences[i]);
    if (Differences.size() > MaximumListedDifferences)
        lines << FTexts.MoreDifferences.arg(Differences.size() - MaximumListedDifferences);
    // Lives until the box closes, so Qt's own texts follow this document's language meanwhile.
    const TToolkitTranslation toolkit(FLanguage);
    QMessageBox box(QMessageBox::Warning, FWindow.WindowTexts().Caption,
                    FTexts.DifferencesIntro.arg(ShownName(FPath)) + QStringLiteral("\n\n") + lines.join(u'\n'),
                    QMessageBox::Ok, &FWindow);
    box.setObjectName(QStringLiteral("CaseDifferences"));
    box.exec();
}

bool TCaseDocument::Save()
{
    // A case without a file goes through the file dialog.
    return FPath.isEmpty() ? SaveAs() : SaveTo(FPath);
}

bool TCaseDocument::SaveAs()
{
    const QString path = AskFileName(true);
    // A cancelled dialog gives an empty path and nothing is written.
    return !path.isEmpty() && SaveTo(path);
}

bool TCaseDocument::SaveTo(const QString& Path)
{
    // Capture and write come first; the path, snapshot and caption change only when both succeed,
    // so a failed write leaves the case as modified as it was.
    const bool saved = Guarded([&] {
        const TCase current = Capture();
        WriteCaseFile(Path, current);
        FPath = QFileInfo(Path).absoluteFilePath();
        FSaved = State();
        Refresh();
    });
    // The case is saved whether or not the list can be written; a failure is only shown.
    if (saved)
        Guarded([this] { FRecent.Add(FPath); });
    return saved;
}

void TCaseDocument::ChooseFileToOpen()
{
    const QString path = AskFileName(false);
    if (!path.isEmpty())
        emit OpenRequested(path);
}

QString TCaseDocument::AskFileName(bool Saving)
{
    // The dialog opens in the current file's folder, else in the folder of the first recent file,
    // else in the home folder.
    QString folder = QFileInfo(FPath).absolutePath();
    if (FPath.isEmpty()) {
        const QStringList recent = FRecent.Files();
        folder = recent.isEmpty() ? QDir::homePath() : QFileInfo(recent.first()).absolutePath();
    }
    const TToolkitTranslation toolkit(FLanguage);
    QFileDialog dialog(&FWindow, Saving ? FTexts.SaveTitle : FTexts.OpenTitle, folder, FTexts.FileFilter);
    dialog.setObjectName(QStringLiteral("CaseFileDialog"));
    dialog.setAcceptMode(Saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(Saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A name typed without an extension gets the case suffix.
    dialog.setDefaultSuffix(QLatin1String(CaseFileSuffix));
    if (Saving && !FPath.isEmpty())
        dialog.selectFile(FPath);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // value(0) gives an empty path when nothing is selected.
    return dialog.selectedFiles().value(0);
}

bool TCaseDocument::MaySetAside()
{
    // An unmodified case, or one never saved, may be set aside without asking.
    if (!IsModified())
        return true;
    // answer starts as Cancel; the inner block ends the translation before Save can raise boxes of
    // its own.
    int answer = QMessageBox::Cancel;
    {
        // Qt's texts in the window's language while the question is open; a failed Save's box keeps English.
        const TToolkitTranslation toolkit(FLanguage);
        QMessageBox box(QMessageBox::Question, FWindow.WindowTexts().Caption,
                        FTexts.UnsavedQuestion.arg(ShownName(FPath)),
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, &FWindow);
        box.setObjectName(QStringLiteral("UnsavedQuestion"));
        box.button(QMessageBox::Save)->setText(FTexts.SaveButton);
        box.button(QMessageBox::Discard)->setText(FTexts.DiscardButton);
        box.button(QMessageBox::Cancel)->setText(FTexts.CancelButton);
        box.setDefaultButton(QMessageBox::Save);
        box.setEscapeButton(QMessageBox::Cancel);
        answer = box.exec();
    }
    switch (answer) {
        case QMessageBox::Save:
            // The case is set aside only if the save succeeds; a cancelled Save As keeps it.
            return Save();
        case QMessageBox::Discard:
            return true;
        default:
            return false;
    }
}

void TCaseDocument::Watch()
{
    // Every connection here only schedules a refresh; the state is compared when Refresh runs.
    connect(&FWindow, &TCalcWindow::InputsChanged, this, &TCaseDocument::ScheduleRefresh);
    connect(&FWindow, &TCalcWindow::ResultsChanged, this, &TCaseDocument::ScheduleRefresh);
    connect(&FDialog, &TDetailsDialog::DetailsChanged, this, &TCaseDocument::ScheduleRefresh);
    // The calculation reads the current rows: a move, an edit or a moved column changes them.
    for (TTableKind kind : AllTableKinds) {
        TTable* table = FWindow.Tables()->Table(kind);
        connect(table, &TTable::CurrentRowChanged, this, &TCaseDocument::ScheduleRefresh);
        connect(table, &TTable::RowsChanged, this, &TCaseDocument::ScheduleRefresh);
        connect(table, &TTable::RowsInserted, this, &TCaseDocument::ScheduleRefresh);
        connect(table, &TTable::RowsRemoved, this, &TCaseDocument::ScheduleRefresh);
        connect(table, &TTable::Reset, this, &TCaseDocument::ScheduleRefresh);
        connect(table, &TTable::LayoutChanged, this, &TCaseDocument::ScheduleRefresh);
    }
    connect(&FWindow, &TCalcWindow::Calculated, this, [this] {
        // Records the inputs and result texts this calculation belongs to.
        FCalculated = Inputs();
        FCalculatedResults = FWindow.ResultTexts();
        ScheduleRefresh();
    });
}

void TCaseDocument::ConnectMenus()
{
    connect(FWindow.OpenAction, &QAction::triggered, this, [this] { Guarded([this] { ChooseFileToOpen(); }); });
    // Save's result is not needed here; SaveTo shows a failure through Guarded.
    connect(FWindow.SaveAction, &QAction::triggered, this, [this] { Save(); });
    connect(FWindow.SaveAsAction, &QAction::triggered, this, [this] { SaveAs(); });
    // The list is read when it is about to be seen: the other window may have added to it.
    connect(FWindow.FileMenu, &QMenu::aboutToShow, this, &TCaseDocument::FillRecentMenu);
    connect(FWindow.RecentMenu, &QMenu::aboutToShow, this, &TCaseDocument::FillRecentMenu);
    // The tooltips show each entry's full path.
    FWindow.RecentMenu->setToolTipsVisible(true);
    // Filled once now, so the submenu is not empty before its first show.
    FillRecentMenu();
}

void TCaseDocument::FillRecentMenu()
{
    QMenu* menu = FWindow.RecentMenu;
    // clear() deletes the old entries, and their connections go with them.
    menu->clear();
    const QStringList files = FRecent.Files();
    const QString home = QDir::homePath();
    for (int i = 0; i < files.size(); ++i) {
        const QFileInfo file(files[i]);
        QString folder = QDir::toNativeSeparators(file.absolutePath());
        // With home /home/u, the folder /home/u/cases shows as ~/cases; /home/u2 does not match,
        // as the separator must follow home.
        if (folder == home || folder.startsWith(home + QDir::separator()))
            folder = QLatin1Char('~') + folder.mid(home.size());
        // Ampersands in names are shown, not taken for the entry's access key.
        const QString number = i < 9 ? QStringLiteral("&%1").arg(i + 1) : QStringLiteral("1&0");
        QAction* entry = menu->addAction(QStringLiteral("%1 %2 (%3)")
                                             .arg(number, ShownName(files[i]).replace(u'&', QStringLiteral("&&")),
                                                  EscapedText(folder).replace(u'&', QStringLiteral("&&"))));
        entry->setObjectName(QStringLiteral("RecentFile%1").arg(i + 1));
        entry->setToolTip(EscapedText(QDir::toNativeSeparators(files[i])));
        // The path is copied into the lambda, so the entry opens this file whatever the list holds
        // later.
        const QString path = files[i];
        connect(entry, &QAction::triggered, this, [this, path] { emit OpenRequested(path); });
    }
    if (files.isEmpty())
        menu->addAction(FTexts.NoFileOpen)->setEnabled(false);
}

void TCaseDocument::ScheduleRefresh()
{
    // Many changes come at once (Calculate writes ten boxes): the caption and the colour
    // follow once they are all made. The state itself is always worked out afresh.
    if (FRefreshPending)
        return;
    FRefreshPending = true;
    // The zero timer runs Refresh once control is back in the event loop, after the queued
    // changes.
    QTimer::singleShot(0, this, &TCaseDocument::Refresh);
}

void TCaseDocument::Refresh()
{
    // The flag is cleared first, so a change made during Refresh schedules another.
    FRefreshPending = false;
    const bool stale = ResultsStale();
    // ShowResultsStale repaints every result box, so it runs only when the stale state flips.
    if (stale != FShownStale) {
        FShownStale = stale;
        FWindow.ShowResultsStale(stale, FTexts.StaleResults);
    }
    QString caption = FWindow.WindowTexts().Caption;
    if (!FPath.isEmpty()) {
        caption += QStringLiteral(" - ") + ShownName(FPath);
        if (IsModified())
            caption += QStringLiteral(" *");
    }
    // The title is set only when it differs.
    if (FWindow.windowTitle() != caption)
        FWindow.setWindowTitle(caption);
}

void TCaseDocument::WatchDrops()
{
    FWindow.setAcceptDrops(true);
    // Filters go on the window and on every child that exists now, the controls built by the
    // window's constructor.
    FWindow.installEventFilter(this);
    // Text boxes take drops themselves; a case file dropped on one opens the case instead.
    for (QWidget* child : FWindow.findChildren<QWidget*>())
        child->installEventFilter(this);
}

QString TCaseDocument::DroppedCaseFile(const QMimeData* Mime)
{
    // Exactly one local URL with the case suffix, in any letter case, counts; two files, a remote
    // link or another suffix give an empty path.
    if (!Mime || !Mime->hasUrls() || Mime->urls().size() != 1)
        return {};
    const QUrl url = Mime->urls().first();
    if (!url.isLocalFile())
        return {};
    const QString path = url.toLocalFile();
    return QFileInfo(path).suffix().compare(QLatin1String(CaseFileSuffix), Qt::CaseInsensitive) == 0 ? path : QString();
}

bool TCaseDocument::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            // Drags that are not case files fall through to normal handling, so text can still be
            // dropped into the boxes.
            if (DroppedCaseFile(drag->mimeData()).isEmpty())
                break;
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            // Returning true keeps the text box under the cursor from handling the drag itself.
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QString path = DroppedCaseFile(drop->mimeData());
            if (path.isEmpty())
                break;
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            // The drag ends first: what opening asks or reports comes after it.
            QTimer::singleShot(0, this, [this, path] { emit OpenRequested(path); });
            // The drop is consumed, so no box inserts the path as text.
            return true;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}
