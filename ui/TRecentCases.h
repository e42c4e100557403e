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
    // dropped from the list and forgotten.
    QStringList Files() const;
    // Puts Path first (once), dropping the oldest beyond MaximumCount.
    void Add(const QString& Path);
    // Forgets Path.
    void Remove(const QString& Path);

private:
    static QStringList Stored();
    static void Store(const QStringList& Files);
};
