// The question asked before a row is deleted, from a navigator or from a grid.
#pragma once

class QWidget;
class TTable;

// Asks "Delete record?" with OK and Cancel over Parent; true on OK. Table's rows are not
// read anew while the question is open: the row confirmed is the row deleted.
bool ConfirmDeleteRecord(QWidget* Parent, TTable* Table);
