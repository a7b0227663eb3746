#pragma once
// Whether a scalar has a Unicode numeric value (Numeric_Type other than
// None): digits of every script, and the ideographs and fractions that
// stand for numbers.

namespace korvex::text {

bool hasNumericValue(char32_t c);

}  // namespace korvex::text
