// A flag of the language chooser as a button: chosen with a click, or with Enter or
// Space once it has the focus, which Tab gives it and a frame shows; assistive
// technology sees a button named after its language, with a press action.
#pragma once

#include <QAbstractButton>
#include <QPixmap>

class TFlagButton : public QAbstractButton {
    Q_OBJECT
public:
    // How the picture fills the button's area.
    enum class TFit { KeepProportions, Stretch };

    // A button showing Picture, named Name for screen readers.
    TFlagButton(const QPixmap& Picture, TFit Fit, const QString& Name, QWidget* parent = nullptr);

    // The picture as given.
    QPixmap Picture() const;
    // The size of the picture.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPixmap FPicture;
    TFit FFit;
};
