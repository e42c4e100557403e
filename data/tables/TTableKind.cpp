/*
 * Maps each table kind to its file name and name column in one of two languages, by indexing
 * parallel arrays with the kind's component number less one.
 */
#include "data/tables/TTableKind.h"

QString TableFileName(TLanguage Language, TTableKind Kind)
{
    static const char* const swedish[] = {"City.db", "Concrete.db", "INSULAT.DB", "SOIL.DB", "Floor.db"};
    static const char* const english[] = {"CityEng.DB", "ConcreteEng.DB", "INSULATEng.DB", "SOILEng.DB", "FloorEng.DB"};
    // City (1) picks element 0, and English Floor (5) gives "FloorEng.DB".
    const int index = TableNumber(Kind) - 1;
    return QString::fromLatin1(Language == TLanguage::Swedish ? swedish[index] : english[index]);
}

QString NameFieldName(TLanguage Language, TTableKind Kind)
{
    static const char* const swedish[] = {"Stad", "Betong", "Isolering", "Mark", "Golv"};
    static const char* const english[] = {"City", "Concrete", "Insulation", "Soil", "Floor construction"};
    const int index = TableNumber(Kind) - 1;
    return QString::fromLatin1(Language == TLanguage::Swedish ? swedish[index] : english[index]);
}
