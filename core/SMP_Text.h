// The text of the numbers the window shows: whole numbers, and rates in the
// program's own fixed and grouped layouts with the separators of the regional
// settings.
#pragma once

#include <cstdint>
#include <string>

// The separators of a number's text, in UTF-8; each one is exactly one
// character (one Unicode code point).
struct TSMP_Separators {
    std::string Decimal = ".";
    std::string Thousands = ",";
    bool operator==(const TSMP_Separators&) const = default;
};

class TSMP_Text {
public:
    enum TFloatFormat { ffFixed, ffNumber };

    // Plain decimal digits, a leading "-" for a negative number, no grouping.
    static std::string IntToStr(int32_t value);

    // The text of value with `digits` decimals and at most `precision` significant
    // digits. ffFixed and ffNumber differ only in that ffNumber puts the thousands
    // separator between groups of three integer digits. Halves round away from zero;
    // a value whose integer digits do not fit in the precision is written in the
    // exponent form "1.23E3". Precision is taken as 1..18 and digits as 0..18.
    // NaN and infinity read "NAN", "INF" and "-INF".
    static std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                                   const TSMP_Separators& separators = TSMP_Separators());

    // Separators from regional settings strings, as both platforms give them
    // (UTF-16): each one is used when it is exactly one code point (a pair of
    // surrogates counts as one); an empty, unreadable (broken surrogate) or
    // longer value gives the default, decided for each separator on its own.
    static TSMP_Separators FromSettings(const std::u16string& decimal,
                                        const std::u16string& thousands);

private:
    // Significant digits a value is expanded to before it is rounded for its text.
    static constexpr int ExpandedDigits = 18;

    // A magnitude as value = 0.d1 d2 ... x 10^Exponent: Digits holds d1 d2 ... as
    // '1'..'9' first and no trailing zeros. Zero has no digits and Exponent 0.
    struct TDecimal {
        std::string Digits;
        int Exponent = 0;
    };

    static TDecimal Expand(double magnitude);
    static void RoundTo(TDecimal& decimal, int count);
    static std::string FixedText(const TDecimal& decimal, bool negative, int digits, bool grouped,
                                 const TSMP_Separators& separators);
    static std::string ExponentText(const TDecimal& decimal, bool negative,
                                    const TSMP_Separators& separators);
    // The UTF-8 of a UTF-16 text that is exactly one code point; empty otherwise.
    static std::string OneCodePoint(const std::u16string& text);
};
