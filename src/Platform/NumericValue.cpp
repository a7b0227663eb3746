/*
 * Compares ICU's numeric value for the scalar with its no-value marker.
 */
#include "Platform/NumericValue.hpp"

#include <unicode/uchar.h>

namespace korvex::text {

bool hasNumericValue(char32_t c) { return u_getNumericValue(static_cast<UChar32>(c)) != U_NO_NUMERIC_VALUE; }

}  // namespace korvex::text
