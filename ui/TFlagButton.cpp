/*
 * Draws its picture either stretched or fitted and centred, with a frame in the highlight colour
 * while it has focus. Enter, with no modifier other than the keypad flag, clicks it like Space
 * does.
 */
#include "ui/TFlagButton.h"

#include <QKeyEvent>
#include <QPainter>

TFlagButton::TFlagButton(const QPixmap& Picture, TFit Fit, const QString& Name, QWidget* parent)
    : QAbstractButton(parent), FPicture(Picture), FFit(Fit)
{
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(Name);
    setCursor(Qt::PointingHandCursor);
}

QPixmap TFlagButton::Picture() const
{
    return FPicture;
}

QSize TFlagButton::sizeHint() const
{
    return FPicture.size();
}

void TFlagButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QRect target = rect();
    if (FFit == TFit::KeepProportions) {
        // Scales the picture to fit inside the button while keeping its proportions: a 60×40
        // picture in a 90×90 button becomes 90×60, centred with 15 px above and below.
        const QSize fitted = FPicture.size().scaled(size(), Qt::KeepAspectRatio);
        target = QRect(QPoint(0, 0), fitted);
        target.moveCenter(rect().center());
    }
    painter.drawPixmap(target, FPicture);
    if (hasFocus()) {
        // A frame in the selection colour: a dotted focus rectangle is lost on a picture.
        QPen pen(palette().color(QPalette::Highlight), 2);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The rectangle is inset by 1 px so that the 2 px pen stays inside the widget.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void TFlagButton::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Masking out KeypadModifier lets the keypad Enter click too; Enter with Shift or Ctrl, and
    // all other keys, go to the base class.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
