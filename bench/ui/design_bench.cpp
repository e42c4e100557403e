// The design window's update beside painting its chart alone, in the same run: one full
// update after Calculate with a changed input (the case read, the sweep of 401 points, the
// least insulation thickness, the curves replaced and the window painted, offscreen) against
// painting the same chart with its points already computed. A parquet on a foam underlay
// over 5 cm of insulation: the least thickness search walks down from 0.4 m to 0.079 m.
#include <QApplication>
#include <QCheckBox>
#include <QGraphicsView>
#include <QLineEdit>
#include <QLocale>

#include <benchmark/benchmark.h>

#include <memory>

#include "data/tables/TTable.h"
#include "support/CalcWindows.h"
#include "ui/TDesignWindow.h"

namespace {

// Counts the paints of the chart's view.
class TPaintCounter : public QObject {
public:
    int Paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        Paints += event->type() == QEvent::Paint;
        return false;
    }
};

struct TBenchCase {
    ViloTest::TWindows Windows;
    std::unique_ptr<TDesignWindow> Design;
    TPaintCounter Counter;
    QGraphicsView* View = nullptr;  // the chart's
    TBenchCase()
    {
        TCalcWindow* english = Windows.Window(false);
        english->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(true);
        english->Tables()->Table(5)->MoveTo(5);
        english->findChild<QLineEdit*>(QStringLiteral("Edit4"))->setText(QStringLiteral(",05"));
        Design = std::make_unique<TDesignWindow>(EnglishDesignTexts(), english);
        Design->show();
        View = Design->Chart->findChild<QGraphicsView*>();
        View->viewport()->installEventFilter(&Counter);
        QCoreApplication::processEvents();
    }
    // What the event loop does next: the chart laid out, the window painted (offscreen).
    void Settle() { QCoreApplication::sendPostedEvents(); }
};

std::unique_ptr<TBenchCase> gCase;

// A Calculate with the moisture supplement changed: the window reads the case and updates.
void BM_DesignUpdate(benchmark::State& state)
{
    QLineEdit* supplement = gCase->Windows.Window(false)->findChild<QLineEdit*>(QStringLiteral("Edit16"));
    const int before = gCase->Counter.Paints;
    int i = 0;
    for (auto _ : state) {
        supplement->setText(++i % 2 ? QStringLiteral("4,1") : QStringLiteral("4"));
        gCase->Design->ReadCase();
        // The whole chart painted, as in the baseline, not only what the update changed.
        gCase->View->viewport()->update();
        gCase->Settle();
    }
    state.counters["paints"] = double(gCase->Counter.Paints - before) / double(state.iterations());
}
BENCHMARK(BM_DesignUpdate)->Unit(benchmark::kMillisecond);

void BM_DesignChartPaint(benchmark::State& state)
{
    const int before = gCase->Counter.Paints;
    for (auto _ : state) {
        gCase->View->viewport()->update();
        gCase->Settle();
    }
    state.counters["paints"] = double(gCase->Counter.Paints - before) / double(state.iterations());
}
BENCHMARK(BM_DesignChartPaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ViloTest::UseProgramFont();
    QLocale::setDefault(ViloTest::CommaLocale);
    gCase = std::make_unique<TBenchCase>();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gCase.reset();
    return 0;
}
