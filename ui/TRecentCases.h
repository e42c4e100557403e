// The case files the user opened or saved last, kept in the program's settings and
// shared by both calculation windows.
#pragma once

#include <QString>
#include <QStringList>

class TRecentCases {
public:
    // Longest list kept.
    static constexpr int MaximumCount = 10;

    // The files, most recent first, as absolute paths; files that no longer exist are
    // left out (and forgotten at the next change).
    QStringList Files() const;
    // Puts Path first (once), dropping the oldest beyond MaximumCount. Throws
    // std::runtime_error when the settings file cannot be written; it is then as it was.
    void Add(const QString& Path);
    // Forgets Path. Throws as Add does.
    void Remove(const QString& Path);

private:
    // The stored files that still exist, at most MaximumCount.
    static QStringList Stored();
    static void Store(const QStringList& Files);
};
