// Number text. The rates are not printed with printf, std::format or QLocale:
// those round the binary value half to even, while the program first expands
// a value to 18 significant decimal digits and then rounds that digit string
// half away from zero, so 2.5 reads "3" and 0.05 with one decimal reads "0.1".
#include "SMP_Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

std::string TSMP_Text::IntToStr(int32_t value) {
    return std::to_string(value);
}

std::string TSMP_Text::FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                                   const TSMP_Separators& separators) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    precision = std::clamp(precision, 1, ExpandedDigits);
    digits = std::clamp(digits, 0, ExpandedDigits);

    bool negative = std::signbit(value);
    TDecimal decimal = Expand(std::fabs(value));
    if (!decimal.Digits.empty()) {
        // The digits that reach the last decimal, but no more than the precision.
        const int kept = decimal.Exponent + digits;
        if (kept < 0)
            decimal.Digits.clear();
        else
            RoundTo(decimal, std::min(kept, precision));
    }
    if (decimal.Digits.empty()) {
        // Zero, or rounded to zero: no sign, and "0" as the integer part.
        decimal.Exponent = 0;
        negative = false;
    }
    if (decimal.Exponent > precision)
        return ExponentText(decimal, negative, separators);
    return FixedText(decimal, negative, digits, format == ffNumber, separators);
}

TSMP_Separators TSMP_Text::FromSettings(const std::u16string& decimal,
                                        const std::u16string& thousands) {
    TSMP_Separators separators;
    if (std::string text = OneCodePoint(decimal); !text.empty())
        separators.Decimal = text;
    if (std::string text = OneCodePoint(thousands); !text.empty())
        separators.Thousands = text;
    return separators;
}

// The exact decimal expansion of a double has at most 767 significant digits,
// so std::to_chars with that many digits gives it unrounded (and, unlike
// printf, without regard to the C locale's decimal point). The 18-digit
// expansion is then rounded half away from zero at digit 19, like every other
// rounding here; an exact tie at digit 19 therefore rounds up (printf's
// half-to-even would differ only there).
TSMP_Text::TDecimal TSMP_Text::Expand(double magnitude) {
    TDecimal decimal;
    if (magnitude == 0)
        return decimal;

    char text[800];
    const auto result =
        std::to_chars(text, text + sizeof(text), magnitude, std::chars_format::scientific, 767);
    if (result.ec != std::errc())
        return decimal; // cannot happen: the buffer holds the longest expansion
    // "d.ddd...e+XX" / "d.ddd...e-XXX"
    const char* end = result.ptr;
    const char* mark = std::find(static_cast<const char*>(text), end, 'e');
    decimal.Digits.reserve(ExpandedDigits + 1);
    for (const char* p = text; p != mark && decimal.Digits.size() <= ExpandedDigits; ++p)
        if (*p != '.')
            decimal.Digits.push_back(*p);
    const char* exponent = mark + 1;
    const bool exponentNegative = *exponent == '-';
    if (*exponent == '-' || *exponent == '+')
        ++exponent;
    int power = 0;
    std::from_chars(exponent, end, power);
    // d1.d2... x 10^power == 0.d1 d2... x 10^(power + 1)
    decimal.Exponent = (exponentNegative ? -power : power) + 1;
    RoundTo(decimal, ExpandedDigits);
    return decimal;
}

// Keeps the first `count` digits; when the next one is 5 or more, adds one unit
// in the last kept place (a carry out of d1 leaves the single digit 1 and one
// more integer digit). Trailing zeros are dropped; no digits left means zero.
void TSMP_Text::RoundTo(TDecimal& decimal, int count) {
    std::string& digits = decimal.Digits;
    if (static_cast<int>(digits.size()) > count) {
        const bool up = digits[count] >= '5';
        digits.resize(count);
        if (up) {
            int i = count - 1;
            while (i >= 0 && digits[i] == '9')
                digits[i--] = '0';
            if (i >= 0) {
                ++digits[i];
            } else {
                digits.assign(1, '1');
                ++decimal.Exponent;
            }
        }
    }
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
}

std::string TSMP_Text::FixedText(const TDecimal& decimal, bool negative, int digits, bool grouped,
                                 const TSMP_Separators& separators) {
    const std::string& kept = decimal.Digits;
    const int keptCount = static_cast<int>(kept.size());
    // Digit i (from 0) of the whole-number-and-fraction run; places past the
    // kept digits read "0".
    const auto digitAt = [&](int i) { return i >= 0 && i < keptCount ? kept[i] : '0'; };

    std::string text;
    if (negative)
        text += '-';
    const int integerDigits = decimal.Exponent;
    if (integerDigits <= 0) {
        text += '0';
    } else {
        for (int i = 0; i < integerDigits; ++i) {
            if (grouped && i > 0 && (integerDigits - i) % 3 == 0)
                text += separators.Thousands;
            text += digitAt(i);
        }
    }
    if (digits > 0) {
        text += separators.Decimal;
        for (int j = 0; j < digits; ++j)
            text += digitAt(integerDigits + j);
    }
    return text;
}

std::string TSMP_Text::ExponentText(const TDecimal& decimal, bool negative,
                                    const TSMP_Separators& separators) {
    std::string text;
    if (negative)
        text += '-';
    text += decimal.Digits[0];
    if (decimal.Digits.size() > 1) {
        text += separators.Decimal;
        text.append(decimal.Digits, 1);
    }
    text += 'E';
    text += std::to_string(decimal.Exponent - 1);
    return text;
}

std::string TSMP_Text::OneCodePoint(const std::u16string& text) {
    const auto high = [](char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
    const auto low = [](char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };
    char32_t point;
    if (text.size() == 1 && !high(text[0]) && !low(text[0]))
        point = text[0];
    else if (text.size() == 2 && high(text[0]) && low(text[1]))
        point = 0x10000 + ((char32_t(text[0]) - 0xD800) << 10) + (char32_t(text[1]) - 0xDC00);
    else
        return {};
    std::string utf8;
    if (point < 0x80) {
        utf8 += static_cast<char>(point);
    } else if (point < 0x800) {
        utf8 += static_cast<char>(0xC0 | point >> 6);
        utf8 += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        utf8 += static_cast<char>(0xE0 | point >> 12);
        utf8 += static_cast<char>(0x80 | (point >> 6 & 0x3F));
        utf8 += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        utf8 += static_cast<char>(0xF0 | point >> 18);
        utf8 += static_cast<char>(0x80 | (point >> 12 & 0x3F));
        utf8 += static_cast<char>(0x80 | (point >> 6 & 0x3F));
        utf8 += static_cast<char>(0x80 | (point & 0x3F));
    }
    return utf8;
}
