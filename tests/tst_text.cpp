// The number text of the window: the rounding and layout of the fixed and
// grouped texts, whole numbers, and the separators from regional settings.
#include "SMP_Text.h"

#include <doctest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// The rows use these two short names so that a table line stays readable; FormatOf turns them into
// the formats that FloatToStrF takes.
enum TConversion { Fixed, Grouped };

// Only Grouped gives ffNumber; whatever else is passed becomes ffFixed, so a new enumerator needs
// its own case here.
TSMP_Text::TFloatFormat FormatOf(TConversion conversion) {
    return conversion == Grouped ? TSMP_Text::ffNumber : TSMP_Text::ffFixed;
}

// One call of FloatToStrF and the text it must give. The rows are filled by position, so changing
// the order of the fields means changing the tables below as well.
struct TFloatRow {
    const char* Name;
    TConversion Conversion;
    // Significant digits that are kept. An integer part that needs more of them after rounding
    // moves the text to the exponent form: with 3, the value 999.4 gives 999, but 999.5 rounds to
    // 1000 and gives 1E3.
    int Precision;
    // Decimals shown in the plain and grouped layouts, padded with zeros when the precision runs
    // out first. The exponent form ignores the number: 1.5e300 with 2 decimals gives 1.5E300, not
    // 1.50E300.
    int Digits;
    // The double nearest to the literal, which decides the apparent halves: 9.995 is stored
    // slightly below the half and gives 9.99, while 2.5 is stored exactly and gives 3.
    double Value;
    const char* Text; // UTF-8
};

// Taking the array by reference lets the compiler deduce N, so a row added to a table is checked
// without a count to keep up to date.
template <size_t N> void CheckFloatRows(const TFloatRow (&rows)[N]) {
    for (const TFloatRow& row : rows) {
        INFO(std::string(row.Name));
        // No separators are passed here, so these tables also pin the defaults, a point for
        // decimals and a comma for groups. CHECK lets the loop go on after a mismatch, so one run
        // reports each row that fails.
        CHECK(TSMP_Text::FloatToStrF(row.Value, FormatOf(row.Conversion), row.Precision,
                                     row.Digits) == row.Text);
    }
}

// Code points the separators may be, in UTF-16 as the settings give them and
// in UTF-8 as the texts show them.
const std::u16string NarrowSpace16 = u"\u202F";
// One UTF-16 unit in the settings, but three bytes in UTF-8, so a separator in a finished text may
// be longer than one char.
const std::string NarrowSpace = "\u202F";
// The units are the surrogate pair D835 DFCE, the same values that HighSurrogate and LowSurrogate
// hold singly.
const std::u16string MathZero16 = u"\U0001D7CE"; // two UTF-16 units
const std::string MathZero = "\U0001D7CE";
const std::u16string HighSurrogate(1, char16_t(0xD835));
const std::u16string LowSurrogate(1, char16_t(0xDFCE));

} // namespace

TEST_CASE("worked results of the fixed and grouped texts") {
    const TFloatRow rows[] = {
        {"fixed p3 0d: 0", Fixed, 3, 0, 0, "0"},
        {"fixed p3 0d: 0.5", Fixed, 3, 0, 0.5, "1"},
        {"fixed p3 0d: 2.5", Fixed, 3, 0, 2.5, "3"},
        {"fixed p3 0d: 99.96", Fixed, 3, 0, 99.96, "100"},
        {"fixed p3 0d: 999.4", Fixed, 3, 0, 999.4, "999"},
        {"fixed p3 0d: 999.5", Fixed, 3, 0, 999.5, "1E3"},
        {"fixed p3 0d: 1234.5", Fixed, 3, 0, 1234.5, "1.23E3"},
        {"grouped p12 1d: 0", Grouped, 12, 1, 0, "0.0"},
        {"grouped p12 1d: 0.05", Grouped, 12, 1, 0.05, "0.1"},
        {"grouped p12 1d: 128", Grouped, 12, 1, 128, "128.0"},
        {"grouped p12 1d: 1234.56", Grouped, 12, 1, 1234.56, "1,234.6"},
        {"grouped p12 1d: 9999.95", Grouped, 12, 1, 9999.95, "10,000.0"},
        {"grouped p12 1d: 123456789012.3", Grouped, 12, 1, 123456789012.3, "123,456,789,012.0"},
        {"grouped p12 1d: 999999999999.6", Grouped, 12, 1, 999999999999.6, "1E12"},
        {"grouped p12 0d: 999", Grouped, 12, 0, 999, "999"},
        {"grouped p12 0d: 1000.5", Grouped, 12, 0, 1000.5, "1,001"},
        {"grouped p12 0d: 134217728", Grouped, 12, 0, 134217728, "134,217,728"},
        {"grouped p12 0d: 1234567890123", Grouped, 12, 0, 1234567890123, "1.23456789012E12"},
    };
    CheckFloatRows(rows);
}

// Rounding happens in two steps, first to 18 significant digits and then to the row's digits, and
// some rows differ from rounding once. For 100000000.0009765625 the first step leaves nine
// decimals, 000976563, and the tenth is padded with 0.
TEST_CASE("boundaries: carries, signs, the 18-digit expansion, groups, decimals, exponents") {
    const TFloatRow rows[] = {
        // Carries: into the exponent form, and into one more integer digit that still fits.
        {"carry to exponent, 1 decimal", Fixed, 3, 1, 999.96, "1E3"},
        {"carry to exponent, negative", Fixed, 3, 0, -999.5, "-1E3"},
        {"carry to a 3rd integer digit", Fixed, 3, 1, 99.95, "100.0"},
        {"carry to a 2nd integer digit", Fixed, 3, 2, 9.996, "10.00"},
        {"9.995 is just below the half", Fixed, 3, 2, 9.995, "9.99"},
        // Negative values keep their sign unless they round to zero.
        {"negative grouped", Grouped, 12, 1, -1234.56, "-1,234.6"},
        {"negative half away from zero", Fixed, 3, 0, -2.5, "-3"},
        {"negative exponent form", Fixed, 3, 0, -1234.5, "-1.23E3"},
        {"negative rounds up to a unit", Grouped, 12, 1, -0.05, "-0.1"},
        {"negative rounds to zero, 1 decimal", Grouped, 12, 1, -0.04, "0.0"},
        {"negative rounds to zero, 0 decimals", Fixed, 3, 0, -0.4, "0"},
        {"negative zero", Fixed, 3, 0, -0.0, "0"},
        {"negative zero, 2 decimals", Grouped, 12, 2, -0.0, "0.00"},
        {"negative below the last decimal", Grouped, 12, 1, -0.004, "0.0"},
        // The 18-digit expansion decides: 1.005 is 1.00499999999999989..., 2.675 is
        // 2.67499999999999982..., 0.125 is an exact half, and 1.0585 is
        // 1.05849999999999999645 whose 18-digit expansion is 1.05850000000000000.
        {"1.005 stays below the half", Grouped, 12, 2, 1.005, "1.00"},
        {"2.675 stays below the half", Grouped, 12, 2, 2.675, "2.67"},
        {"0.15 stays below the half", Grouped, 12, 1, 0.15, "0.1"},
        {"exact half rounds away", Grouped, 12, 2, 0.125, "0.13"},
        {"expansion lifts to the half", Grouped, 12, 3, 1.0585, "1.059"},
        // 100000000.0009765625 has 19 significant digits ending in an exact 5: the
        // expansion rounds it away from zero.
        {"tie at digit 19", Fixed, 18, 10, 100000000.0009765625, "100000000.0009765630"},
        // 2^60 = 1152921504606846976: the 18-digit expansion rounds digit 19 (6) up.
        {"18 digits of 2^60", Fixed, 18, 0, 1152921504606846976.0, "1.15292150460684698E18"},
        // Grouping around three integer digits.
        {"group: 3 digits", Grouped, 12, 0, 999, "999"},
        {"group: 4 digits", Grouped, 12, 0, 1000, "1,000"},
        {"group: 5 digits", Grouped, 12, 0, 12345, "12,345"},
        {"group: 6 digits", Grouped, 12, 0, 123456, "123,456"},
        {"group: 7 digits", Grouped, 12, 0, 1234567, "1,234,567"},
        {"group: with padded decimals", Grouped, 12, 2, 1000, "1,000.00"},
        {"fixed has no groups", Fixed, 12, 0, 1234567, "1234567"},
        {"fixed has no groups, 1 decimal", Fixed, 12, 1, 1234.56, "1234.6"},
        // Decimals: none without a separator, otherwise exactly that many.
        {"0 decimals", Grouped, 12, 0, 128, "128"},
        {"padded decimals", Grouped, 12, 3, 1.5, "1.500"},
        {"padded decimals at precision 3", Fixed, 3, 2, 0.5, "0.50"},
        {"leading fraction zero", Grouped, 12, 4, 0.0123, "0.0123"},
        // Exponent form.
        {"exponent with kept digits", Fixed, 3, 0, 123456, "1.23E5"},
        {"exponent, trailing zeros dropped", Fixed, 3, 0, 1000, "1E3"},
        {"exponent of 1e20", Grouped, 12, 0, 1e20, "1E20"},
        {"three-digit exponent", Grouped, 12, 2, 1.5e300, "1.5E300"},
        {"largest double", Grouped, 12, 0, std::numeric_limits<double>::max(), "1.79769313486E308"},
        // Small values: below the last decimal, and a round-up into it.
        {"below the last decimal", Grouped, 12, 1, 0.004, "0.0"},
        {"first digit at the next place, 4", Grouped, 12, 3, 0.0004, "0.000"},
        {"first digit at the next place, 5", Grouped, 12, 3, 0.0005, "0.001"},
        {"smallest subnormal", Grouped, 12, 2, std::numeric_limits<double>::denorm_min(), "0.00"},
        {"not a number", Grouped, 12, 1, std::numeric_limits<double>::quiet_NaN(), "NAN"},
    };
    CheckFloatRows(rows);
}

// INT32_MIN is the delicate row: its magnitude, 2147483648, does not fit in int32_t, so a
// conversion that simply negated the value in that type would overflow.
TEST_CASE("whole numbers: plain digits, no grouping") {
    const struct {
        const char* Name;
        int32_t Value;
        const char* Text;
    } rows[] = {
        {"zero", 0, "0"},
        {"no grouping", 1234, "1234"},
        {"negative", -5, "-5"},
        {"INT32_MIN", std::numeric_limits<int32_t>::min(), "-2147483648"},
        {"INT32_MAX", std::numeric_limits<int32_t>::max(), "2147483647"},
    };
    for (const auto& row : rows) {
        INFO(std::string(row.Name));
        CHECK(TSMP_Text::IntToStr(row.Value) == row.Text);
    }
}

// The swapped rows catch a text whose default separators are replaced one after the other, since
// the second replacement would also hit the characters put in by the first. In the last row .25 is
// an exact half, so one decimal gives 3.
TEST_CASE("separators from the settings in the text") {
    const struct {
        const char* Name;
        std::u16string Decimal;
        std::u16string Thousands;
        // Fixed rows use the decimal separator alone; the thousands separator is given but must
        // not appear in the text.
        TConversion Conversion;
        int Precision;
        int Digits;
        double Value;
        // A std::string rather than a pointer, because some expected texts are joined at run time
        // from separators of several bytes.
        std::string Text;
    } rows[] = {
        {"swapped", u",", u".", Grouped, 12, 1, 1234.56, "1.234,6"},
        {"swapped, exponent form", u",", u".", Fixed, 3, 0, 1234.5, "1,23E3"},
        {"swapped, fixed has no groups", u",", u".", Fixed, 12, 2, 1234567.891, "1234567,89"},
        {"narrow no-break space", u",", NarrowSpace16, Grouped, 12, 2, 1234567.891,
         "1" + NarrowSpace + "234" + NarrowSpace + "567,89"},
        {"code point outside the BMP", MathZero16, MathZero16, Grouped, 12, 1, 1234567.25,
         "1" + MathZero + "234" + MathZero + "567" + MathZero + "3"},
    };
    for (const auto& row : rows) {
        INFO(std::string(row.Name));
        // Through FromSettings, so the separators must also survive its checks.
        const TSMP_Separators separators = TSMP_Text::FromSettings(row.Decimal, row.Thousands);
        // The separators are passed explicitly here, unlike in CheckFloatRows, and must also reach
        // the exponent form, where 1234.5 gives 1,23E3.
        CHECK(TSMP_Text::FloatToStrF(row.Value, FormatOf(row.Conversion), row.Precision, row.Digits,
                                     separators) == row.Text);
    }
}

// What counts is code points, neither UTF-16 units nor visible characters: a surrogate pair passes
// as one, while a letter with a combining accent is refused as two. An unpaired or swapped
// surrogate is no code point at all.
TEST_CASE("a separator from the settings is used when it is exactly one code point") {
    const std::u16string dot16 = u".";
    const std::u16string comma16 = u",";
    const std::string dot = ".";
    const std::string comma = ",";
    const struct {
        const char* Name;
        std::u16string Decimal;
        std::u16string Thousands;
        // The UTF-8 form of the setting when it is accepted, otherwise the default point.
        std::string UsedDecimal;
        // Falls back to a comma independently of the decimal separator, so a comma for decimals
        // with an empty thousands setting ends with a comma for both.
        std::string UsedThousands;
    } rows[] = {
        {"both used", comma16, dot16, comma, dot},
        {"apostrophe", dot16, u"'", dot, "'"},
        {"both empty", u"", u"", dot, comma},
        {"empty decimal only", u"", u"'", dot, "'"},
        {"empty thousands only", comma16, u"", comma, comma},
        {"long decimal only", u"ab", u" ", dot, " "},
        {"long thousands only", comma16, u"..", comma, comma},
        {"narrow no-break space", comma16, NarrowSpace16, comma, NarrowSpace},
        {"one code point, two UTF-16 units", MathZero16, MathZero16, MathZero, MathZero},
        {"two code points outside the BMP", u"\U0001D7CE\U0001D7CF", u"\U0001D7CE\U0001D7CF", dot,
         comma},
        {"letter and combining accent", u"e\u0301", u"e\u0301", dot, comma},
        {"lone surrogates", HighSurrogate, LowSurrogate, dot, comma},
        {"two high surrogates", HighSurrogate + HighSurrogate, HighSurrogate + HighSurrogate, dot,
         comma},
        {"swapped surrogates", LowSurrogate + HighSurrogate, LowSurrogate + HighSurrogate, dot,
         comma},
    };
    for (const auto& row : rows) {
        INFO(std::string(row.Name));
        const TSMP_Separators separators = TSMP_Text::FromSettings(row.Decimal, row.Thousands);
        // Two separate checks, so a failure shows which of the two separators was wrongly kept or
        // replaced.
        CHECK(separators.Decimal == row.UsedDecimal);
        CHECK(separators.Thousands == row.UsedThousands);
    }
}
