// The calculation window shared by both languages: six typed inputs, five lookup
// boxes, two tick boxes, Calculate and the ten result boxes. The language windows
// differ only by their texts and a few bindings (TCalcWindowTexts).
#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>

#include "data/case/TCaseCaptions.h"
#include "data/case/TCaseInputs.h"
#include "data/TNumberStyle.h"
#include "data/study/TResultTexts.h"

class QAction;
class QCheckBox;
class QMenu;
class QMenuBar;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDBLookupComboBox;
class TTableSet;
enum class TRangeWarning;
struct TSlabInput;

// The case's words (captions, range warnings, name columns) and the window's own.
struct TCalcWindowTexts : TCaseCaptions {
    QString Caption;
    QString Calculate, Exit, EditDatabases, Report, SwitchLanguage;
    // The menu bar's Tools menu and its entry that opens the design window.
    QString ToolsMenu, DesignAction;
    // The menu bar's File and Help menus and their entries.
    QString FileMenu, OpenAction, RecentMenu, SaveAction, SaveAsAction;
    QString HelpMenu, ManualAction, AboutAction;
    QString ResultsCaption;
    QString InsulationHint;  // empty: none
    // Bindings in which the two windows differ.
    bool InsulationAboveConcrete = false;
    bool GroundTempInEdit10 = false;  // the crossed Edit9/Edit10
    bool CalculateIsDefault = false;
    bool SwitchBeforeResultsInTabOrder = false;
    QSize ClientSize;  // the form's client area, below the menu bar
};

class TCalcWindow : public QWidget {
    Q_OBJECT
public:
    // Builds every control, hidden, with Texts; no tables bound yet. The menu bar runs along
    // the top; the form's controls sit in Client below it, at their places in the client area.
    // Typed numbers are read and written in Style, that of the window's language set.
    TCalcWindow(const TCalcWindowTexts& Texts, TNumberStyle Style, QWidget* parent = nullptr);

    // Binds the lookup boxes and the calculation's reads to one language's tables.
    void BindTables(TTableSet* Tables);
    // The bound tables, or null.
    TTableSet* Tables() const;
    // The window's texts and bindings.
    const TCalcWindowTexts& WindowTexts() const { return FTexts; }
    // How the window's numbers are typed; its case, design window and report follow it.
    TNumberStyle NumberStyle() const { return FNumberStyle; }

    // The six typed inputs as the boxes hold them now, and the two ticks.
    TCaseInputs Inputs() const;
    // Shows Inputs in the boxes and ticks; InputsChanged follows once when anything changed.
    void SetInputs(const TCaseInputs& Inputs);
    // The ten result texts by meaning, as the boxes hold them now (the user may type there).
    TResultTexts ResultTexts() const;
    // Writes the ten result boxes by meaning (an opened case's results).
    void ShowResults(const TResultTexts& Texts);
    // Draws the result boxes grey, with Hint as their tooltip, while they do not belong to
    // the inputs; plain again with false.
    void ShowResultsStale(bool Stale, const QString& Hint = {});
    // The floor-structure tick, as Inputs().HasFloorCovering.
    bool HasFloorStructure() const;

    // Reads the typed inputs, the ticks and the current rows as Calculate does, in its
    // order: the six texts and ten cells, then Warn for each range warning that applies,
    // then the floor's heat resistance when a floor structure is ticked. Throws what the
    // first read that fails throws (ConversionError, FloatingPointError, TDatabaseError).
    TSlabInput ReadSlabInput(const std::function<void(TRangeWarning)>& Warn = {}) const;

    // Handlers named after control and event.
    void Button1Click();  // Calculate
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void CheckBox1Click();
    void FormActivate();

    // Controls, by their names.
    TDBLookupComboBox *CityLookupComboBox, *DBLookupComboBox1, *DBLookupComboBox2, *DBLookupComboBox3,
        *DBLookupComboBox4;
    QPushButton *Button1, *Button2, *Button3, *Button4, *Button5;
    QGroupBox* GroupBox1;
    QMenuBar* MenuBar;  // File, Tools, Help
    QMenu *FileMenu, *RecentMenu, *ToolsMenu, *HelpMenu;
    QAction *OpenAction, *SaveAction, *SaveAsAction, *ManualAction, *AboutAction;
    QWidget* Client;                               // holds the form's controls, of the form's client size
    QLabel *Label6, *Label28, *Label29, *Label30;  // floor-structure labels (Label30 English only)

signals:
    // Navigation, wired by the application.
    void OnExit();            // Exit and the close button
    void OnEditDatabases();   // Button2
    void OnReport();          // Button5
    void OnSwitchLanguage();  // Button4
    void OnDesign();          // Tools, Design...
    // Calculate has run, whether or not it got to its results.
    void CalculateRan();
    // Calculate has written its results.
    void Calculated();
    // A typed input or a tick changed, by the user or by SetInputs.
    void InputsChanged();
    // A result box's text changed, by Calculate, ShowResults or typing.
    void ResultsChanged();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The typed inputs, the result boxes and the ticks; found by these object names.
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit16;
    QLineEdit *Edit6, *Edit7, *Edit8, *Edit9, *Edit10, *Edit11, *Edit12, *Edit13, *Edit14, *Edit15;
    QCheckBox *CheckBox1, *CheckBox2;
    bool FSettingInputs = false;

    std::array<QLineEdit*, 6> InputBoxes() const;
    std::array<QLineEdit*, 10> ResultBoxes() const;
    void BuildMenus();
    void BuildInputs();
    void BuildButtons();
    void BuildResults();
    void SetTabOrder();
    void ApplyFloorVisibility();
    void Calculate();
    QString RangeMessage(TRangeWarning Warning) const;
    void WarnOutOfRange(const QString& Message);
    QLineEdit* GroundTempBox() const;
    QLineEdit* GroundVapourBox() const;

    TCalcWindowTexts FTexts;
    TNumberStyle FNumberStyle;
    TTableSet* FTables = nullptr;
};
