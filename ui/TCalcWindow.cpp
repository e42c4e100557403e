/*
 * Builds the calculation window in code at fixed pixel places, one layout for both languages,
 * taking the differences (captions, row order, the crossed ground boxes, tab order, Enter
 * handling) from TCalcWindowTexts. The constructor runs the builders in order: menus, the inputs
 * and buttons inside Client, the results frame, tab order and floor visibility, and only then
 * wires the change signals, so building emits nothing. BindTables must come before Calculate,
 * which reads the typed texts and the bound tables' current rows through SlabInputOf and
 * CalculateSlab and writes the formatted results into the result boxes. Buttons and menu entries
 * run under Guarded, and navigation is left to signals the application connects.
 */
#include "ui/TCalcWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <stdexcept>
#include <utility>

#include "calc/numtext.h"
#include "calc/rangewarnings.h"
#include "calc/slab.h"
#include "data/NumberText.h"
#include "data/TErrorGuard.h"
#include "data/study/TSlabReading.h"
#include "data/tables/TTableSet.h"
#include "ui/TDBLookupComboBox.h"

namespace {

// Geometry of the input area, in pixels of the client area.
constexpr int LeftLabelX = 8;
constexpr int LeftLabelWidth = 186;
constexpr int LeftBoxX = 196;
constexpr int LeftBoxWidth = 56;
constexpr int RightX = 268;
constexpr int RightBoxX = 364;
constexpr int RightBoxWidth = 142;
constexpr int RowHeight = 22;
constexpr int FirstRowY = 10;
constexpr int RowStep = 28;
constexpr int ButtonRowY = 218;
constexpr int ResultsY = 254;

// Top of input row Row: row 0 at 10, each later row 28 further down plus 2, so row 1 is at 40 and
// row 2 at 68.
int RowY(int Row)
{
    return FirstRowY + Row * RowStep + (Row > 0 ? 2 : 0);
}

// The label is a child of parent, so Qt's parent owns and deletes it; a tooltip is set only when
// hint has text.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& rect, const QString& hint = {})
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(rect);
    if (!hint.isEmpty())
        label->setToolTip(hint);
    return label;
}

// Owned by parent like MakeLabel's labels; the object name is what BuildResults later searches for
// with findChild.
QLineEdit* MakeEdit(QWidget* parent, const char* name, const QString& text, const QRect& rect)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(rect);
    return edit;
}

// The label names the box for screen readers and automation, as it does on screen.
void Name(QLabel* label, QWidget* control)
{
    label->setBuddy(control);
    // A two-line caption "A\nB" becomes "A B": breaks turn into spaces, and simplified() folds
    // repeated spaces and trims the ends.
    control->setAccessibleName(QString(label->text()).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified());
}

}  // namespace

// The flags leave out a maximise button, as the window has one fixed size.
TCalcWindow::TCalcWindow(const TCalcWindowTexts& Texts, TNumberStyle Style, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      FTexts(Texts),
      FNumberStyle(Style)
{
    setWindowTitle(Texts.Caption);
    // BuildMenus runs first so that MenuBar exists when the layout takes it as its menu bar.
    BuildMenus();
    // The window keeps the form's client size below the bar and grows by the bar's height.
    Client = new QWidget(this);
    Client->setObjectName(QStringLiteral("Client"));
    // Client keeps exactly the form's size; the controls inside it are placed by absolute
    // geometry, not by a layout.
    Client->setFixedSize(Texts.ClientSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(MenuBar);
    layout->addWidget(Client);
    // SetFixedSize holds the window at the layout's size hint, the bar's height plus ClientSize.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    BuildInputs();
    BuildButtons();
    BuildResults();
    SetTabOrder();
    // CheckBox1 starts unticked, so this hides the floor controls before the window is first
    // shown.
    ApplyFloorVisibility();
    // One notice per change of the case's inputs; SetInputs sends its own once.
    const auto inputChanged = [this] {
        if (!FSettingInputs)
            emit InputsChanged();
    };
    // These connections come after BuildInputs, so CheckBox1's visibility slot, connected there,
    // runs before InputsChanged; Qt calls a signal's slots in connection order.
    for (QLineEdit* box : InputBoxes())
        connect(box, &QLineEdit::textChanged, this, inputChanged);
    for (QCheckBox* box : {CheckBox1, CheckBox2})
        connect(box, &QCheckBox::toggled, this, inputChanged);
    // Every text change of a result box, by Calculate, ShowResults or typing, is passed on as
    // ResultsChanged; FSettingInputs does not hold these back.
    for (QLineEdit* box : ResultBoxes())
        connect(box, &QLineEdit::textChanged, this, &TCalcWindow::ResultsChanged);
    // Fixed from the start, not only once shown, without laying the window out before it
    // is first shown; the layout keeps it so when the bar changes.
    setFixedSize(Texts.ClientSize + QSize(0, MenuBar->sizeHint().height()));
}

void TCalcWindow::BuildMenus()
{
    const TCalcWindowTexts& t = FTexts;
    MenuBar = new QMenuBar(this);
    MenuBar->setObjectName(QStringLiteral("MenuBar"));
    // The platform's standard key; where a platform has none, the usual one of desktops.
    auto action = [](QMenu* menu, const char* name, const QString& text, QKeySequence::StandardKey key,
                     const char* usual) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        // With UnknownKey the binding list is empty and usual is null, so About gets no shortcut;
        // Save As falls back to Ctrl+Shift+S where the platform defines none.
        QList<QKeySequence> keys = QKeySequence::keyBindings(key);
        if (keys.isEmpty() && usual)
            keys << QKeySequence(QLatin1String(usual));
        a->setShortcuts(keys);
        return a;
    };

    FileMenu = MenuBar->addMenu(t.FileMenu);
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    OpenAction = action(FileMenu, "OpenAction", t.OpenAction, QKeySequence::Open, "Ctrl+O");
    RecentMenu = FileMenu->addMenu(t.RecentMenu);
    RecentMenu->setObjectName(QStringLiteral("RecentMenu"));
    FileMenu->addSeparator();
    SaveAction = action(FileMenu, "SaveAction", t.SaveAction, QKeySequence::Save, "Ctrl+S");
    SaveAsAction = action(FileMenu, "SaveAsAction", t.SaveAsAction, QKeySequence::SaveAs, "Ctrl+Shift+S");

    ToolsMenu = MenuBar->addMenu(t.ToolsMenu);
    ToolsMenu->setObjectName(QStringLiteral("ToolsMenu"));
    QAction* design = ToolsMenu->addAction(t.DesignAction);
    design->setObjectName(QStringLiteral("DesignAction"));
    // Design is only reported through the signal, under Guarded like the buttons.
    connect(design, &QAction::triggered, this, [this] { Guarded([this] { emit OnDesign(); }); });

    HelpMenu = MenuBar->addMenu(t.HelpMenu);
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    ManualAction = action(HelpMenu, "ManualAction", t.ManualAction, QKeySequence::HelpContents, "F1");
    AboutAction = action(HelpMenu, "AboutAction", t.AboutAction, QKeySequence::UnknownKey, nullptr);
}

void TCalcWindow::BuildInputs()
{
    const TCalcWindowTexts& t = FTexts;
    // Labels sit 3 pixels below their row's top, so a 16-pixel label is centred on a 22-pixel box:
    // (22 - 16) / 2 = 3.
    auto leftLabel = [&](const char* name, const QString& text, int row, const QString& hint = {}) {
        return MakeLabel(Client, name, text, QRect(LeftLabelX, RowY(row) + 3, LeftLabelWidth, 16), hint);
    };
    auto leftEdit = [&](const char* name, const QString& text, int row) {
        return MakeEdit(Client, name, text, QRect(LeftBoxX, RowY(row), LeftBoxWidth, RowHeight));
    };

    // The city row has its own geometry: a label 96 wide, and a combo box from x 108 to 252, the
    // right edge of the left-hand boxes (196 + 56), so 144 wide.
    QLabel* cityLabel = MakeLabel(Client, "Label5", t.City, QRect(LeftLabelX, RowY(0) + 3, 96, 16));
    CityLookupComboBox = new TDBLookupComboBox(Client);
    CityLookupComboBox->setObjectName(QStringLiteral("CityLookupComboBox"));
    CityLookupComboBox->setGeometry(108, RowY(0), LeftBoxX + LeftBoxWidth - 108, RowHeight);
    CityLookupComboBox->setToolTip(QStringLiteral("Select the nearest city."));
    Name(cityLabel, CityLookupComboBox);

    QLabel* label = leftLabel("Label1", t.IndoorTemp, 1, QStringLiteral("Average indoor Temperature"));
    Edit1 = leftEdit("Edit1", QStringLiteral("20"), 1);
    Name(label, Edit1);
    label = leftLabel("Label33", t.MoistureSupplement, 2);
    Edit16 = leftEdit("Edit16", QStringLiteral("4"), 2);
    Name(label, Edit16);
    label = leftLabel("Label3", t.Length, 3, QStringLiteral("Length of the building"));
    Edit3 = leftEdit("Edit3", QStringLiteral("15"), 3);
    Name(label, Edit3);
    label = leftLabel("Label2", t.Width, 4, QStringLiteral("Width of the building"));
    Edit2 = leftEdit("Edit2", QStringLiteral("10"), 4);
    Name(label, Edit2);
    // With InsulationAboveConcrete, insulation takes row 5 and concrete row 6, otherwise the
    // reverse; the box names stay Edit4 for insulation and Edit5 for concrete either way.
    const int concreteRow = t.InsulationAboveConcrete ? 6 : 5;
    const int insulationRow = t.InsulationAboveConcrete ? 5 : 6;
    // ",1" was written for a comma: with a full stop it would be refused at the first Calculate.
    const QString tenthM = QString(QLatin1Char(FNumberStyle.DecimalSeparator)) + QLatin1Char('1');
    label = leftLabel("Label10", t.ConcreteThickness, concreteRow, QStringLiteral("Thickness of the concrete slab"));
    Edit5 = leftEdit("Edit5", tenthM, concreteRow);
    Name(label, Edit5);
    label = leftLabel("Label4", t.InsulationThickness, insulationRow, t.InsulationHint);
    Edit4 = leftEdit("Edit4", tenthM, insulationRow);
    Name(label, Edit4);

    CheckBox1 = new QCheckBox(t.FloorCheck, Client);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // Right-hand controls end at x 506, the right edge of the lookup boxes (364 + 142), so the
    // tick box is 506 - 268 = 238 wide.
    CheckBox1->setGeometry(RightX, RowY(1), 506 - RightX, RowHeight);
    CheckBox1->setToolTip(QStringLiteral("Is there a vapour barrior between the concrete slab and a wooden floor?"));
    CheckBox1->setAccessibleName(t.FloorCheck);
    // Toggling the floor tick shows or hides the floor controls at once.
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { Guarded([this] { CheckBox1Click(); }); });

    auto rightLookup = [&](const char* labelName, const QString& text, const char* boxName, int row,
                           QLabel** labelOut = nullptr) {
        // A right-hand label runs from x 268 to 4 pixels short of its box at 364, so it is 92
        // wide.
        QLabel* l = MakeLabel(Client, labelName, text, QRect(RightX, RowY(row) + 3, RightBoxX - RightX - 4, 16));
        auto* box = new TDBLookupComboBox(Client);
        box->setObjectName(QLatin1String(boxName));
        box->setGeometry(RightBoxX, RowY(row), RightBoxWidth, RowHeight);
        Name(l, box);
        if (labelOut)
            *labelOut = l;
        return box;
    };
    // Only the floor lookup's label is kept, in Label6, because ApplyFloorVisibility hides it
    // together with the box.
    DBLookupComboBox1 = rightLookup("Label6", t.FloorConfig, "DBLookupComboBox1", 2, &Label6);

    // This tick has no handler of its own; a change reaches the case only through InputsChanged.
    CheckBox2 = new QCheckBox(t.BarrierCheck, Client);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox2->setGeometry(RightX, RowY(3), 506 - RightX, RowHeight);
    CheckBox2->setAccessibleName(t.BarrierCheck);

    DBLookupComboBox2 = rightLookup("Label7", t.Concrete, "DBLookupComboBox2", 4);
    DBLookupComboBox3 = rightLookup("Label8", t.Insulation, "DBLookupComboBox3", 5);
    DBLookupComboBox4 = rightLookup("Label9", t.Soil, "DBLookupComboBox4", 6);
}

void TCalcWindow::BuildButtons()
{
    const TCalcWindowTexts& t = FTexts;
    auto button = [&](const char* name, const QString& text, const QRect& rect) {
        auto* b = new QPushButton(text, Client);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(rect);
        // With autoDefault off, a focused button does not take on the default button's look.
        b->setAutoDefault(false);
        // The access-key marker is dropped from the accessible name, so "&Calculate" is read as
        // "Calculate".
        b->setAccessibleName(QString(text).remove(QLatin1Char('&')));
        return b;
    };
    // Button4 sits at the top right of the client area, the other four along the row at y 218.
    Button4 = button("Button4", t.SwitchLanguage, QRect(386, 8, 120, 25));
    Button1 = button("Button1", t.Calculate, QRect(8, ButtonRowY, 118, 25));
    Button3 = button("Button3", t.Exit, QRect(134, ButtonRowY, 118, 25));
    Button2 = button("Button2", t.EditDatabases, QRect(260, ButtonRowY, 120, 25));
    Button5 = button("Button5", t.Report, QRect(386, ButtonRowY, 120, 25));
    // Only the look: Enter is routed by keyPressEvent, as plain windows have no default button.
    Button1->setDefault(t.CalculateIsDefault);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
}

void TCalcWindow::BuildResults()
{
    const TCalcWindowTexts& t = FTexts;
    GroupBox1 = new QGroupBox(t.ResultsCaption, Client);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    // The frame runs from y 254 to 8 pixels above the client's bottom; a client 500 high would
    // give a frame 238 tall.
    GroupBox1->setGeometry(8, ResultsY, 498, t.ClientSize.height() - ResultsY - 8);

    // Row tops inside the frame; two-line captions need a taller row.
    const bool twoLineRows = t.ResultCaptions[6].contains(QLatin1Char('\n'));
    std::array<int, 9> top{};
    // Without a caption the frame's title row is free for the first result.
    int y = t.ResultsCaption.isEmpty() ? 14 : 22;
    // With a caption and only single-line rows the tops are 22, 44, 66 and so on. A two-line row
    // adds 6 to its own top, so its lines sit around the box, and takes 30 before the next row;
    // when row 6 has two lines, single rows take 24 instead of 22.
    for (int row = 0; row < 9; ++row) {
        const bool tall = t.ResultCaptions[row].contains(QLatin1Char('\n'));
        top[row] = y + (tall ? 6 : 0);
        y += tall ? 30 : (twoLineRows ? 24 : 22);
    }

    static const char* const captionNames[9] = {"Label11", "Label12", "Label13", "Label14", "Label15",
                                                "Label16", "Label17", "Label27", "Label28"};
    // Second-line labels are named only for rows 6 and 8.
    static const char* const secondLineNames[9] = {nullptr, nullptr,   nullptr, nullptr,  nullptr,
                                                   nullptr, "Label18", nullptr, "Label30"};
    static const char* const unitNames[9] = {"Label19", "Label20", "Label21", "Label22", "Label23",
                                             "Label24", "Label25", "Label26", "Label29"};
    // Units stay with their rows: row 3 is always the ground temperature in °C and row 4 the
    // ground vapour content, whichever box name each row gets.
    static const char* const units[9] = {"m^2K/W", "m", "-", "\u00b0C", "g/m^3", "\u00b0C", "g/m^3", "%", "%"};
    const char* boxNames[9] = {"Edit6", "Edit7", "Edit8", "Edit9", "Edit10", "Edit11", "Edit12", "Edit13", "Edit14"};
    // Crossing the names puts Edit10 in row 3 and Edit9 in row 4; the rows keep their meanings,
    // and only the object names move.
    if (t.GroundTempInEdit10)
        std::swap(boxNames[3], boxNames[4]);

    std::array<QLineEdit*, 9> boxes{};
    // Label30 stays null when row 8's caption has one line; ApplyFloorVisibility skips null
    // entries.
    Label30 = nullptr;
    for (int row = 0; row < 9; ++row) {
        const QStringList lines = t.ResultCaptions[row].split(QLatin1Char('\n'));
        QLabel* caption = nullptr;
        if (lines.size() == 2) {
            caption = MakeLabel(GroupBox1, captionNames[row], lines[0], QRect(10, top[row] - 6, 230, 15));
            QLabel* second = MakeLabel(GroupBox1, secondLineNames[row], lines[1], QRect(10, top[row] + 9, 230, 15));
            // Row 8 is the July result, hidden with the floor structure, so its second line is
            // kept for ApplyFloorVisibility.
            if (row == 8)
                Label30 = second;
        } else {
            caption = MakeLabel(GroupBox1, captionNames[row], lines[0], QRect(10, top[row] + 3, 232, 16));
        }
        boxes[row] = MakeEdit(GroupBox1, boxNames[row], QString(), QRect(244, top[row], 92, 21));
        boxes[row]->setAccessibleName(
            QString(t.ResultCaptions[row]).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified());
        // In a two-line row the first line is the box's buddy and carries its access key.
        caption->setBuddy(boxes[row]);
        QLabel* unit =
            MakeLabel(GroupBox1, unitNames[row], QString::fromUtf8(units[row]), QRect(342, top[row] + 3, 56, 16));
        if (row == 8) {
            // Row 8's caption and unit are kept so the floor tick can hide them with Edit14.
            Label28 = caption;
            Label29 = unit;
        }
    }
    Edit6 = boxes[0];
    Edit7 = boxes[1];
    Edit8 = boxes[2];
    // Edit9 and Edit10 are looked up by name, as which row holds each depends on
    // GroundTempInEdit10; when crossed, boxes[3] is Edit10.
    Edit9 = GroupBox1->findChild<QLineEdit*>(QStringLiteral("Edit9"));
    Edit10 = GroupBox1->findChild<QLineEdit*>(QStringLiteral("Edit10"));
    Edit11 = boxes[5];
    Edit12 = boxes[6];
    Edit13 = boxes[7];
    Edit14 = boxes[8];

    // Delta T stands right of the ground rows, its caption above the box.
    QLabel* deltaLabel = MakeLabel(GroupBox1, "Label31", QStringLiteral("Delta T"), QRect(404, top[3] + 3, 80, 16));
    // Delta T's box takes row 4's top and its caption row 3's, in a column from x 404, to the
    // right of the units.
    Edit15 = MakeEdit(GroupBox1, "Edit15", QString(), QRect(404, top[4], 70, 21));
    Name(deltaLabel, Edit15);
    MakeLabel(GroupBox1, "Label32", QString::fromUtf8("\u00b0C"), QRect(478, top[4] + 3, 18, 16));
}

void TCalcWindow::SetTabOrder()
{
    // The tab order follows the form's reading order; Edit16, the moisture supplement on row 2,
    // comes near the end, after the results.
    QList<QWidget*> order = {CityLookupComboBox,
                             Edit1,
                             Edit3,
                             Edit2,
                             Edit4,
                             Edit5,
                             CheckBox1,
                             DBLookupComboBox1,
                             CheckBox2,
                             DBLookupComboBox2,
                             DBLookupComboBox3,
                             DBLookupComboBox4,
                             Button1,
                             Button2,
                             Button3,
                             Edit6,
                             Edit7,
                             Edit8,
                             Edit9};
    const QList<QWidget*> resultFrame = {Edit10, Edit11, Edit12, Edit13, Edit14, Edit15};
    // The switch button comes before or after the right-hand result boxes, as TCalcWindowTexts
    // chooses.
    if (FTexts.SwitchBeforeResultsInTabOrder) {
        order << Button4 << resultFrame;
    } else {
        order << resultFrame << Button4;
    }
    order << Edit16 << Button5;
    // Each widget is chained to the next, e.g. CityLookupComboBox to Edit1 and Edit1 to Edit3.
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
    // findChildren searches every depth under Client, so all other widgets there, labels and the
    // group box among them, take no focus by Tab or click.
    for (QWidget* w : Client->findChildren<QWidget*>())
        if (!order.contains(w))
            w->setFocusPolicy(Qt::NoFocus);
}

void TCalcWindow::BindTables(TTableSet* Tables)
{
    // Tables must not be null, as each lookup is bound through it at once; the pointer is stored,
    // not owned, and ReadSlabInput reads through it.
    FTables = Tables;
    CityLookupComboBox->SetListSource(Tables->DataSource(TTableKind::City), FTexts.CityField);
    DBLookupComboBox2->SetListSource(Tables->DataSource(TTableKind::Concrete), FTexts.ConcreteField);
    DBLookupComboBox3->SetListSource(Tables->DataSource(TTableKind::Insulation), FTexts.InsulationField);
    DBLookupComboBox4->SetListSource(Tables->DataSource(TTableKind::Soil), FTexts.SoilField);
    DBLookupComboBox1->SetListSource(Tables->DataSource(TTableKind::Floor), FTexts.FloorField);
}

TTableSet* TCalcWindow::Tables() const
{
    return FTables;
}

void TCalcWindow::ApplyFloorVisibility()
{
    // The floor tick decides the floor lookup and its label, the vapour-barrier tick, and the July
    // result's caption, unit, box and second line.
    const bool floor = CheckBox1->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(Label6), static_cast<QWidget*>(DBLookupComboBox1),
                       static_cast<QWidget*>(CheckBox2), static_cast<QWidget*>(Label28), static_cast<QWidget*>(Label29),
                       static_cast<QWidget*>(Edit14), static_cast<QWidget*>(Label30)})
        if (w)
            w->setVisible(floor);
}

void TCalcWindow::CheckBox1Click()
{
    ApplyFloorVisibility();
}

void TCalcWindow::FormActivate()
{
    // Called from changeEvent each time the window becomes active.
    ApplyFloorVisibility();
}

void TCalcWindow::Button1Click()
{
    // Calculated follows only when Guarded reports that Calculate finished; CalculateRan follows
    // in either case, after it.
    if (Guarded([this] { Calculate(); }))
        emit Calculated();
    emit CalculateRan();
}

void TCalcWindow::Button2Click()
{
    Guarded([this] { emit OnEditDatabases(); });
}

void TCalcWindow::Button3Click()
{
    Guarded([this] { emit OnExit(); });
}

void TCalcWindow::Button4Click()
{
    Guarded([this] { emit OnSwitchLanguage(); });
}

void TCalcWindow::Button5Click()
{
    Guarded([this] { emit OnReport(); });
}

std::array<QLineEdit*, 6> TCalcWindow::InputBoxes() const
{
    // TSlabInputField order; Edit4 holds the insulation and Edit5 the concrete thickness in
    // both windows.
    return {Edit1, Edit2, Edit3, Edit4, Edit5, Edit16};
}

std::array<QLineEdit*, 10> TCalcWindow::ResultBoxes() const
{
    return {Edit6, Edit7, Edit8, Edit9, Edit10, Edit11, Edit12, Edit13, Edit14, Edit15};
}

TCaseInputs TCalcWindow::Inputs() const
{
    TCaseInputs inputs;
    const std::array<QLineEdit*, 6> boxes = InputBoxes();
    // Box i goes to AllSlabInputFields[i], so InputBoxes must list the boxes in that list's order.
    for (std::size_t i = 0; i < boxes.size(); ++i)
        inputs.Text(AllSlabInputFields[i]) = boxes[i]->text();
    inputs.HasFloorCovering = CheckBox1->isChecked();
    inputs.HasVapourBarrier = CheckBox2->isChecked();
    return inputs;
}

void TCalcWindow::SetInputs(const TCaseInputs& Inputs)
{
    // Comparing with before sends at most one InputsChanged, and none when the new inputs equal
    // what the boxes held, e.g. when the same case is shown again.
    const TCaseInputs before = this->Inputs();
    {
        // The flag holds back the per-box notices; CheckBox1's visibility slot still runs on its
        // toggle.
        FSettingInputs = true;
        const std::array<QLineEdit*, 6> boxes = InputBoxes();
        for (std::size_t i = 0; i < boxes.size(); ++i)
            boxes[i]->setText(Inputs.Text(AllSlabInputFields[i]));
        CheckBox1->setChecked(Inputs.HasFloorCovering);
        CheckBox2->setChecked(Inputs.HasVapourBarrier);
        FSettingInputs = false;
    }
    if (this->Inputs() != before)
        emit InputsChanged();
}

TResultTexts TCalcWindow::ResultTexts() const
{
    // Position decides the member here: DeltaT, from Edit15, comes seventh, between the concrete
    // top's temperature and vapour content, though Edit15 is the last result box.
    return {Edit6->text(),  Edit7->text(),  Edit8->text(),  GroundTempBox()->text(), GroundVapourBox()->text(),
            Edit11->text(), Edit15->text(), Edit12->text(), Edit13->text(),          Edit14->text()};
}

void TCalcWindow::ShowResults(const TResultTexts& Texts)
{
    Edit6->setText(Texts.TotalResistance);
    Edit7->setText(Texts.EquivalentThickness);
    Edit8->setText(Texts.U0);
    GroundTempBox()->setText(Texts.GroundTemp);
    GroundVapourBox()->setText(Texts.GroundVapourContent);
    Edit11->setText(Texts.ConcreteTopTemp);
    Edit15->setText(Texts.DeltaT);
    Edit12->setText(Texts.ConcreteTopVapourContent);
    Edit13->setText(Texts.ConcreteTopRH);
    Edit14->setText(Texts.JulyRH);
}

void TCalcWindow::ShowResultsStale(bool Stale, const QString& Hint)
{
    for (QLineEdit* box : ResultBoxes()) {
        // A fresh default palette for each box means false brings back plain text; true greys only
        // the text colour, to 128,128,128.
        QPalette palette;
        if (Stale)
            palette.setColor(QPalette::Text, QColor(128, 128, 128));
        box->setPalette(palette);
        // The tooltip is cleared with the grey, so plain results carry no hint.
        box->setToolTip(Stale ? Hint : QString());
    }
}

bool TCalcWindow::HasFloorStructure() const
{
    return CheckBox1->isChecked();
}

// The ground rows sit in crossed boxes in the two languages: Edit9/Edit10 in English,
// Edit10/Edit9 in Swedish. This pair is the only place that knows it.
QLineEdit* TCalcWindow::GroundTempBox() const
{
    return FTexts.GroundTempInEdit10 ? Edit10 : Edit9;
}

QLineEdit* TCalcWindow::GroundVapourBox() const
{
    return FTexts.GroundTempInEdit10 ? Edit9 : Edit10;
}

TSlabInput TCalcWindow::ReadSlabInput(const std::function<void(TRangeWarning)>& Warn) const
{
    // Without bound tables the read stops with a runtime_error before any text is parsed.
    if (!FTables)
        throw std::runtime_error("The reference tables are not open");
    // The window's decimal separator is passed on, so the typed numbers are read in the window's
    // own style.
    return SlabInputOf(Inputs(), *FTables, FNumberStyle.DecimalSeparator, Warn);
}

void TCalcWindow::Calculate()
{
    // Warnings only: the calculation goes on whatever they found.
    const TSlabInput input = ReadSlabInput([this](TRangeWarning warning) { WarnOutOfRange(RangeMessage(warning)); });

    const TSlabResult result = CalculateSlab(input);

    // All the results written here go through FormatResult, so every box shows the same number
    // format.
    auto show = [](QLineEdit* box, float value) { box->setText(QString::fromStdString(FormatResult(value))); };
    show(Edit6, result.TotalResistance);
    show(Edit7, result.EquivalentThickness);
    show(Edit8, result.U0);
    show(GroundTempBox(), result.GroundTemp);
    show(GroundVapourBox(), result.GroundVapourContent);
    show(Edit11, result.ConcreteTopTemp);
    show(Edit12, result.ConcreteTopVapourContent);
    show(Edit13, result.ConcreteTopRH);
    // Edit14 keeps whatever text it had when the result carries no July value.
    if (result.JulyRH)
        show(Edit14, *result.JulyRH);
    show(Edit15, result.DeltaT);
}

QString TCalcWindow::RangeMessage(TRangeWarning Warning) const
{
    return RangeWarningText(FTexts, Warning);
}

void TCalcWindow::WarnOutOfRange(const QString& Message)
{
    // exec blocks, so each range warning waits for the user before the next warning or the
    // calculation goes on.
    QMessageBox box(QMessageBox::NoIcon, FTexts.RangeCaption, Message, QMessageBox::Ok, this);
    box.exec();
}

void TCalcWindow::changeEvent(QEvent* event)
{
    // Acts only when the window gains activation, not when it loses it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Guarded([this] { FormActivate(); });
    QWidget::changeEvent(event);
}

void TCalcWindow::closeEvent(QCloseEvent* event)
{
    // The close button ends the program; the application decides when the windows go.
    event->ignore();
    // The window itself stays open; the application decides on OnExit.
    Guarded([this] { emit OnExit(); });
}

void TCalcWindow::keyPressEvent(QKeyEvent* event)
{
    // Return and the keypad's Enter both count.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && FTexts.CalculateIsDefault) {
        QWidget* focus = focusWidget();
        // The push buttons act on Enter themselves; a tick box is no button here.
        if (!qobject_cast<QPushButton*>(focus)) {
            // click() goes through Button1's clicked signal, so Enter runs Button1Click with the
            // same signals as a mouse click, and the key goes no further.
            Button1->click();
            return;
        }
    }
    // Other keys, and Enter when Calculate is not the default or a push button has focus, get
    // QWidget's own handling.
    QWidget::keyPressEvent(event);
}
