// The English report page.
#pragma once

#include "report/TReportForm.h"

class TForm6 : public TReportForm {
    Q_OBJECT
public:
    // The English page, filled from the English windows and tables.
    explicit TForm6(TNumberStyle Style, QWidget* parent = nullptr);

    // The English page's texts, column names and grid.
    static const TReportTexts& Texts();

    // AfterPreview of QuickRep1: the English calculation window is to be shown again.
    void QuickRep1AfterPreview();

signals:
    // Show the English calculation window and bring it to the front (the application
    // owns that window).
    void ShowCalculationWindow();
};
