// A whole file's bytes in a test: reading what a file holds, and making it hold given bytes.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

namespace ViloTest {

// The bytes of the file at Path; "(unreadable)" when it cannot be read, so a comparison
// fails with a readable difference.
inline QByteArray Contents(const QString& Path)
{
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Makes the file at Path hold exactly Bytes; fails the test when it cannot.
inline void Put(const QString& Path, const QByteArray& Bytes)
{
    QFile file(Path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(Bytes), Bytes.size());
}

}  // namespace ViloTest
