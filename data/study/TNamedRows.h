// One language's five tables read once into parsed rows keyed by name, for programs that
// calculate many cases without windows: a pick by name finds the same row as in a lookup
// box, and each cell reads as it would from the current row (the same number, or the same
// error text at the same point of the read order).
#pragma once

#include <QByteArray>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/tables/TAlias.h"
#include "data/TLanguage.h"
#include "data/tables/TTableKind.h"

class TTable;

// One numeric cell as Calculate would read it: a value, or the text of the error it raises.
struct TParsedCell {
    float Value = 0;
    std::string Error;  // empty when the cell reads as a number
};

// One row's cells at positions 1..4 (index 0, the name, unused).
struct TParsedRow {
    std::array<TParsedCell, 5> Cells;
    // A floor row's critical RH when it has one above 0 % and up to 100 % (TFloorCriticalRH).
    std::optional<float> CriticalRH;
};

class TNamedRows {
public:
    // Reads the five tables of Language from the files in NativeDirectory (as the file
    // system names it, bytes), cells read with Separator as the window reads them. Throws
    // TDatabaseError for a file that cannot be opened or a table without its name column.
    static TNamedRows Load(const QByteArray& NativeDirectory, TLanguage Language, char Separator);
    // The same from where Tables points: a folder, or a database on a server. Throws
    // TDatabaseError as Load, or for a table the server cannot give.
    static TNamedRows Load(const TAliasTarget& Tables, TLanguage Language, char Separator);
    // The same from five open tables of Language (in TTableKind order), their current rows
    // left where they are. Throws TDatabaseError for a table without its name column.
    static TNamedRows Read(const std::array<const TTable*, 5>& Tables, TLanguage Language, char Separator);

    // The first row, in table order, whose name is exactly Name; nullptr when none.
    const TParsedRow* Find(TTableKind Kind, std::string_view Name) const;

    // The first row, current before any pick; for an empty table a row whose every cell
    // reads as an empty text.
    const TParsedRow& First(TTableKind Kind) const;

    // The language whose tables these are.
    TLanguage Language() const { return FLanguage; }

private:
    struct THash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    struct TTableRows {
        std::vector<TParsedRow> Rows;
        std::unordered_map<std::string, std::size_t, THash, std::equal_to<>> FirstByName;
        TParsedRow Empty;
    };

    TLanguage FLanguage = TLanguage::English;
    std::array<TTableRows, 5> FTables;
};
