// The Swedish database editor.
#pragma once

#include "ui/TDatabaseEditor.h"

class TForm4 : public TDatabaseEditor {
    Q_OBJECT
public:
    // The editor of the Swedish tables (City.db, Concrete.db, INSULAT.DB, SOIL.DB, Floor.db).
    explicit TForm4(TTableSet& Tables, QWidget* parent = nullptr);
    static TDatabaseEditorLayout Layout();
};
