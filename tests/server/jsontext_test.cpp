// The calculate answer's writer against Qt's own compact writer: the same bytes for the
// same values, escapes and all, so that a client sees no difference between the two.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "server/TJsonText.h"

// Checks that TJsonText writes the same bytes as QJsonDocument's compact output. For each sample
// text it builds one object holding the text at top level, inside a nested object and inside an
// array, beside a null and an empty array.
class TJsonTextTest : public QObject {
    Q_OBJECT
private slots:
    void writesAsQtWrites()
    {
        // The samples cover an empty string, plain digits, characters JSON must escape, control
        // characters up to 0x1f and 0x7f, non-ASCII letters, and a character beyond 0xFFFF, so the
        // two writers' escape rules meet on every kind.
        const QStringList texts{QString(),
                                QStringLiteral("58.5683"),
                                QStringLiteral("quote \" and backslash \\ and slash /"),
                                QStringLiteral("tab\t, newline\n, return\r, feed\f, back\b"),
                                QString(QChar(0x01)) + QChar(0x1f) + QChar(0x7f),
                                QString::fromUtf8("RF 62,3\u00a0% \u2264 kritisk 85\u00a0%: \u00e5\u00e4\u00f6"),
                                QString::fromUtf8("\U0001F600 \u2028 \ufeff")};
        for (const QString& text : texts) {
            QJsonObject inner{{"a_text", text}, {"b_none", QJsonValue()}};
            const QJsonObject object{
                {"first", text}, {"inner", inner}, {"list", QJsonArray{inner, inner}}, {"zz", QJsonArray{}}};
            TJsonText json;
            // TJsonText writes members in the order called, while QJsonObject keeps its keys
            // sorted. That is why the names "a_text" and "b_none", and "first", "inner", "list"
            // and "zz", are chosen to sort in the order they are written.
            const auto writeInner = [&] {
                json.BeginObject().Name("a_text").Text(text).Name("b_none").Null().EndObject();
            };
            json.BeginObject().Name("first").Text(text).Name("inner");
            writeInner();
            json.Name("list").BeginArray();
            writeInner();
            writeInner();
            json.EndArray().Name("zz").BeginArray().EndArray().EndObject();
            QCOMPARE(json.Bytes(), QJsonDocument(object).toJson(QJsonDocument::Compact));
        }
    }
};

QTEST_GUILESS_MAIN(TJsonTextTest)
#include "jsontext_test.moc"
