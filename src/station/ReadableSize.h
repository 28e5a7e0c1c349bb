#pragma once
// How large a text must be drawn to be read from across the line: a height
// of capitals in millimetres, turned into pixels of the screen it is shown
// on. Pure arithmetic; the widget measures the font.

#include <optional>

namespace qvt {

// Capitals this high read from 3 m.
inline constexpr double kReadableCapMillimetres = 20.0;

// The screen the station is built for when the screen does not say: 24
// inches across, 1920 x 1080 (about 91.8 pixels per inch).
double FallbackPixelsPerInch();

// Pixels per inch from what the screen reports: its pixels and its size in
// millimetres. Empty when the size is unknown or not believable (a driver
// reporting 0 mm, or a "screen" of 1 cm or 10 m).
std::optional<double> ScreenPixelsPerInch(int widthPixels, int heightPixels, double widthMillimetres,
                                          double heightMillimetres);

// Whole pixels, rounded up, for capitals `millimetres` high at `pixelsPerInch`
// (the fallback when empty).
int CapHeightPixels(double millimetres, std::optional<double> pixelsPerInch);

}  // namespace qvt
