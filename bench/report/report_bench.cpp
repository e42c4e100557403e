// What a user waits for in the report, each beside a baseline of the same run: OK in the
// details dialog until the preview's first page has been painted on screen, beside a
// minimal window that shows the same page's picture (the same X server costs: a new
// window of the preview's size mapped and painted); and Save PDF (PDF/A-1b with its fonts
// embedded, through the file writer, the folder remembered), beside the same page drawn
// through bare QPdfWriter. All in wall time.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGraphicsView>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QPicture>
#include <QScreen>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include "app/TViloApplication.h"
#include "report/TPrintPreview.h"
#include "report/TReportRenderer.h"
#include "report/Unit6.h"
#include "support/ViloTestSupport.h"
#include "ui/Unit2.h"
#include "ui/Unit7.h"

namespace {

using Clock = std::chrono::steady_clock;

QTemporaryDir* Output = nullptr;  // where the PDF files go

// The program's windows over a private home, the English window calculated and the
// details dialog filled in, as a user has them before pressing OK.
struct TProgram {
    ViloTest::TTestHome Home;
    std::unique_ptr<TViloApplication> Vilo = std::make_unique<TViloApplication>();
    TProgram()
    {
        Vilo->CreateForms();
        Vilo->FormEng->findChild<QLineEdit*>(QStringLiteral("Edit4"))->setText(QStringLiteral("0.1"));
        Vilo->FormEng->findChild<QLineEdit*>(QStringLiteral("Edit5"))->setText(QStringLiteral("0.1"));
        Vilo->FormEng->Button1->click();
        Vilo->Form7->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("Anna Lindqvist"));
        Vilo->Form7->findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(QStringLiteral("Slab on ground, house 4"));
        Vilo->Form7->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))
            ->setPlainText(QStringLiteral("Byggfysik AB\nStorgatan 1, Lund"));
    }
};

// The English report page as OK prepares it.
TReportPage PreparedPage(TProgram& program)
{
    program.Vilo->Form6->Fill();
    return program.Vilo->Form6->Prepared();
}

// The page with nothing but QPainter calls on Device, Dpm dots to the millimetre: no
// layout, no fitting of texts; a font made once per size.
void DrawBarePage(const TReportPage& page, QPaintDevice& device, double dpm)
{
    QPainter painter(&device);
    QFont normal(QStringLiteral("Arial"));
    normal.setPointSizeF(TReportPage::DefaultFontPt);
    QFont large = normal;
    large.setPointSizeF(16);
    const double normalAscent = QFontMetricsF(normal, &device).ascent();
    const double largeAscent = QFontMetricsF(large, &device).ascent();
    double bandTopMm = 0;
    for (const TReportBand& band : page.Bands) {
        for (const TReportElement& e : band.Elements) {
            if (!e.Enabled)
                continue;
            const QPointF at(e.LeftMm * dpm, (bandTopMm + e.TopMm) * dpm);
            const QSizeF size(e.WidthMm * dpm, e.HeightMm * dpm);
            if (e.Kind == TElementKind::Frame) {
                painter.setPen(QPen(Qt::black, 0.3 * dpm));
                painter.setBrush(Qt::white);
                painter.drawRect(QRectF(at, size));
            } else if (e.Kind == TElementKind::Picture) {
                painter.drawImage(QRectF(at, size), e.Image);
            } else {
                const bool isLarge = e.FontPt > TReportPage::DefaultFontPt;
                painter.setFont(isLarge ? large : normal);
                const double ascent = isLarge ? largeAscent : normalAscent;
                const QStringList lines = e.Kind == TElementKind::Memo ? e.Lines : QStringList{e.Text};
                for (int i = 0; i < lines.size(); ++i)
                    painter.drawText(at + QPointF(0, ascent + i * 4.5 * dpm), lines[i]);
            }
        }
        bandTopMm += band.HeightMm;
    }
}

// The same page on a QPdfWriter writing the file: no PDF/A, no safe replacement.
void BarePage(const TReportPage& page, const QString& FileName)
{
    QPdfWriter writer(FileName);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    DrawBarePage(page, writer, writer.resolution() / 25.4);
}

void BM_BarePdfWriterPage(benchmark::State& state)
{
    TProgram program;
    const TReportPage page = PreparedPage(program);
    const QString file = Output->filePath(QStringLiteral("bare.pdf"));
    for (auto _ : state)
        BarePage(page, file);
}
BENCHMARK(BM_BarePdfWriterPage)->UseRealTime()->Unit(benchmark::kMillisecond);

// The preview's Save PDF action, its file dialog answered at once.
void BM_ReportSavePdf(benchmark::State& state)
{
    TProgram program;
    TPrintPreview preview(PreparedPage(program));
    const QString file = Output->filePath(QStringLiteral("saved.pdf"));
    preview.ChoosePdfFileName = [&](QWidget*, const QString&) { return file; };
    QAction* save = preview.findChild<QAction*>(QStringLiteral("SavePdfAction"));
    for (auto _ : state)
        save->trigger();
    if (QFileInfo(file).size() == 0)
        state.SkipWithError("Save PDF wrote nothing");
}
BENCHMARK(BM_ReportSavePdf)->UseRealTime()->Unit(benchmark::kMillisecond);

// Calls Painted once Watched has had its first paint event.
class TPaintWatch : public QObject {
public:
    TPaintWatch(QWidget* Watched, std::function<void()> Painted) : FWatched(Watched), FPainted(std::move(Painted))
    {
        Watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == FWatched && event->type() == QEvent::Paint && FPainted)
            std::exchange(FPainted, nullptr)();
        return false;
    }

private:
    QWidget* FWatched;
    std::function<void()> FPainted;
};

// Ends the timing once the preview's page view has painted, then closes the preview.
class TFirstPageWatch : public QObject {
public:
    Clock::time_point Shown;
    bool Seen = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        TPrintPreview* preview = TPrintPreview::OpenPreview();
        if (Seen || event->type() != QEvent::Paint || !preview || !widget || widget->window() != preview ||
            !qobject_cast<QGraphicsView*>(widget->parentWidget()))
            return false;
        Seen = true;
        // Stamped once this paint has been done, before anything else is handled.
        QTimer::singleShot(0, preview, [this, preview] {
            Shown = Clock::now();
            preview->close();
        });
        return false;
    }
};

void BM_ReportOkToFirstPage(benchmark::State& state)
{
    TProgram program;
    for (auto _ : state) {
        program.Vilo->Form7->show();
        QCoreApplication::processEvents();
        TFirstPageWatch watch;
        qApp->installEventFilter(&watch);
        const auto start = Clock::now();
        program.Vilo->Form7->Button1->click();  // returns once the preview has closed
        qApp->removeEventFilter(&watch);
        if (!watch.Seen) {
            state.SkipWithError("the preview never showed its page");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(watch.Shown - start).count());
    }
}
BENCHMARK(BM_ReportOkToFirstPage)->UseManualTime()->Unit(benchmark::kMillisecond);

// A plain top-level window that paints a recorded picture of the page, fitted to it, on a
// white sheet: what showing the page costs at the least.
class TPageWindow : public QWidget {
public:
    // Page drawn at Dpm dots to the millimetre.
    TPageWindow(const QPicture& page, double dpm) : FPage(page), FDpm(dpm) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::gray);
        const QRectF sheet(0, 0, 210, 297);
        const double scale = std::min(width() / sheet.width(), height() / sheet.height());
        painter.translate((width() - sheet.width() * scale) / 2, 0);
        painter.scale(scale, scale);
        painter.fillRect(sheet, Qt::white);
        painter.scale(1 / FDpm, 1 / FDpm);
        painter.drawPicture(0, 0, FPage);
    }

private:
    const QPicture& FPage;
    double FDpm;
};

// The same road for the minimal window: from its creation until its first paint is done.
void BM_MinimalWindowShowingThePage(benchmark::State& state)
{
    TProgram program;
    QPicture picture;
    const double dpm = picture.logicalDpiX() / 25.4;
    DrawBarePage(PreparedPage(program), picture, dpm);
    // The preview's size, as TPrintPreview::Open sets it.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size(std::min(900, available.width() * 9 / 10), std::min(1000, available.height() * 9 / 10));
    for (auto _ : state) {
        const auto start = Clock::now();
        auto window = std::make_unique<TPageWindow>(picture, dpm);
        window->resize(size);
        Clock::time_point shown;
        bool seen = false;
        QEventLoop loop;
        TPaintWatch watch(window.get(), [&] {
            seen = true;
            QTimer::singleShot(0, &loop, [&] {
                shown = Clock::now();
                loop.quit();
            });
        });
        window->show();
        loop.exec();
        window.reset();
        QCoreApplication::processEvents();
        if (!seen) {
            state.SkipWithError("the window never painted");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
    }
}
BENCHMARK(BM_MinimalWindowShowingThePage)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    QApplication application(argc, argv);
    TViloApplication::Configure();
    QLocale::setDefault(QLocale::c());
    QTemporaryDir output;
    Output = &output;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
