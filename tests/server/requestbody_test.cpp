// Request bodies read as strictly as case files: a name given twice, a raw control
// character or half a surrogate pair is refused with 400, naming the member the way the
// API names members; what JSON allows is taken as written.
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include "server/TApiError.h"
#include "server/TRequestBody.h"

// Feeds raw bodies to ReadJsonBody and checks what it refuses and what it accepts.
class TRequestBodyTest : public QObject {
    Q_OBJECT
private slots:
    void strictFaults_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // A field of "-" means the error names no member; strictFaults maps an absent field to "-"
        // in the same way.
        QTest::addColumn<QString>("field");  // "-": none
        QTest::newRow("name twice") << QByteArray(R"({"language": "en", "language": "sv"})")
                                    << "The member 'language' is given twice"
                                    << "language";
        QTest::newRow("name twice, once escaped") << QByteArray(R"({"inputs": {"width": "1", "wid\u0074h": "2"}})")
                                                  << "The member 'inputs.width' is given twice"
                                                  << "inputs.width";
        // Members are joined with dots and elements are shown as [index], so the third element of
        // contact_lines is [2].
        QTest::newRow("name twice in an element")
            << QByteArray(R"({"details": {"contact_lines": ["a", "b", {"x": 1, "x": 2}]}})")
            << "The member 'details.contact_lines[2].x' is given twice"
            << "details.contact_lines[2].x";
        // The body holds a real line-break byte inside a string, and the message shows it as the
        // escape \n.
        QTest::newRow("raw line break in an element")
            << QByteArray("{\"details\": {\"contact_lines\": [\"a\", \"b\", \"c\nd\"]}}")
            << "The member 'details.contact_lines[2]' holds a control character that is not escaped (\\n)"
            << "details.contact_lines[2]";
        // A name that cannot be read is reported on the object that holds it, here 'inputs'.
        QTest::newRow("raw tab in a member name")
            << QByteArray("{\"inputs\": {\"wid\tth\": \"1\"}}")
            << "A member name in 'inputs' holds a control character that is not escaped (\\t)"
            << "inputs";
        QTest::newRow("lone high surrogate") << QByteArray(R"({"city": "\ud800"})")
                                             << "The member 'city' holds half of a surrogate pair (\\ud800) without "
                                                "the other half"
                                             << "city";
        // The hex digits are given in capitals here, but the message shows them in lower case.
        QTest::newRow("lone low surrogate")
            << QByteArray(R"({"inputs": {"width": "1\uDC00"}})")
            << "The member 'inputs.width' holds half of a surrogate pair (\\udc00) without the other half"
            << "inputs.width";
        QTest::newRow("high before another high")
            << QByteArray(R"({"floor": ["\ud83d\ud83d\ude00"]})")
            << "The member 'floor[0]' holds half of a surrogate pair (\\ud83d) without the other half"
            << "floor[0]";
        // A name at the top level has no enclosing member, so the message says "at the top level"
        // and Field() is empty.
        QTest::newRow("high at the end of a name")
            << QByteArray(R"({"x\ud83d": 1})")
            << "A member name at the top level holds half of a surrogate pair (\\ud83d) without the other half"
            << "-";
    }
    void strictFaults()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(QString, field);
        // Each body must throw TApiError; if ReadJsonBody returns, the row fails.
        try {
            ReadJsonBody(body);
            QFAIL("the body was taken");
        } catch (const TApiError& error) {
            QCOMPARE(error.Status(), 400);
            QCOMPARE(QString::fromUtf8(error.what()), message);
            QCOMPARE(error.Field().value_or(QStringLiteral("-")), field);
        }
    }

    // What JSON allows is read as written: a whole pair is one character, an escaped
    // control character is kept, one name in two objects is two members.
    void whatJsonAllowsIsTaken()
    {
        const QJsonObject object = ReadJsonBody(
            R"({"city": "\ud83c\udfe0 \u0000\n", "a": {"x": 1}, "b": {"x": 2}, "list": [{"x": 1}, {"x": 2}]})");
        QCOMPARE(object.value("city").toString(), QString::fromUtf8("\U0001F3E0 ") + QChar(0) + u'\n');
        // "x" in both a and b is accepted: duplicates are looked for only within one object.
        QCOMPARE(object.value("b").toObject().value("x").toInt(), 2);
        QCOMPARE(object.value("list").toArray().size(), 2);
    }
};

QTEST_GUILESS_MAIN(TRequestBodyTest)
#include "requestbody_test.moc"
