// The number text of the window: the rounding and layout of the fixed and
// grouped texts, whole numbers, and the separators from regional settings.
#include "SMP_Text.h"

#include <QTest>

#include <cmath>
#include <limits>

class TTestText : public QObject {
    Q_OBJECT

private:
    enum TConversion { Fixed, Grouped };

    static void AddFloatColumns();
    static void AddFloatRow(const char* name, TConversion conversion, int precision, int digits,
                            double value, const char* text);
    static void CheckFloatRow();

private slots:
    void workedResults_data();
    void workedResults();
    void boundaries_data();
    void boundaries();
    void intToStr_data();
    void intToStr();
    void separatorsInText_data();
    void separatorsInText();
    void fromSettings_data();
    void fromSettings();
    void fromLocale_data();
    void fromLocale();
};

void TTestText::AddFloatColumns() {
    QTest::addColumn<int>("conversion");
    QTest::addColumn<int>("precision");
    QTest::addColumn<int>("digits");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
}

void TTestText::AddFloatRow(const char* name, TConversion conversion, int precision, int digits,
                            double value, const char* text) {
    QTest::newRow(name) << int(conversion) << precision << digits << value
                        << QString::fromUtf8(text);
}

void TTestText::CheckFloatRow() {
    QFETCH(int, conversion);
    QFETCH(int, precision);
    QFETCH(int, digits);
    QFETCH(double, value);
    QFETCH(QString, text);
    const auto format = conversion == Grouped ? TSMP_Text::ffNumber : TSMP_Text::ffFixed;
    QCOMPARE(TSMP_Text::FloatToStrF(value, format, precision, digits), text);
}

void TTestText::workedResults_data() {
    AddFloatColumns();
    AddFloatRow("fixed p3 0d: 0", Fixed, 3, 0, 0, "0");
    AddFloatRow("fixed p3 0d: 0.5", Fixed, 3, 0, 0.5, "1");
    AddFloatRow("fixed p3 0d: 2.5", Fixed, 3, 0, 2.5, "3");
    AddFloatRow("fixed p3 0d: 99.96", Fixed, 3, 0, 99.96, "100");
    AddFloatRow("fixed p3 0d: 999.4", Fixed, 3, 0, 999.4, "999");
    AddFloatRow("fixed p3 0d: 999.5", Fixed, 3, 0, 999.5, "1E3");
    AddFloatRow("fixed p3 0d: 1234.5", Fixed, 3, 0, 1234.5, "1.23E3");
    AddFloatRow("grouped p12 1d: 0", Grouped, 12, 1, 0, "0.0");
    AddFloatRow("grouped p12 1d: 0.05", Grouped, 12, 1, 0.05, "0.1");
    AddFloatRow("grouped p12 1d: 128", Grouped, 12, 1, 128, "128.0");
    AddFloatRow("grouped p12 1d: 1234.56", Grouped, 12, 1, 1234.56, "1,234.6");
    AddFloatRow("grouped p12 1d: 9999.95", Grouped, 12, 1, 9999.95, "10,000.0");
    AddFloatRow("grouped p12 1d: 123456789012.3", Grouped, 12, 1, 123456789012.3,
                "123,456,789,012.0");
    AddFloatRow("grouped p12 1d: 999999999999.6", Grouped, 12, 1, 999999999999.6, "1E12");
    AddFloatRow("grouped p12 0d: 999", Grouped, 12, 0, 999, "999");
    AddFloatRow("grouped p12 0d: 1000.5", Grouped, 12, 0, 1000.5, "1,001");
    AddFloatRow("grouped p12 0d: 134217728", Grouped, 12, 0, 134217728, "134,217,728");
    AddFloatRow("grouped p12 0d: 1234567890123", Grouped, 12, 0, 1234567890123, "1.23456789012E12");
}

void TTestText::workedResults() {
    CheckFloatRow();
}

void TTestText::boundaries_data() {
    AddFloatColumns();
    // Carries: into the exponent form, and into one more integer digit that still fits.
    AddFloatRow("carry to exponent, 1 decimal", Fixed, 3, 1, 999.96, "1E3");
    AddFloatRow("carry to exponent, negative", Fixed, 3, 0, -999.5, "-1E3");
    AddFloatRow("carry to a 3rd integer digit", Fixed, 3, 1, 99.95, "100.0");
    AddFloatRow("carry to a 2nd integer digit", Fixed, 3, 2, 9.996, "10.00");
    AddFloatRow("9.995 is just below the half", Fixed, 3, 2, 9.995, "9.99");
    // Negative values keep their sign unless they round to zero.
    AddFloatRow("negative grouped", Grouped, 12, 1, -1234.56, "-1,234.6");
    AddFloatRow("negative half away from zero", Fixed, 3, 0, -2.5, "-3");
    AddFloatRow("negative exponent form", Fixed, 3, 0, -1234.5, "-1.23E3");
    AddFloatRow("negative rounds up to a unit", Grouped, 12, 1, -0.05, "-0.1");
    AddFloatRow("negative rounds to zero, 1 decimal", Grouped, 12, 1, -0.04, "0.0");
    AddFloatRow("negative rounds to zero, 0 decimals", Fixed, 3, 0, -0.4, "0");
    AddFloatRow("negative zero", Fixed, 3, 0, -0.0, "0");
    AddFloatRow("negative zero, 2 decimals", Grouped, 12, 2, -0.0, "0.00");
    AddFloatRow("negative below the last decimal", Grouped, 12, 1, -0.004, "0.0");
    // The 18-digit expansion decides: 1.005 is 1.00499999999999989..., 2.675 is
    // 2.67499999999999982..., 0.125 is an exact half, and 1.0585 is
    // 1.05849999999999999645 whose 18-digit expansion is 1.05850000000000000.
    AddFloatRow("1.005 stays below the half", Grouped, 12, 2, 1.005, "1.00");
    AddFloatRow("2.675 stays below the half", Grouped, 12, 2, 2.675, "2.67");
    AddFloatRow("0.15 stays below the half", Grouped, 12, 1, 0.15, "0.1");
    AddFloatRow("exact half rounds away", Grouped, 12, 2, 0.125, "0.13");
    AddFloatRow("expansion lifts to the half", Grouped, 12, 3, 1.0585, "1.059");
    // 100000000.0009765625 has 19 significant digits ending in an exact 5: the
    // expansion rounds it away from zero.
    AddFloatRow("tie at digit 19", Fixed, 18, 10, 100000000.0009765625, "100000000.0009765630");
    // 2^60 = 1152921504606846976: the 18-digit expansion rounds digit 19 (6) up.
    AddFloatRow("18 digits of 2^60", Fixed, 18, 0, 1152921504606846976.0, "1.15292150460684698E18");
    // Grouping around three integer digits.
    AddFloatRow("group: 3 digits", Grouped, 12, 0, 999, "999");
    AddFloatRow("group: 4 digits", Grouped, 12, 0, 1000, "1,000");
    AddFloatRow("group: 5 digits", Grouped, 12, 0, 12345, "12,345");
    AddFloatRow("group: 6 digits", Grouped, 12, 0, 123456, "123,456");
    AddFloatRow("group: 7 digits", Grouped, 12, 0, 1234567, "1,234,567");
    AddFloatRow("group: with padded decimals", Grouped, 12, 2, 1000, "1,000.00");
    AddFloatRow("fixed has no groups", Fixed, 12, 0, 1234567, "1234567");
    AddFloatRow("fixed has no groups, 1 decimal", Fixed, 12, 1, 1234.56, "1234.6");
    // Decimals: none without a separator, otherwise exactly that many.
    AddFloatRow("0 decimals", Grouped, 12, 0, 128, "128");
    AddFloatRow("padded decimals", Grouped, 12, 3, 1.5, "1.500");
    AddFloatRow("padded decimals at precision 3", Fixed, 3, 2, 0.5, "0.50");
    AddFloatRow("leading fraction zero", Grouped, 12, 4, 0.0123, "0.0123");
    // Exponent form.
    AddFloatRow("exponent with kept digits", Fixed, 3, 0, 123456, "1.23E5");
    AddFloatRow("exponent, trailing zeros dropped", Fixed, 3, 0, 1000, "1E3");
    AddFloatRow("exponent of 1e20", Grouped, 12, 0, 1e20, "1E20");
    AddFloatRow("three-digit exponent", Grouped, 12, 2, 1.5e300, "1.5E300");
    AddFloatRow("largest double", Grouped, 12, 0, std::numeric_limits<double>::max(),
                "1.79769313486E308");
    // Small values: below the last decimal, and a round-up into it.
    AddFloatRow("below the last decimal", Grouped, 12, 1, 0.004, "0.0");
    AddFloatRow("first digit at the next place, 4", Grouped, 12, 3, 0.0004, "0.000");
    AddFloatRow("first digit at the next place, 5", Grouped, 12, 3, 0.0005, "0.001");
    AddFloatRow("smallest subnormal", Grouped, 12, 2, std::numeric_limits<double>::denorm_min(),
                "0.00");
    AddFloatRow("not a number", Grouped, 12, 1, std::numeric_limits<double>::quiet_NaN(), "NAN");
}

void TTestText::boundaries() {
    CheckFloatRow();
}

void TTestText::intToStr_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << QStringLiteral("0");
    QTest::newRow("no grouping") << 1234 << QStringLiteral("1234");
    QTest::newRow("negative") << -5 << QStringLiteral("-5");
    QTest::newRow("INT32_MIN") << std::numeric_limits<int32_t>::min()
                               << QStringLiteral("-2147483648");
    QTest::newRow("INT32_MAX") << std::numeric_limits<int32_t>::max()
                               << QStringLiteral("2147483647");
}

void TTestText::intToStr() {
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(TSMP_Text::IntToStr(value), text);
}

void TTestText::separatorsInText_data() {
    QTest::addColumn<QString>("decimal");
    QTest::addColumn<QString>("thousands");
    QTest::addColumn<int>("conversion");
    QTest::addColumn<int>("precision");
    QTest::addColumn<int>("digits");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    const QString narrowSpace = QString(QChar(0x202F));
    const QString mathZero = QString::fromUcs4(U"\U0001D7CE");
    QTest::newRow("swapped") << QStringLiteral(",") << QStringLiteral(".") << int(Grouped) << 12
                             << 1 << 1234.56 << QStringLiteral("1.234,6");
    QTest::newRow("swapped, exponent form")
        << QStringLiteral(",") << QStringLiteral(".") << int(Fixed) << 3 << 0 << 1234.5
        << QStringLiteral("1,23E3");
    QTest::newRow("swapped, fixed has no groups")
        << QStringLiteral(",") << QStringLiteral(".") << int(Fixed) << 12 << 2 << 1234567.891
        << QStringLiteral("1234567,89");
    QTest::newRow("narrow no-break space")
        << QStringLiteral(",") << narrowSpace << int(Grouped) << 12 << 2 << 1234567.891
        << QStringLiteral("1") + narrowSpace + QStringLiteral("234") + narrowSpace +
               QStringLiteral("567,89");
    QTest::newRow("code point outside the BMP")
        << mathZero << mathZero << int(Grouped) << 12 << 1 << 1234567.25
        << QStringLiteral("1") + mathZero + QStringLiteral("234") + mathZero +
               QStringLiteral("567") + mathZero + QStringLiteral("3");
}

void TTestText::separatorsInText() {
    QFETCH(QString, decimal);
    QFETCH(QString, thousands);
    QFETCH(int, conversion);
    QFETCH(int, precision);
    QFETCH(int, digits);
    QFETCH(double, value);
    QFETCH(QString, text);
    // Through FromSettings, so the separators must also survive its checks.
    const TSMP_Separators separators = TSMP_Text::FromSettings(decimal, thousands);
    const auto format = conversion == Grouped ? TSMP_Text::ffNumber : TSMP_Text::ffFixed;
    QCOMPARE(TSMP_Text::FloatToStrF(value, format, precision, digits, separators), text);
}

void TTestText::fromSettings_data() {
    QTest::addColumn<QString>("decimal");
    QTest::addColumn<QString>("thousands");
    QTest::addColumn<QString>("usedDecimal");
    QTest::addColumn<QString>("usedThousands");
    const QString dot = QStringLiteral(".");
    const QString comma = QStringLiteral(",");
    const QString narrowSpace = QString(QChar(0x202F));
    const QString mathZero = QString::fromUcs4(U"\U0001D7CE");
    const QString twoMathDigits = QString::fromUcs4(U"\U0001D7CE\U0001D7CF");
    const QString highSurrogate = QString(QChar(0xD835));
    const QString lowSurrogate = QString(QChar(0xDFCE));
    QTest::newRow("both used") << comma << dot << comma << dot;
    QTest::newRow("apostrophe") << dot << QStringLiteral("'") << dot << QStringLiteral("'");
    QTest::newRow("both empty") << QString() << QString() << dot << comma;
    QTest::newRow("empty decimal only")
        << QString() << QStringLiteral("'") << dot << QStringLiteral("'");
    QTest::newRow("empty thousands only") << comma << QString() << comma << comma;
    QTest::newRow("long decimal only")
        << QStringLiteral("ab") << QStringLiteral(" ") << dot << QStringLiteral(" ");
    QTest::newRow("long thousands only") << comma << QStringLiteral("..") << comma << comma;
    QTest::newRow("narrow no-break space") << comma << narrowSpace << comma << narrowSpace;
    QTest::newRow("one code point, two UTF-16 units")
        << mathZero << mathZero << mathZero << mathZero;
    QTest::newRow("two code points outside the BMP")
        << twoMathDigits << twoMathDigits << dot << comma;
    QTest::newRow("letter and combining accent")
        << QStringLiteral("e\u0301") << QStringLiteral("e\u0301") << dot << comma;
    QTest::newRow("lone surrogates") << highSurrogate << lowSurrogate << dot << comma;
    QTest::newRow("two high surrogates")
        << highSurrogate + highSurrogate << highSurrogate + highSurrogate << dot << comma;
    QTest::newRow("swapped surrogates")
        << lowSurrogate + highSurrogate << lowSurrogate + highSurrogate << dot << comma;
}

void TTestText::fromSettings() {
    QFETCH(QString, decimal);
    QFETCH(QString, thousands);
    QFETCH(QString, usedDecimal);
    QFETCH(QString, usedThousands);
    const TSMP_Separators separators = TSMP_Text::FromSettings(decimal, thousands);
    QCOMPARE(separators.Decimal, usedDecimal);
    QCOMPARE(separators.Thousands, usedThousands);
}

void TTestText::fromLocale_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("decimal");
    QTest::addColumn<QString>("thousands");
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << QStringLiteral(",")
                            << QStringLiteral(".");
    QTest::newRow("C") << QLocale::c() << QStringLiteral(".") << QStringLiteral(",");
}

void TTestText::fromLocale() {
    QFETCH(QLocale, locale);
    QFETCH(QString, decimal);
    QFETCH(QString, thousands);
    const TSMP_Separators separators = TSMP_Text::FromLocale(locale);
    QCOMPARE(separators.Decimal, decimal);
    QCOMPARE(separators.Thousands, thousands);
}

QTEST_GUILESS_MAIN(TTestText)
#include "tst_text.moc"
