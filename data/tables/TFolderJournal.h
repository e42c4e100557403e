// The journal of a change of several files in a table folder (old-format tables converted,
// or tables replaced by a copy), kept in the folder while it is being changed: what is to
// be moved aside and installed, and how far the change got. With it, a change that was cut
// short at any point is rolled back (before the new files were all written, or while it
// was being undone) or completed (after) by the next program that opens the folder.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

struct TFolderJournal {
    enum class TKind {
        Conversion,   // old-format files converted; the originals are kept in the backup folder
        Replacement,  // tables replaced; the backup folder goes once the new ones are in place
    };
    enum class TState {
        Writing,  // the new files are being written: rolled back
        Moving,   // they are all written: completed
        Undoing,  // a move failed: the files moved so far go back, then rolled back
    };

    TKind Kind = TKind::Conversion;
    TState State = TState::Writing;
    QByteArray Staging;                             // the folder the new files are written in
    QByteArray Backup;                              // the folder the files they replace go to
    QList<QByteArray> Moves;                        // the files replaced, by name in the table folder
    QList<QPair<QByteArray, QByteArray>> Installs;  // a new file in Staging, and its name in the folder

    // The journal's file name in the table folder (one for every kind, so that every
    // program that knows any journal stops at one it cannot follow).
    static constexpr const char* FileName = ".vilo-conversion";

    // How the names of a change's own folders start; no other folder is ever emptied.
    static QByteArray StagingPrefix(TKind Kind);
    static QByteArray BackupPrefix(TKind Kind);

    // Writes the journal into Folder under FileName whole or not at all (through the file
    // writer), never over anything but a regular file. Throws TDatabaseError saying why, as
    // the middle of a sentence ("the journal '.vilo-conversion' cannot be written (...)").
    void Write(const QByteArray& Folder) const;
    // The journal in Folder, if there is one. Throws TDatabaseError when it cannot be read
    // or understood.
    static bool Read(const QByteArray& Folder, TFolderJournal& Journal);
    // Removes the journal from Folder. Throws TDatabaseError as Write.
    static void Remove(const QByteArray& Folder);
};
