/*
 * Builds a small fixed-size window with two flag buttons and three lines of text. It turns the
 * buttons' clicks and the window's close into the signals OnEnglish, OnSwedish and OnClose, and
 * each emit runs inside Guarded. Closing never closes the window itself: closeEvent refuses the
 * event and leaves the outcome to whatever is connected to OnClose.
 */
#include "ui/Unit1.h"

#include <QCloseEvent>
#include <QLabel>

#include "data/TErrorGuard.h"
#include "ui/TFlagButton.h"
#include "ui/TFlagPicture.h"

TFormLanguage::TFormLanguage(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FormLanguage"));
    setWindowTitle(QStringLiteral("Vilo"));
    setFixedSize(256, 97);

    // The flags are buttons: a click, or Tab to one and Enter or Space, chooses.
    Image1 = new TFlagButton(FlagPicture(TFlag::UnitedKingdom), TFlagButton::TFit::KeepProportions,
                             QStringLiteral("English"), this);
    Image1->setObjectName(QStringLiteral("Image1"));
    // Pixel positions inside the fixed 256 x 97 client area: the two flags side by side above the
    // text.
    Image1->setGeometry(64, 5, 57, 41);
    Image2 = new TFlagButton(FlagPicture(TFlag::Sweden), TFlagButton::TFit::Stretch, QStringLiteral("Svenska"), this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(135, 5, 57, 41);
    // Tab moves from the English flag to the Swedish one.
    setTabOrder(Image1, Image2);
    connect(Image1, &QAbstractButton::clicked, this, &TFormLanguage::Image1Click);
    connect(Image2, &QAbstractButton::clicked, this, &TFormLanguage::Image2Click);

    // Each line is a centred label 15 pixels high across the full width of the window.
    auto line = [this](const char* name, const QString& text, int y) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QLatin1String(name));
        label->setGeometry(0, y, 256, 15);
        label->setAlignment(Qt::AlignCenter);
        return label;
    };
    Label1 = line("Label1", QString::fromUtf8("Vilo \u00a9 2005, written by the Vilo authors"), 49);
    Label2 = line("Label2", QStringLiteral("After the earlier hand method for slabs on ground"), 64);
    Label3 = line("Label3", QStringLiteral("v. 2009-04-29"), 79);
    // Each label's font is made one step smaller: a font sized in pixels loses one pixel, and one
    // sized in points loses 10 %, so 9 pt becomes 8.1 pt.
    for (QLabel* label : {Label1, Label2, Label3}) {
        QFont small = label->font();
        if (small.pixelSize() > 0)
            small.setPixelSize(small.pixelSize() - 1);
        else
            small.setPointSizeF(small.pointSizeF() * 0.9);
        label->setFont(small);
    }

    setFocusPolicy(Qt::NoFocus);
}

void TFormLanguage::Image1Click()
{
    Guarded([this] { emit OnEnglish(); });
}

void TFormLanguage::Image2Click()
{
    Guarded([this] { emit OnSwedish(); });
}

void TFormLanguage::closeEvent(QCloseEvent* event)
{
    // Refused here, so the window stays open unless a handler of OnClose acts.
    event->ignore();
    Guarded([this] { emit OnClose(); });
}
