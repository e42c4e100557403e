/*
 * Shows one prepared report in a top-level window built around a QPrintPreviewWidget, which paints
 * pages through a TReportRenderer onto a single high-resolution A4 QPrinter. Toolbar actions, the
 * page spin box and key shortcuts all move through GoToPage, which clamps the page and then
 * refreshes the spin box and status label. Printing to a device goes through the view, with
 * FPrinting set so the paint handler honours the printer's page range. When the printer is set to
 * PDF output, Print and Save PDF both write through TReportPdf::Save instead. Each constructed
 * preview registers in a static list that OpenPreview reads, and an accepted close emits Closed.
 */
#include "report/TPrintPreview.h"

#include "data/TErrorGuard.h"
#include "data/TToolkitTranslation.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "report/TReportPdf.h"
#include "report/TReportRenderer.h"

namespace {

// A function-local static, so the list exists on first use; constructors append and destructors
// remove, which keeps the order oldest to newest among live previews.
std::vector<TPrintPreview*>& OpenPreviews()
{
    static std::vector<TPrintPreview*> previews;
    return previews;
}

// Returns the first chosen file, or an empty string when the dialog is cancelled or returns no
// file; callers treat empty as cancel.
QString PdfFileDialog(QWidget* parent, const QString& ProposedPath)
{
    QFileDialog dialog(parent, QStringLiteral("Save as PDF"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("PDF files (*.pdf)"));
    // A name typed without the suffix gets it before the dialog asks about replacing.
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    // Opens in the folder of the proposed path and preselects that path, so accepting at once
    // gives exactly the proposed file.
    dialog.setDirectory(QFileInfo(ProposedPath).absolutePath());
    dialog.selectFile(ProposedPath);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

}  // namespace

TPrintPreview::TPrintPreview(const TReportPage& prepared, TLanguage Language, QWidget* parent)
    : QWidget(parent, Qt::Window),
      ChoosePdfFileName([Language](QWidget* p, const QString& proposed) {
          // The translation object lives only for this call, so the header's promise of Qt dialog
          // texts in the report's language covers just the dialog run below.
          const TToolkitTranslation toolkit(Language);
          return PdfFileDialog(p, proposed);
      }),
      FRenderer(std::make_unique<TReportRenderer>(prepared)),
      FPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("PrintPreview"));
    setWindowTitle(QStringLiteral("Print Preview"));
    setAttribute(Qt::WA_DeleteOnClose, false);  // the report owns it for one preview
    FPrinter->setPageSize(QPageSize(QPageSize::A4));
    FPrinter->setPageOrientation(QPageLayout::Portrait);
    // Printed to a file, the page is the one Save PDF writes.
    FPrinter->setDocName(TReportPdf::Title());
    FPrinter->setCreator(TReportPdf::Title());
    // PDF/A-1b output, matching the PDF/A files that Save PDF is documented to write.
    FPrinter->setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);

    FView = new QPrintPreviewWidget(FPrinter.get(), this);
    FView->setObjectName(QStringLiteral("PreviewView"));
    // The same signal serves the on-screen preview and real printing; only while FPrinting is set
    // is the printer's range used. A range of 2 to 3 renders pages 2 and 3, while the preview
    // always renders every page, so its page count covers the whole report.
    connect(FView, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* printer) {
        Guarded([&] {
            if (FPrinting && printer->printRange() == QPrinter::PageRange)
                FRenderer->Render(*printer, printer->fromPage(), printer->toPage());
            else
                FRenderer->Render(*printer);
        });
    });
    // Fires after each updatePreview, keeping the spin box range and the status text in step with
    // the pages actually laid out.
    connect(FView, &QPrintPreviewWidget::previewChanged, this, &TPrintPreview::UpdateStatus);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The slot parameter is deduced per call, so each action can be given its own lambda type.
    const auto addAction = [&](const char* objectName, const QString& text, const QString& tip, auto slot) {
        QAction* action = bar->addAction(text);
        action->setObjectName(QString::fromLatin1(objectName));
        action->setToolTip(tip);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    addAction("FitPageAction", QStringLiteral("Fit Page"), QStringLiteral("Zoom to fit the page"),
              [this] { FView->fitInView(); });
    addAction("ActualSizeAction", QStringLiteral("100 %"), QStringLiteral("Zoom to the page's real size"), [this] {
        FView->setZoomMode(QPrintPreviewWidget::CustomZoom);
        FView->setZoomFactor(1.0);
    });
    addAction("PageWidthAction", QStringLiteral("Page Width"), QStringLiteral("Zoom to the page width"),
              [this] { FView->fitToWidth(); });
    bar->addSeparator();
    // Page moves show as arrows; their tips name them and their keys.
    const auto iconOnly = [&](QAction* action, QStyle::StandardPixmap icon) {
        action->setIcon(style()->standardIcon(icon));
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action)))
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    };
    iconOnly(addAction("FirstPageAction", QStringLiteral("First Page"), QStringLiteral("First page (Home)"),
                       [this] { GoToPage(1); }),
             QStyle::SP_MediaSkipBackward);
    iconOnly(addAction("PreviousPageAction", QStringLiteral("Previous Page"), QStringLiteral("Previous page (Page Up)"),
                       [this] { GoToPage(CurrentPage() - 1); }),
             QStyle::SP_MediaSeekBackward);
    FPageBox = new QSpinBox(bar);
    FPageBox->setObjectName(QStringLiteral("PageBox"));
    FPageBox->setToolTip(QStringLiteral("Go to page"));
    FPageBox->setAccessibleName(FPageBox->toolTip());
    // With tracking off, typing 12 does not first jump to page 1; the value is committed on Enter,
    // focus loss or an arrow step.
    FPageBox->setKeyboardTracking(false);
    bar->addWidget(FPageBox);
    connect(FPageBox, &QSpinBox::valueChanged, this, [this](int page) {
        // Skips a move when the spin box already shows the displayed page; UpdateStatus blocks
        // this signal while it writes the box.
        if (page != CurrentPage())
            GoToPage(page);
    });
    iconOnly(addAction("NextPageAction", QStringLiteral("Next Page"), QStringLiteral("Next page (Page Down)"),
                       [this] { GoToPage(CurrentPage() + 1); }),
             QStyle::SP_MediaSeekForward);
    iconOnly(addAction("LastPageAction", QStringLiteral("Last Page"), QStringLiteral("Last page (End)"),
                       [this] { GoToPage(PageCount()); }),
             QStyle::SP_MediaSkipForward);
    bar->addSeparator();
    addAction("PrinterSetupAction", QStringLiteral("Printer Setup"),
              QStringLiteral("Printer, copies, page range and orientation"), [this] { PrinterSetup(); });
    addAction("PrintAction", QStringLiteral("Print"), QStringLiteral("Print the report"), [this] { Print(); });
    addAction("SavePdfAction", QStringLiteral("Save PDF"), QStringLiteral("Save the report as a PDF file"),
              [this] { SaveAsPdfAsked(); });
    // The button that holds the tools a narrow window cannot show has no text of its own.
    if (auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(QStringLiteral("More tools"));
    FView->setAccessibleName(QStringLiteral("Report page"));
    auto* closeButton = new QPushButton(QStringLiteral("&Close"), this);
    closeButton->setObjectName(QStringLiteral("CloseButton"));
    closeButton->setAutoDefault(false);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

    // Each shortcut belongs to this window, so the keys act wherever focus lies in the preview.
    const auto addShortcut = [this](QKeySequence key, auto slot) {
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, slot);
    };
    addShortcut(QKeySequence(Qt::Key_Escape), [this] { close(); });
    // On page 1 this asks for page 0 and on the last page for one past the end; GoToPage clamps
    // both.
    addShortcut(QKeySequence(Qt::Key_PageUp), [this] { GoToPage(CurrentPage() - 1); });
    addShortcut(QKeySequence(Qt::Key_PageDown), [this] { GoToPage(CurrentPage() + 1); });
    addShortcut(QKeySequence(Qt::Key_Home), [this] { GoToPage(1); });
    addShortcut(QKeySequence(Qt::Key_End), [this] { GoToPage(PageCount()); });

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar"));
    status->setSizeGripEnabled(false);
    FStatus = new QLabel(status);
    FStatus->setObjectName(QStringLiteral("PageStatus"));
    status->addWidget(FStatus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 6, 0);
    top->addWidget(bar, 1);
    top->addWidget(closeButton);
    layout->addLayout(top);
    layout->addWidget(FView, 1);
    layout->addWidget(status);

    // The preview is laid out before UpdateStatus so the page count it reads is already known.
    FView->updatePreview();
    UpdateStatus();
    // Registered only at the end, so a constructor that throws earlier leaves no dangling pointer
    // in the list.
    OpenPreviews().push_back(this);
}

TPrintPreview::~TPrintPreview()
{
    // Removes this pointer wherever it sits, so closing an older preview leaves the newest one as
    // OpenPreview's answer.
    std::erase(OpenPreviews(), this);
}

TPrintPreview* TPrintPreview::OpenPreview()
{
    return OpenPreviews().empty() ? nullptr : OpenPreviews().back();
}

void TPrintPreview::Open()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, the window is sized against a 1024 by 768 area at the origin.
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // At most 900 by 1000 and at most nine tenths of the screen: for 1920 by 1080 that gives
    // min(900, 1728) = 900 by min(1000, 972) = 972.
    resize(std::min(900, available.width() * 9 / 10), std::min(1000, available.height() * 9 / 10));
    // Centred after the resize, because rect() must already hold the new size.
    move(available.center() - rect().center());
    setWindowState(Qt::WindowNoState);
    show();
    // Fitted after show and resize, so the fit uses the window's final size.
    FView->fitInView();
    raise();
    activateWindow();
}

int TPrintPreview::PageCount() const
{
    return FView->pageCount();
}

int TPrintPreview::CurrentPage() const
{
    return FView->currentPage();
}

void TPrintPreview::GoToPage(int page)
{
    // The upper bound is never below 1, so a report with no pages still gives a valid clamp range.
    // With 5 pages, page 0 becomes 1 and page 7 becomes 5.
    FView->setCurrentPage(std::clamp(page, 1, std::max(1, PageCount())));
    UpdateStatus();
}

void TPrintPreview::SaveAsPdf(const QString& FileName) const
{
    TReportPdf::Save(*FRenderer, FileName);
}

void TPrintPreview::closeEvent(QCloseEvent* event)
{
    // The base handler decides acceptance; Closed is emitted only for an accepted close, which is
    // what ends ShowPreview's event loop in TReportForm.
    QWidget::closeEvent(event);
    if (event->isAccepted())
        emit Closed();
}

void TPrintPreview::PrinterSetup()
{
    // The dialog edits FPrinter itself, so the printer, range, orientation and output file chosen
    // here stay in effect for later Print calls.
    QPrintDialog dialog(FPrinter.get(), this);
    dialog.setWindowTitle(QStringLiteral("Printer Setup"));
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintToFile |
                      QAbstractPrintDialog::PrintShowPageSize);
    dialog.setMinMax(1, PageCount());
    // The preview is redrawn only on accept, so page size and orientation changes show at once.
    if (dialog.exec() == QDialog::Accepted)
        FView->updatePreview();
}

void TPrintPreview::Print()
{
    Guarded([this] {
        // Device printing: FPrinting is raised only around FView->print, so the paint handler uses
        // the range for the printer and not for later preview repaints.
        if (FPrinter->outputFormat() != QPrinter::PdfFormat) {
            FPrinting = true;
            FView->print();
            FPrinting = false;
            return;
        }
        // Printed to a file (as without a printer), the report is the document Save PDF
        // writes, through the same writer: the print engine would truncate the named file
        // first and lose its write errors.
        QString named = FPrinter->outputFileName();
        // Only a name asked for here is stored back on the printer and has its folder remembered;
        // a name set in Printer Setup is used as it is.
        const bool asked = named.isEmpty();
        if (asked) {
            named = AskPdfFileName();
            if (named.isEmpty())
                return;
        }
        // Honours a page range from Printer Setup in the PDF as well, passing the from and to
        // pages on to the writer.
        if (FPrinter->printRange() == QPrinter::PageRange)
            TReportPdf::Save(*FRenderer, named, FPrinter->fromPage(), FPrinter->toPage());
        else
            TReportPdf::Save(*FRenderer, named);
        // If Save throws, these lines are skipped, so neither the output name nor the folder is
        // remembered after a failed write.
        if (!asked)
            return;
        FPrinter->setOutputFileName(named);  // the next Print writes there again
        TReportPdf::RememberFolderOf(named);
    });
}

void TPrintPreview::SaveAsPdfAsked()
{
    Guarded([this] {
        // Cancelling the dialog writes nothing. The folder is remembered only after SaveAsPdf
        // returns, so a throwing write leaves it unchanged.
        const QString name = AskPdfFileName();
        if (name.isEmpty())
            return;
        SaveAsPdf(name);
        TReportPdf::RememberFolderOf(name);
    });
}

QString TPrintPreview::AskPdfFileName()
{
    // Goes through the replaceable ChoosePdfFileName, so tests can supply a name without a dialog;
    // the proposed path is built from the prepared page's Subject.
    return ChoosePdfFileName(this, TReportPdf::ProposedPath(FRenderer->Page().Subject));
}

void TPrintPreview::UpdateStatus()
{
    const int count = PageCount();
    const int page = CurrentPage();
    // Signals are blocked so setRange and setValue do not re-enter GoToPage through valueChanged.
    // The range floor of 1 matches GoToPage, and with 0 pages the label reads Page n of 0.
    FPageBox->blockSignals(true);
    FPageBox->setRange(1, std::max(1, count));
    FPageBox->setValue(page);
    FPageBox->blockSignals(false);
    FStatus->setText(QStringLiteral("Page %1 of %2").arg(page).arg(count));
}
