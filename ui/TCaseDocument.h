// One calculation window's case: the file it belongs to, whether it has changed since it
// was opened or saved, whether its results still belong to its inputs, filling the window
// from a case and a case from the window, and the questions and boxes that go with them.
#pragma once

#include <QObject>
#include <QString>
#include <QVector>

#include <array>
#include <optional>

#include "data/case/TCase.h"
#include "data/case/TCaseInputs.h"
#include "data/case/TCasePicks.h"
#include "data/study/TResultTexts.h"
#include "ui/TDesignSettings.h"

class QMimeData;
class TCalcWindow;
class TDetailsDialog;
class TRecentCases;
struct TCaseTexts;

class TCaseDocument : public QObject {
    Q_OBJECT
public:
    // The untitled case of Window (its tables bound) with Dialog's report details, in
    // Language; Recent is the list of files the menus offer.
    TCaseDocument(TCalcWindow& Window, TDetailsDialog& Dialog, TLanguage Language, TRecentCases& Recent,
                  QObject* parent = nullptr);

    // The window's language and the window.
    TLanguage Language() const;
    TCalcWindow& Window() const;
    // The file the case was opened from or saved to, absolute; empty while untitled.
    QString FilePath() const;
    // True when the case belongs to a file and differs from what was opened or saved there.
    bool IsModified() const;
    // True when the result boxes hold the results of the inputs, ticks and picks now shown.
    bool ResultsCurrent() const;
    // True when the result boxes hold texts that do not belong to the inputs (drawn grey).
    bool ResultsStale() const;
    // True when the result boxes hold results that a report must not pass off as the
    // inputs' own: stale, or a result typed since the last Calculate wrote it.
    bool ResultsDoNotBelong() const;

    // Before a report: when the results do not belong, asks Calculate now / Report anyway /
    // Cancel. True when the report may go on: Calculate now got the results, or the user
    // chose Report anyway; false after Cancel or a Calculate that failed (its error shown).
    bool ConfirmReport();
    // As ConfirmReport, but without asking again while the inputs and results are the ones
    // the user last chose Report anyway for.
    bool ConfirmReportIfChanged();

    // The design window's settings of the case: as opened, or as the window last set them;
    // none while neither has any.
    std::optional<TDesignSettings> DesignSettings() const;
    // The design window's settings now; a change marks the case changed.
    void SetDesignSettings(const TDesignSettings& Settings);

    // The window's case now. Throws the first box's error in Calculate's order
    // (ConversionError, or FloatingPointError beyond float) when a box holds no number.
    TCase Capture() const;
    // Fills the window from Case, read from Path, and makes it the case of Path: boxes
    // (numbers with the user's separator), ticks, picks (the first row of each name),
    // details, results. Returns how the tables differ from the saved picks. Throws
    // TDatabaseError when a pick cannot end a pending edit; nothing is changed then.
    QVector<TCaseDifference> Load(const TCase& Case, const QString& Path);
    // Shows one box listing every difference, when there are any.
    void ReportDifferences(const QVector<TCaseDifference>& Differences);

    // Saves to the case's file, or as Save As while untitled. True when written; a failure
    // (a box that holds no number, a file that cannot be written) is shown in the error box.
    bool Save();
    // Asks for a file name and saves there; false when cancelled or not written.
    bool SaveAs();
    // Saves to Path and makes the case that file's; false, with the error shown, when not.
    bool SaveTo(const QString& Path);
    // Asks for a case file and hands it to OpenRequested.
    void ChooseFileToOpen();
    // Before the case is replaced or the program ends: when the case belongs to a file and
    // has unsaved changes, asks Save / Discard / Cancel. True when the case may go.
    bool MaySetAside();

    // The one case file in Mime (a drop), or empty.
    static QString DroppedCaseFile(const QMimeData* Mime);

signals:
    // A case file the user chose, picked from Open Recent or dropped on the window; the
    // application opens it in the calculation window of its language.
    void OpenRequested(const QString& Path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What Calculate reads: the six typed texts, the ticks and the current rows.
    struct TInputs {
        TCaseInputs Typed;
        std::array<std::optional<TCasePick>, 5> Picks;
        bool operator==(const TInputs&) const = default;
    };
    // Everything a case file keeps, as the window shows it.
    struct TState {
        TInputs Inputs;
        TResultTexts Results;
        bool ResultsCurrent = false;
        TCaseDetails Details;
        std::optional<TDesignSettings> Design;  // none: the defaults
        bool operator==(const TState&) const = default;
    };
    // What a report was let go on with: the inputs and the results then shown.
    struct TReportedAnyway {
        TInputs Inputs;
        TResultTexts Results;
        bool operator==(const TReportedAnyway&) const = default;
    };

    TInputs Inputs() const;
    TState State() const;
    bool HasResults() const;
    void Watch();
    void WatchDrops();
    void ConnectMenus();
    void FillRecentMenu();
    void ScheduleRefresh();
    void Refresh();
    QString AskFileName(bool Saving);
    QString DifferenceLine(const TCaseDifference& Difference) const;

    TCalcWindow& FWindow;
    TDetailsDialog& FDialog;
    TLanguage FLanguage;
    TRecentCases& FRecent;
    const TCaseTexts& FTexts;
    QString FPath;
    std::optional<TState> FSaved;        // as last opened or saved
    std::optional<TInputs> FCalculated;  // the inputs the results belong to
    TResultTexts FCalculatedResults;     // what the last Calculate wrote, or the case opened held
    std::optional<TDesignSettings> FDesign;
    std::optional<TReportedAnyway> FReportedAnyway;
    bool FRefreshPending = false;
    bool FShownStale = false;
};
