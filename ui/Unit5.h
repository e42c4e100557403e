// The English database editor.
#pragma once

#include "ui/TDatabaseEditor.h"

class TForm5 : public TDatabaseEditor {
    Q_OBJECT
public:
    // The editor of the English tables (CityEng.DB, ConcreteEng.DB, INSULATEng.DB, SOILEng.DB,
    // FloorEng.DB).
    explicit TForm5(TTableSet& Tables, QWidget* parent = nullptr);
    static TDatabaseEditorLayout Layout();
};
