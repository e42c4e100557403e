// An editor window over a table set of its own, opened under the alias, as the
// application gives one to each editor: for tests that need an editor without the program.
#pragma once

#include <QWidget>

#include "data/tables/TTableSet.h"
#include "support/UserNumberStyle.h"
#include "ui/Unit4.h"
#include "ui/Unit5.h"

namespace ViloTest {

// The opened set; a base of the editors below, so that it is made before them and goes after.
struct TOpenedTables {
    explicit TOpenedTables(TLanguage Language) : OwnTables(Language, UserNumberStyle()) { OwnTables.Open(); }
    TTableSet OwnTables;
};

class TSwedishEditor : private TOpenedTables, public TForm4 {
public:
    explicit TSwedishEditor(QWidget* parent = nullptr) : TOpenedTables(TLanguage::Swedish), TForm4(OwnTables, parent) {}
};

class TEnglishEditor : private TOpenedTables, public TForm5 {
public:
    explicit TEnglishEditor(QWidget* parent = nullptr) : TOpenedTables(TLanguage::English), TForm5(OwnTables, parent) {}
};

}  // namespace ViloTest
