// The manual inside the program: the Markdown of one language, compiled into the program,
// shown in a window of its own with room around and between its blocks, each heading named
// as an anchor for the contents' links.
#pragma once

#include <QString>
#include <QWidget>

#include "data/TLanguage.h"

class QTextBrowser;

// The manual's Markdown in Language, as the program's resources hold it.
QString ManualMarkdown(TLanguage Language);

class TManualWindow : public QWidget {
    Q_OBJECT
public:
    // A hidden, resizable window showing the manual of Language.
    explicit TManualWindow(TLanguage Language, QWidget* parent = nullptr);

    QTextBrowser* Browser;  // the manual, read-only; links to the web open outside
};
