// About Vilo: the program's version, its licence and the version of Qt it runs on.
#pragma once

#include <QString>

#include "data/TLanguage.h"

class QWidget;

// The box's caption and text in Language.
QString AboutTitle(TLanguage Language);
QString AboutText(TLanguage Language);

// Shows the box, modal, over Parent.
void ShowAboutBox(TLanguage Language, QWidget* Parent);
