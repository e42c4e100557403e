// Qt's own texts (a file dialog's labels and buttons, a standard button) in the language of
// the window that opens one of the program's own dialogs, for as long as that dialog is open.
// The original windows keep the toolkit's English texts: the catalogue is installed only
// while such a dialog lives, and no other window is told of the change of language.
#pragma once

#include "data/TLanguage.h"

class TToolkitTranslation {
public:
    // Qt's texts in Language until the object is destroyed; make it before the dialog, which
    // then is built in that language. English, or a catalogue that is not installed, leaves
    // the toolkit's English texts. Scopes nest: an inner one's language holds until it ends.
    explicit TToolkitTranslation(TLanguage Language);
    ~TToolkitTranslation();
    TToolkitTranslation(const TToolkitTranslation&) = delete;
    TToolkitTranslation& operator=(const TToolkitTranslation&) = delete;

    // Whether Qt's catalogue of Language can be had (English always can).
    static bool Available(TLanguage Language);

private:
    TLanguage FPrevious;
};
