// The chart module's TDesignChart: a chart view over a live chart that keeps its series
// from one update to the next, and stand-alone copies for snapshots and exports.
#pragma once

#include <memory>

#include "chart/TDesignChart.h"

class QChart;
class QChartView;
class TChartBuilder;

class TChartPane : public TDesignChart {
public:
    explicit TChartPane(QWidget* parent = nullptr);
    ~TChartPane() override;

    void SetData(const TChartData& Data) override;
    const TChartData& Data() const override;
    TChartPainter Snapshot() const override;
    QByteArray Exported(TChartFormat Format) const override;
    QString HoverText(double X) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QChart* FChart;
    QChartView* FView;
    std::unique_ptr<TChartBuilder> FBuilder;
    TChartData FData;
};
