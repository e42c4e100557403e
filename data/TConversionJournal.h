// The journal of a conversion of old-format table files, kept in the table folder while
// the folder is being changed: what is to be moved and installed, and whether the new
// files are all written. With it, a conversion that was cut short at any point is rolled
// back (before the new files were all written) or completed (after) by the next program
// that opens the folder.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

struct TConversionJournal {
    enum class TState { Writing, Moving };

    TState State = TState::Writing;
    QByteArray Staging;                             // the folder the new files are written in
    QByteArray Backup;                              // the folder the originals go to
    QList<QByteArray> Moves;                        // the originals, by name in the table folder
    QList<QPair<QByteArray, QByteArray>> Installs;  // a new file in Staging, and its name in the folder

    // The journal's file name in the table folder.
    static constexpr const char* FileName = ".vilo-conversion";

    // Writes the journal into Folder under FileName whole or not at all (a file beside it,
    // synchronised, renamed over it). Throws TDatabaseError.
    void Write(const QByteArray& Folder) const;
    // The journal in Folder, if there is one. Throws TDatabaseError when it cannot be read.
    static bool Read(const QByteArray& Folder, TConversionJournal& Journal);
    // Removes the journal from Folder. Throws TDatabaseError.
    static void Remove(const QByteArray& Folder);
};
