// The language chooser: the program's main window.
#pragma once

#include <QWidget>

class QLabel;
class TFlagButton;

class TFormLanguage : public QWidget {
    Q_OBJECT
public:
    explicit TFormLanguage(QWidget* parent = nullptr);

    // Handlers named after control and event: they emit the choices below.
    void Image1Click();
    void Image2Click();

    TFlagButton *Image1, *Image2;
    QLabel *Label1, *Label2, *Label3;

signals:
    // Wired by the application.
    void OnEnglish();  // Image1
    void OnSwedish();  // Image2
    void OnClose();    // the close button: the program ends

protected:
    void closeEvent(QCloseEvent* event) override;
};
