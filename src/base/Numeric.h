#pragma once
// The number reading of the tag fields: a text counts as numeric when, once blanks at both ends
// are removed, it reads completely as a decimal number: an optional sign, digits with an
// optional decimal separator ("." or ",") and fraction, an optional exponent.

#include <optional>
#include <string_view>

namespace tsm {

std::optional<double> parseNumeric(std::string_view text);

// Rounds to the nearest whole number, halves to the even neighbour (2.5 gives 2, 3.5 gives 4).
double roundHalfEven(double value);

std::string_view trimBlanks(std::string_view s);
std::string_view trimRightBlanks(std::string_view s);

}  // namespace tsm
