#pragma once
// Window geometry: the settings store it in twips (1/1440 inch), the window system works in
// pixels at a logical resolution in dots per inch. A resolution that is not above 0 counts as 96.
// Pixel values saturate at the range of int.
//
// Below 1440 dots per inch a whole number of pixels survives the trip to whole twips and back
// unchanged.

#include <span>

namespace tsm::settings {

inline constexpr double kTwipsPerInch = 1440.0;

// Rounded to the nearest whole pixel, halves away from zero.
int twipsToPixels(double twips, double dpi);
// Rounded to the nearest whole twip.
int pixelsToTwips(int pixels, double dpi);

// A rectangle in pixels: the left and top edges and the size.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The window unchanged when any part of it lies on a screen (or there is no screen with an
// area). Otherwise it is moved onto the screen nearest to it (the smallest gap between the two
// rectangles; the first of equal ones), as little as it takes to lie wholly on it, and made only
// as much smaller as that screen needs.
Rect bringOnScreen(const Rect& window, std::span<const Rect> screens);

}  // namespace tsm::settings
