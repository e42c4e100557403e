#include "chart/module/TChartPane.h"

#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QImage>
#include <QMouseEvent>
#include <QLocale>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "chart/module/TChartBuilder.h"

namespace {

constexpr int PngScale = 2;         // pixels per logical pixel of an exported picture
constexpr double PdfWidthMm = 240;  // an exported PDF page, in the chart's proportions
constexpr double PdfHeightMm = 150;

// A chart of its own in a scene of its own, built once from a copy of the data.
class TStandaloneChart {
public:
    explicit TStandaloneChart(const TChartData& Data) : FChart(new QChart), FBuilder(FChart)
    {
        FScene.addItem(FChart);  // the scene owns the chart
        FChart->resize(TChartBuilder::LogicalWidth, TChartBuilder::LogicalHeight);
        FBuilder.Show(Data);
    }

    // Lays the chart out in Target's proportions at the logical width and paints it there.
    void Paint(QPainter& Painter, const QRectF& Target)
    {
        if (Target.isEmpty())
            return;
        const QSizeF logical(TChartBuilder::LogicalWidth,
                             TChartBuilder::LogicalWidth * Target.height() / Target.width());
        if (FChart->size() != logical)
            FChart->resize(logical);
        // The chart lays itself out on a posted request; painted at once it would show
        // every text elided in a box of no size.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        FScene.setSceneRect(QRectF(QPointF(0, 0), logical));
        Painter.save();
        Painter.setRenderHint(QPainter::Antialiasing);
        FScene.render(&Painter, Target, FScene.sceneRect(), Qt::IgnoreAspectRatio);
        Painter.restore();
    }

private:
    QGraphicsScene FScene;
    QChart* FChart;
    TChartBuilder FBuilder;
};

[[noreturn]] void CannotMake(const char* Format)
{
    throw std::runtime_error(std::string("The chart could not be drawn as ") + Format + '.');
}

}  // namespace

TChartPane::TChartPane(QWidget* parent) : TDesignChart(parent), FChart(new QChart)
{
    FBuilder = std::make_unique<TChartBuilder>(FChart);
    FView = new QChartView(FChart, this);  // the view owns the chart
    FView->setObjectName(QStringLiteral("ChartView"));
    FView->setRenderHint(QPainter::Antialiasing);
    FView->setFocusPolicy(Qt::NoFocus);
    FView->viewport()->setMouseTracking(true);
    FView->viewport()->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FView);
}

TChartPane::~TChartPane() = default;

void TChartPane::SetData(const TChartData& Data)
{
    FData = Data;
    FBuilder->Show(FData);
}

bool TChartPane::eventFilter(QObject* watched, QEvent* event)
{
    // Over the plot area the pointer shows the values of the nearest point.
    if (watched == FView->viewport() && event->type() == QEvent::MouseMove) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QPointF inChart = FChart->mapFromScene(FView->mapToScene(at));
        const QString text = FBuilder->InPlotArea(inChart) ? HoverText(FBuilder->ValueAt(inChart).x()) : QString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(FView->viewport()->mapToGlobal(at), text, FView);
    }
    return TDesignChart::eventFilter(watched, event);
}

const TChartData& TChartPane::Data() const
{
    return FData;
}

TChartPainter TChartPane::Snapshot() const
{
    auto chart = std::make_shared<TStandaloneChart>(FData);
    return [chart](QPainter& Painter, const QRectF& Target) { chart->Paint(Painter, Target); };
}

QByteArray TChartPane::Exported(TChartFormat Format) const
{
    // Drawn whole in memory first: the file is written in one step by the window, so that
    // a full disk never leaves half a picture.
    TStandaloneChart chart(FData);
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    const QRectF logical(0, 0, TChartBuilder::LogicalWidth, TChartBuilder::LogicalHeight);
    switch (Format) {
        case TChartFormat::Png: {
            QImage image(logical.size().toSize() * PngScale, QImage::Format_ARGB32_Premultiplied);
            if (image.isNull())
                CannotMake("PNG");
            image.fill(Qt::white);
            QPainter painter(&image);
            chart.Paint(painter, image.rect());
            painter.end();
            if (!image.save(&file, "PNG"))
                CannotMake("PNG");
            break;
        }
        case TChartFormat::Svg: {
            QSvgGenerator svg;
            svg.setOutputDevice(&file);
            svg.setSize(logical.size().toSize());
            svg.setViewBox(logical);
            svg.setTitle(FData.Title);
            svg.setDescription(QStringLiteral("Vilo"));
            QPainter painter;
            if (!painter.begin(&svg))
                CannotMake("SVG");
            chart.Paint(painter, logical);
            painter.end();
            break;
        }
        case TChartFormat::Pdf: {
            QPdfWriter pdf(&file);
            pdf.setPageSize(QPageSize(QSizeF(PdfWidthMm, PdfHeightMm), QPageSize::Millimeter));
            pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
            pdf.setResolution(600);
            pdf.setTitle(FData.Title);
            pdf.setCreator(QStringLiteral("Vilo"));
            QPainter painter;
            if (!painter.begin(&pdf))
                CannotMake("PDF");
            chart.Paint(painter, QRectF(0, 0, pdf.width(), pdf.height()));
            painter.end();
            break;
        }
    }
    return file.data();
}

QString TChartPane::HoverText(double X) const
{
    // The point nearest to X on any curve decides the place; each curve tells its value there.
    double nearest = std::numeric_limits<double>::quiet_NaN();
    for (const TChartCurve& curve : FData.Curves)
        for (const QList<QPointF>& run : curve.Runs)
            for (const QPointF& p : run)
                if (std::isnan(nearest) || std::fabs(p.x() - X) < std::fabs(nearest - X))
                    nearest = p.x();
    if (std::isnan(nearest))
        return QString();
    const QLocale locale;
    QStringList lines{QStringLiteral("%1: %2").arg(FData.XTitle, locale.toString(nearest, 'f', FData.XDecimals))};
    for (const TChartCurve& curve : FData.Curves) {
        QString value = QStringLiteral("\u2013");
        for (const QList<QPointF>& run : curve.Runs)
            for (const QPointF& p : run)
                if (p.x() == nearest)
                    value = locale.toString(p.y(), 'f', 1) + QStringLiteral("\u00a0%");
        lines << QStringLiteral("%1: %2").arg(curve.Name, value);
    }
    return lines.join(QLatin1Char('\n'));
}

extern "C" Q_DECL_EXPORT TDesignChart* ViloCreateDesignChart(QWidget* parent)
{
    return new TChartPane(parent);
}
