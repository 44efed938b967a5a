/*
 * Converts lengths between twips and pixels and pulls a window that lies off every screen back
 * onto the nearest one. Both conversions end in saturated(). bringOnScreen measures the distance
 * to each screen with gap(), then lets fit() settle each axis on its own.
 */
#include "Geometry.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace tsm::settings {

namespace {

int saturated(double value) {
    // Converting NaN or an out-of-range double to int is undefined, so both are dealt with before
    // the cast.
    if (std::isnan(value)) return 0;
    value = std::round(value);
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

double usable(double dpi) {
    return dpi > 0 ? dpi : 96.0;
}

// Distance between two spans on one axis, 0 when they touch or overlap: 0..100 and 150..200 give
// 50. The sums are long long because edge plus size can exceed int.
long long gap(long long from, long long length, long long otherFrom, long long otherLength) {
    if (from + length <= otherFrom) return otherFrom - (from + length);
    if (otherFrom + otherLength <= from) return from - (otherFrom + otherLength);
    return 0;
}

// Strict comparisons: a window that only touches a screen's edge does not overlap it.
bool overlaps(const Rect& a, const Rect& b) {
    const long long ax = a.x, ay = a.y, bx = b.x, by = b.y;
    return ax < bx + b.width && bx < ax + a.width && ay < by + b.height && by < ay + a.height;
}

// Moves [from, from + length) into [lo, lo + room) as little as possible; shrinks it to fit.
void fit(int& from, int& length, int lo, int room) {
    length = std::min(length, room);
    // The length is cut first, so highest is never below lo, as clamp requires. An 800 wide window
    // at 2500 on a 0..1920 screen gets highest 1120 and moves there.
    const long long highest = static_cast<long long>(lo) + room - length;
    from = static_cast<int>(std::clamp<long long>(from, lo, highest));
}

}  // namespace

int twipsToPixels(double twips, double dpi) {
    return saturated(twips * usable(dpi) / kTwipsPerInch);
}

int pixelsToTwips(int pixels, double dpi) {
    return saturated(static_cast<double>(pixels) * kTwipsPerInch / usable(dpi));
}

Rect bringOnScreen(const Rect& window, std::span<const Rect> screens) {
    const Rect* nearest = nullptr;
    double nearestDistance = 0;
    for (const Rect& screen : screens) {
        if (screen.width <= 0 || screen.height <= 0) continue;
        if (overlaps(window, screen)) return window;
        const long long dx = gap(window.x, window.width, screen.x, screen.width);
        const long long dy = gap(window.y, window.height, screen.y, screen.height);
        const double distance = static_cast<double>(dx) * static_cast<double>(dx) +
                                static_cast<double>(dy) * static_cast<double>(dy);
        // Strictly less, so the first of equally near screens stays chosen.
        if (!nearest || distance < nearestDistance) {
            nearest = &screen;
            nearestDistance = distance;
        }
    }
    if (!nearest) return window;
    Rect out = window;
    fit(out.x, out.width, nearest->x, nearest->width);
    fit(out.y, out.height, nearest->y, nearest->height);
    return out;
}

}  // namespace tsm::settings
