// The one way the programs write a file a user or the program names, so that a file is
// always either its old self or its new self: a regular file (or a name not yet taken) is
// written under a temporary name beside it and renamed over it only once every byte is
// written, flushed and synchronised; a device or a FIFO is written directly, since
// renaming over one would replace the node itself. Every system call's result is checked.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <stdexcept>

// A write that failed; what() is the reason alone in English ("No space left on device"),
// for the caller to put after the name of what it was writing.
class TWriteError : public std::runtime_error {
public:
    explicit TWriteError(const QString& Reason);
    // The reason as Qt text.
    QString Reason() const;
};

class TFileWriter {
public:
    // What to do with a FIFO that no program reads yet.
    enum class TFifo {
        Wait,    // wait for a reader, as a shell's redirection does (command-line programs)
        Refuse,  // fail at once ("No program is reading from it"), so a window never hangs
    };

    // Opens Path (as the file system names it) for writing. A symbolic link is followed to
    // the file it names. Throws TWriteError when the target is a directory, a socket or a
    // file the caller may not write, or when the temporary file or the device cannot be
    // opened.
    explicit TFileWriter(const QByteArray& Path, TFifo Fifo = TFifo::Refuse);
    explicit TFileWriter(const QString& Path, TFifo Fifo = TFifo::Refuse);
    // Without Commit, the temporary file is removed and the target stays as it was.
    ~TFileWriter();
    TFileWriter(const TFileWriter&) = delete;
    TFileWriter& operator=(const TFileWriter&) = delete;

    // Writes Data whole. Throws TWriteError; after a failure only Abandon is useful.
    void Write(QByteArrayView Data);
    // Synchronises and closes the file; a temporary file is then renamed over the target.
    // Throws TWriteError, and then the target is as it was and no temporary file is left.
    void Commit();
    // Drops what was written: the temporary file is removed, a device is closed.
    void Abandon() noexcept;

    // True when the target is written directly (a device or a FIFO).
    bool IsDirect() const { return FDirect; }

    // Writes Data as the whole contents of Path in one step. Throws TWriteError.
    static void WriteWhole(const QString& Path, QByteArrayView Data, TFifo Fifo = TFifo::Refuse);

    // The English text of the system error Code ("No space left on device").
    static QString SystemErrorText(int Code);

    // Makes the names in Folder (as the file system names it) outlive a power cut, after
    // files were made, renamed or removed there. Throws TWriteError.
    static void SyncFolder(const QByteArray& Folder);

private:
    void Open(TFifo Fifo);
    [[noreturn]] void Fail(int Code);

    QByteArray FTarget;     // the file finally written, links followed
    QByteArray FTemporary;  // empty when writing directly
    int FFd = -1;
    bool FDirect = false;
    bool FFailed = false;
};
