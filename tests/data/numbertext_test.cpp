// Number cells as text: what the user sees reads back to the stored value.
#include "data/NumberText.h"
#include "data/TNumberStyle.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <cstring>

class TNumberTextTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the expected text with a full stop and with a comma as separator; texts
    // without a fraction or exponent digits after a separator are the same in both.
    void formats_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("point");
        QTest::addColumn<QString>("comma");
        QTest::newRow("integer") << 2.0 << "2"
                                 << "2";
        QTest::newRow("fraction") << 0.13 << "0.13"
                                  << "0,13";
        QTest::newRow("negative") << -0.5 << "-0.5"
                                  << "-0,5";
        // The sign of negative zero is kept, so the text reads back to the same bits.
        QTest::newRow("negative zero") << -0.0 << "-0"
                                       << "-0";
        // Twenty million is still written plainly, with no digit grouping.
        QTest::newRow("no grouping") << 20000000.0 << "20000000"
                                     << "20000000";
        QTest::newRow("small") << 0.0001 << "0.0001"
                               << "0,0001";
        // 0.0001 is written plainly, but 2.5e-7 takes an exponent, with a capital E, no plus sign
        // and no leading zeros.
        QTest::newRow("permeability") << 2.5e-7 << "2.5E-7"
                                      << "2,5E-7";
        QTest::newRow("vapour tight") << 1e-12 << "1E-12"
                                      << "1E-12";
        QTest::newRow("large") << 1.5e20 << "1.5E20"
                               << "1,5E20";
        // The shortest digits that read back to the same double: 0.1 + 0.2 is not the double
        // nearest 0.3, so 17 digits are needed.
        QTest::newRow("shortest digits") << 0.1 + 0.2 << "0.30000000000000004"
                                         << "0,30000000000000004";
        // A float widened to double keeps the float's rounding error, and the text shows it
        // instead of printing 0.1.
        QTest::newRow("float widened") << double(0.1f) << "0.10000000149011612"
                                       << "0,10000000149011612";
        QTest::newRow("largest") << 1.7976931348623157e308 << "1.7976931348623157E308"
                                 << "1,7976931348623157E308";
        // The smallest subnormal: one digit is enough to read back to it.
        QTest::newRow("subnormal") << 5e-324 << "5E-324"
                                   << "5E-324";
    }
    void formats()
    {
        QFETCH(double, value);
        QFETCH(QString, point);
        QFETCH(QString, comma);
        QCOMPARE(FormatNumberText(value, '.'), point);
        QCOMPARE(FormatNumberText(value, ','), comma);
    }

    // Only the separator is taken from a locale: Swedish Qt texts would group digits and
    // use a Unicode minus.
    void aLocaleGivesItsSeparatorOnly()
    {
        // Takes the locale's decimal point text and keeps only the separator that TNumberStyle
        // derives from it.
        const auto styleOf = [](const QLocale& locale) {
            return TNumberStyle::FromDecimalPoint(locale.decimalPoint()).DecimalSeparator;
        };
        QCOMPARE(styleOf(QLocale(QLocale::Swedish, QLocale::Sweden)), ',');
        QCOMPARE(styleOf(QLocale(QLocale::German, QLocale::Germany)), ',');
        QCOMPARE(styleOf(QLocale(QLocale::English, QLocale::UnitedKingdom)), '.');
        QCOMPARE(styleOf(QLocale::c()), '.');
        // A separator that is neither: the full stop the number rule knows.
        QCOMPARE(TNumberStyle::FromDecimalPoint(u"\u066b").DecimalSeparator, '.');
    }

    void everyTextReadsBackToItsValue()
    {
        // A fixed seed keeps the 20000 values the same on every run, so a failing text can be
        // reproduced.
        QRandomGenerator random(20240611);
        for (int i = 0; i < 20000; ++i) {
            // Random bit patterns rather than random numbers, so any exponent can turn up,
            // subnormals and negative zero included.
            quint64 bits = random.generate64();
            double value;
            std::memcpy(&value, &bits, sizeof value);
            // Infinities and NaNs have no number text and are skipped.
            if (!std::isfinite(value))
                continue;
            for (char separator : {'.', ','}) {
                const QString text = FormatNumberText(value, separator);
                const std::optional<double> back = ParseNumberCellText(text, separator);
                // Bits are compared, not values, because == would take -0 and 0 as equal; the text
                // is shown when the check fails.
                QVERIFY2(back && std::memcmp(&*back, &value, sizeof value) == 0, qPrintable(text));
            }
        }
    }

    // The value column is only checked for rows that are valid.
    void parses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("value");
        QTest::newRow("comma") << "0,1"
                               << "," << true << 0.1;
        QTest::newRow("point under comma") << "0.1"
                                           << "," << false << 0.0;
        QTest::newRow("spaces and sign") << "  +12 "
                                         << "." << true << 12.0;
        // A separator alone is accepted and reads as 0.
        QTest::newRow("lone separator") << ","
                                        << "," << true << 0.0;
        QTest::newRow("leading separator") << "-.5e1"
                                           << "." << true << -5.0;
        QTest::newRow("exponent") << "2,5E-7"
                                  << "," << true << 2.5e-7;
        // 2^53 + 1 has no double; the tie rounds to the even neighbour 2^53, which is
        // 9007199254740992.
        QTest::newRow("correctly rounded") << "9007199254740993"
                                           << "." << true << 9007199254740992.0;
        QTest::newRow("grouping") << "1 000"
                                  << "." << false << 0.0;
        QTest::newRow("unicode minus") << "\u22121"
                                       << "." << false << 0.0;
        // Overflow is refused, while underflow in the next row reads as 0.
        QTest::newRow("beyond double") << "1E400"
                                       << "." << false << 0.0;
        QTest::newRow("underflow") << "1E-400"
                                   << "." << true << 0.0;
        QTest::newRow("empty") << ""
                               << "." << false << 0.0;
    }
    void parses()
    {
        QFETCH(QString, text);
        QFETCH(QString, separator);
        QFETCH(bool, valid);
        QFETCH(double, value);
        // The separator column is a string, so its first character is taken as the Latin-1
        // separator.
        const std::optional<double> parsed = ParseNumberCellText(text, separator.at(0).toLatin1());
        QCOMPARE(parsed.has_value(), valid);
        if (valid)
            QCOMPARE(*parsed, value);
    }
};

QTEST_GUILESS_MAIN(TNumberTextTest)
#include "numbertext_test.moc"
