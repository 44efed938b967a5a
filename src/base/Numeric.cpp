/*
 * Checks a text against the number grammar by hand and only then converts it, so from_chars sees
 * nothing but a complete number with a point as separator.
 */
#include "Numeric.h"

#include <charconv>
#include <cmath>
#include <string>

namespace tsm {

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return trimRightBlanks(s);
}

std::string_view trimRightBlanks(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

std::optional<double> parseNumeric(std::string_view text) {
    const std::string_view t = trimBlanks(text);
    std::size_t i = 0;
    // Moves i past a run of digits and returns its length, so an empty run can be told apart.
    auto digits = [&] {
        const std::size_t from = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        return i - from;
    };
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t count = digits();
    if (i < t.size() && (t[i] == '.' || t[i] == ',')) {
        ++i;
        count += digits();
    }
    // One digit on either side of the separator is enough: "5." and ",5" pass, "." does not.
    if (count == 0) return std::nullopt;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (digits() == 0) return std::nullopt;
    }
    if (i != t.size()) return std::nullopt;
    std::string normal(t);
    for (char& c : normal)
        if (c == ',') c = '.';
    // from_chars rejects a leading plus, so " +1,5 " reaches it as "1.5".
    if (normal.front() == '+') normal.erase(0, 1);
    // from_chars, unlike strtod, does not depend on the locale that a Qt program sets.
    double value = 0;
    const auto [end, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    // 1e999 fits the grammar but is out of range here, so it gives nullopt.
    if (ec != std::errc() || end != normal.data() + normal.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double roundHalfEven(double value) {
    return std::nearbyint(value);
}

}  // namespace tsm
