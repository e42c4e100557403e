// Makes the README's screenshots: starts the program over a private table home, drives
// its windows as a user does and saves a picture of each. Needs a display (scripts/screenshots
// runs it under xvfb-run, once per language under that language's regional settings).
// Usage: vilo_screenshots OUTPUT_DIR english|swedish
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QTabWidget>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

#include "app/TViloApplication.h"
#include "data/TErrorGuard.h"
#include "report/TPrintPreview.h"
#include "report/TReportRenderer.h"
#include "data/tables/TTable.h"
#include "ui/TCaseDocument.h"
#include "ui/TCalcWindow.h"
#include "ui/TDBLookupComboBox.h"
#include "ui/TDesignWindow.h"
#include "ui/TManualWindow.h"
#include "ui/TFlagButton.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit5.h"
#include "ui/Unit7.h"

namespace {

constexpr double ReportDpi = 150;

QStringList gProblems;

void Problem(const QString& text)
{
    gProblems << text;
    std::fprintf(stderr, "vilo_screenshots: %s\n", qPrintable(text));
}

// Waits until Window is on the screen and painted.
void Settle(QWidget* window)
{
    if (!QTest::qWaitForWindowExposed(window))
        Problem(QStringLiteral("%1 was never shown").arg(window->objectName()));
    QTest::qWait(300);
}

void Save(const QImage& image, const QDir& dir, const QString& name)
{
    if (!image.save(dir.filePath(name)))
        Problem(QStringLiteral("cannot write %1").arg(dir.filePath(name)));
    else
        std::printf("%s  %dx%d\n", qPrintable(dir.filePath(name)), image.width(), image.height());
}

void Shoot(QWidget* window, const QDir& dir, const QString& name)
{
    Settle(window);
    Save(window->grab().toImage(), dir, name);
}

void Click(QWidget* control)
{
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
}

// Ticks the floor structure when asked, picks the first row of every lookup box with
// the Down key (the rows the calculation reads anyway) and presses Calculate.
void CalculateWithDefaults(TCalcWindow* window, bool floorStructure)
{
    if (window->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->isChecked() != floorStructure)
        Click(window->findChild<QCheckBox*>(QStringLiteral("CheckBox1")));
    for (TDBLookupComboBox* box : {window->CityLookupComboBox, window->DBLookupComboBox1, window->DBLookupComboBox2,
                                   window->DBLookupComboBox3, window->DBLookupComboBox4}) {
        if (!box->isVisible())
            continue;
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Down);
    }
    Click(window->Button1);
    if (window->findChild<QLineEdit*>(QStringLiteral("Edit6"))->text().isEmpty())
        Problem(QStringLiteral("%1 shows no result after Calculate").arg(window->objectName()));
}

// One A4 sheet as the renderer paints it on paper, at ReportDpi.
QImage RenderSheet(const TReportRenderer& report, int index = 0)
{
    const double dpm = ReportDpi / 25.4;
    QImage sheet(qRound(TReportPage::PaperWidthMm * dpm), qRound(TReportPage::PaperHeightMm * dpm),
                 QImage::Format_RGB32);
    sheet.setDotsPerMeterX(qRound(dpm * 1000));
    sheet.setDotsPerMeterY(qRound(dpm * 1000));
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.translate(TReportPage::MarginMm * dpm, TReportPage::MarginMm * dpm);
    report.PaintSheet(painter, index, dpm);
    return sheet;
}

// Presses OK (Button) of a details dialog and saves the given sheets of the preview it opens.
void ShootReport(QWidget* Button, const QDir& out, const QList<QPair<int, QString>>& sheets)
{
    // OK returns only when the preview has closed: the pictures are taken while it is open.
    bool shot = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TPrintPreview* preview = TPrintPreview::OpenPreview();
        if (!preview || !preview->isVisible() || shot)
            return;
        shot = true;
        poll.stop();
        Settle(preview);
        for (const auto& [index, name] : sheets) {
            if (index >= preview->Report().SheetCount())
                Problem(QStringLiteral("the report has no sheet %1").arg(index + 1));
            else
                Save(RenderSheet(preview->Report(), index), out, name);
        }
        preview->close();
    });
    poll.start();
    Click(Button);
    if (!shot)
        Problem(QStringLiteral("the report preview never opened"));
}

// Picks row Row of Box's table with the arrow keys, as a user would.
void PickRow(TDBLookupComboBox* Box, int Row)
{
    Box->setFocus();
    for (int tries = 0; Box->Table()->RecNo() != Row && tries < 50; ++tries)
        QTest::keyClick(Box, Box->Table()->RecNo() < Row ? Qt::Key_Down : Qt::Key_Up);
}

// The English design window: a parquet on foam that fails its critical RH with 5 cm of
// insulation, with the least thickness that makes it pass; its table; report page two.
void DesignShotsEnglish(TViloApplication& vilo, const QDir& out)
{
    TCalcWindow* english = vilo.FormEng.get();
    Settle(english);
    if (!english->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->isChecked())
        Click(english->findChild<QCheckBox*>(QStringLiteral("CheckBox1")));
    PickRow(english->DBLookupComboBox1, 5);
    // Too little insulation for a parquet without a foil: the verdict fails and names the least.
    english->findChild<QLineEdit*>(QStringLiteral("Edit4"))->selectAll();
    QTest::keyClicks(english->findChild<QLineEdit*>(QStringLiteral("Edit4")),
                     QLocale().decimalPoint() + QStringLiteral("05"));
    Click(english->Button1);
    english->findChild<QAction*>(QStringLiteral("DesignAction"))->trigger();
    TDesignWindow* design = vilo.DesignEng.get();
    if (!design) {
        Problem(QStringLiteral("Tools, Design... opened no window"));
        return;
    }
    Shoot(design, out, QStringLiteral("design-en.png"));
    design->Tabs->setCurrentIndex(1);
    Shoot(design, out, QStringLiteral("design-table-en.png"));
    design->Tabs->setCurrentIndex(0);

    Click(english->Button5);
    Settle(vilo.Form7.get());
    ShootReport(vilo.Form7->Button1, out, {{1, QStringLiteral("report-design.png")}});
}

// The Swedish design window for a glued PVC sheet.
void DesignShotsSwedish(TViloApplication& vilo, const QDir& out)
{
    TCalcWindow* swedish = vilo.Form3.get();
    Settle(swedish);
    if (!swedish->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->isChecked())
        Click(swedish->findChild<QCheckBox*>(QStringLiteral("CheckBox1")));
    PickRow(swedish->DBLookupComboBox1, 1);
    Click(swedish->Button1);
    swedish->findChild<QAction*>(QStringLiteral("DesignAction"))->trigger();
    if (vilo.DesignSve)
        Shoot(vilo.DesignSve.get(), out, QStringLiteral("design-sv.png"));
    else
        Problem(QStringLiteral("Verktyg, Dimensionering... opened no window"));
}

// The screen under the window and its open menus, with the window's caption drawn above:
// Xvfb runs without a window manager, so there is no title bar to take a picture of.
QImage WindowWithMenus(QWidget* window, const QList<QWidget*>& menus)
{
    QRect area = window->frameGeometry();
    for (QWidget* menu : menus)
        if (menu->isVisible())
            area |= menu->geometry();
    const QImage screen = window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    constexpr int CaptionHeight = 26;
    QImage image(screen.width(), screen.height() + CaptionHeight, QImage::Format_RGB32);
    image.fill(window->palette().color(QPalette::Window));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, window->width(), CaptionHeight), window->palette().color(QPalette::Dark));
    QFont font = window->font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(window->palette().color(QPalette::BrightText));
    painter.drawText(QRect(8, 0, window->width() - 16, CaptionHeight), Qt::AlignVCenter | Qt::AlignLeft,
                     window->windowTitle());
    painter.drawImage(0, CaptionHeight, screen);
    return image;
}

// The English window with a case open from its file and File, Open Recent unfolded.
void ShootCase(TViloApplication& vilo, const QDir& out)
{
    TCalcWindow* window = vilo.FormEng.get();
    const QDir cases(QDir::home().filePath(QStringLiteral("Cases")));
    if (!QDir().mkpath(cases.path()))
        Problem(QStringLiteral("cannot create %1").arg(cases.path()));
    window->findChild<QLineEdit*>(QStringLiteral("Edit3"))->setText(QStringLiteral("18"));
    Click(window->Button1);
    if (!vilo.CaseEng->SaveTo(cases.filePath(QStringLiteral("house-14.vilo"))))
        Problem(QStringLiteral("cannot save house-14.vilo"));
    window->findChild<QLineEdit*>(QStringLiteral("Edit3"))->setText(QStringLiteral("24"));
    window->findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(QStringLiteral("12"));
    Click(window->Button1);
    const QString house12 = cases.filePath(QStringLiteral("house-12.vilo"));
    if (!vilo.CaseEng->SaveTo(house12) || !vilo.OpenCase(house12, window))
        Problem(QStringLiteral("cannot save and open house-12.vilo"));
    Settle(window);

    // As a user opens them: a click on File, then down to Open Recent and right into it.
    QMenuBar* bar = window->MenuBar;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(window->FileMenu->menuAction()).center());
    QTest::qWait(200);
    QTest::keyClick(window->FileMenu, Qt::Key_Down);
    QTest::keyClick(window->FileMenu, Qt::Key_Down);
    QTest::keyClick(window->FileMenu, Qt::Key_Right);
    QTest::qWait(400);
    if (!window->FileMenu->isVisible() || !window->RecentMenu->isVisible())
        Problem(QStringLiteral("the File menu did not open"));
    Save(WindowWithMenus(window, {window->FileMenu, window->RecentMenu}), out, QStringLiteral("case-en.png"));
    window->RecentMenu->close();
    window->FileMenu->close();
}

// In the window's language: the floor constructions' list opened as wide as its names, the
// Open dialog with Qt's own texts, and the manual at its contents.
void ShootListDialogAndManual(TViloApplication& vilo, TCalcWindow* window, TLanguage language, const QDir& out)
{
    const QString suffix = language == TLanguage::Swedish ? QStringLiteral("sv") : QStringLiteral("en");
    // Nothing else over the window: Xvfb has no window manager to stack them.
    for (QWidget* design : {static_cast<QWidget*>(vilo.DesignEng.get()), static_cast<QWidget*>(vilo.DesignSve.get())})
        if (design)
            design->close();
    window->raise();
    window->activateWindow();
    Settle(window);
    if (!window->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->isChecked())
        Click(window->findChild<QCheckBox*>(QStringLiteral("CheckBox1")));
    TDBLookupComboBox* floors = window->DBLookupComboBox1;
    floors->setFocus();
    QTest::keyClick(floors, Qt::Key_Down, Qt::AltModifier);
    QTest::qWait(400);
    QWidget* list = floors->view()->parentWidget();
    if (!list || !list->isVisible())
        Problem(QStringLiteral("the floor constructions' list did not open"));
    else
        Save(WindowWithMenus(window, {list}), out, QStringLiteral("list-%1.png").arg(suffix));
    QTest::keyClick(floors->view(), Qt::Key_Escape);

    bool shot = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || shot)
            return;
        shot = true;
        Settle(dialog);
        Save(dialog->grab().toImage(), out, QStringLiteral("open-dialog-%1.png").arg(suffix));
        dialog->reject();
    });
    poll.start();
    window->OpenAction->trigger();
    poll.stop();
    if (!shot)
        Problem(QStringLiteral("File, Open... showed no dialog"));

    vilo.ShowManual(language);
    QWidget* manual = language == TLanguage::Swedish ? static_cast<QWidget*>(vilo.ManualSve.get())
                                                     : static_cast<QWidget*>(vilo.ManualEng.get());
    if (manual) {
        manual->resize(760, 640);
        Shoot(manual, out, QStringLiteral("manual-%1.png").arg(suffix));
        manual->close();
    } else {
        Problem(QStringLiteral("Help, Manual opened no window"));
    }
}

// The Swedish window, as a user with Swedish regional settings sees it.
void RunSwedish(TViloApplication& vilo, const QDir& out)
{
    vilo.ShowMainWindow();
    Settle(vilo.FormLanguage.get());
    Click(vilo.FormLanguage->Image2);
    Settle(vilo.Form3.get());
    CalculateWithDefaults(vilo.Form3.get(), false);
    Shoot(vilo.Form3.get(), out, QStringLiteral("calc-sv.png"));
    DesignShotsSwedish(vilo, out);
    ShootListDialogAndManual(vilo, vilo.Form3.get(), TLanguage::Swedish, out);
}

// The chooser, the English window, its editor and a report page.
void RunEnglish(TViloApplication& vilo, const QDir& out)
{
    vilo.ShowMainWindow();
    Shoot(vilo.FormLanguage.get(), out, QStringLiteral("chooser.png"));

    Click(vilo.FormLanguage->Image1);
    Settle(vilo.FormEng.get());
    CalculateWithDefaults(vilo.FormEng.get(), true);
    Shoot(vilo.FormEng.get(), out, QStringLiteral("calc-en.png"));

    Click(vilo.FormEng->Button2);
    Shoot(vilo.Form5.get(), out, QStringLiteral("editor.png"));
    Click(vilo.Form5->Button1);

    Click(vilo.FormEng->Button5);
    Settle(vilo.Form7.get());
    QTest::keyClicks(vilo.Form7->findChild<QLineEdit*>(QStringLiteral("Edit1")), QStringLiteral("A. Engineer"));
    QTest::keyClicks(vilo.Form7->findChild<QLineEdit*>(QStringLiteral("Edit2")),
                     QStringLiteral("Terraced houses, block 3"));
    QTest::keyClicks(vilo.Form7->findChild<QPlainTextEdit*>(QStringLiteral("Memo1")),
                     QStringLiteral("Building Physics Ltd"));
    QTest::keyClick(vilo.Form7->findChild<QPlainTextEdit*>(QStringLiteral("Memo1")), Qt::Key_Return);
    QTest::keyClicks(vilo.Form7->findChild<QPlainTextEdit*>(QStringLiteral("Memo1")),
                     QStringLiteral("Main Street 1, 123 45 Lund"));
    ShootReport(vilo.Form7->Button1, out, {{0, QStringLiteral("report.png")}});
    ShootCase(vilo, out);
    DesignShotsEnglish(vilo, out);
    ShootListDialogAndManual(vilo, vilo.FormEng.get(), TLanguage::English, out);
}
}  // namespace

int main(int argc, char* argv[])
{
    const QByteArray language = argc == 3 ? QByteArray(argv[2]) : QByteArray();
    if (language != "english" && language != "swedish") {
        std::fprintf(stderr, "usage: vilo_screenshots OUTPUT_DIR english|swedish\n");
        return 2;
    }
    // The user's own settings and tables are never touched: the program gets a home of its own.
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "vilo_screenshots: no temporary directory\n");
        return 1;
    }
    // The home too, so that the cases' folder reads as ~/Cases in Open Recent.
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());

    QApplication application(argc, argv);
    TViloApplication::Configure();
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "vilo_screenshots: cannot create %s\n", argv[1]);
        return 1;
    }

    // An error box would stop the run; every error is reported instead.
    SetErrorHandler([](const QString& message) { Problem(QStringLiteral("error box: ") + message); });
    TViloApplication vilo;
    try {
        vilo.CreateForms();
    } catch (...) {
        Problem(QStringLiteral("start-up failed: ") + CurrentExceptionMessage());
        return 1;
    }
    if (language == "swedish")
        RunSwedish(vilo, out);
    else
        RunEnglish(vilo, out);
    return gProblems.isEmpty() ? 0 : 1;
}
