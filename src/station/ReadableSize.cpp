#include "station/ReadableSize.h"

#include <cmath>

namespace qvt {

namespace {
constexpr double kMillimetresPerInch = 25.4;
constexpr double kFallbackDiagonalInches = 24.0;
constexpr double kFallbackWidth = 1920.0;
constexpr double kFallbackHeight = 1080.0;
// Beyond these a reported size is a driver's placeholder, not a screen.
constexpr double kLeastBelievablePpi = 30.0;
constexpr double kMostBelievablePpi = 600.0;
}  // namespace

double FallbackPixelsPerInch() {
  return std::hypot(kFallbackWidth, kFallbackHeight) / kFallbackDiagonalInches;
}

std::optional<double> ScreenPixelsPerInch(int widthPixels, int heightPixels, double widthMillimetres,
                                          double heightMillimetres) {
  if (widthPixels <= 0 || heightPixels <= 0 || !(widthMillimetres > 0) || !(heightMillimetres > 0))
    return std::nullopt;
  const double diagonalPixels = std::hypot(double(widthPixels), double(heightPixels));
  const double diagonalInches = std::hypot(widthMillimetres, heightMillimetres) / kMillimetresPerInch;
  const double ppi = diagonalPixels / diagonalInches;
  if (ppi < kLeastBelievablePpi || ppi > kMostBelievablePpi) return std::nullopt;
  return ppi;
}

int CapHeightPixels(double millimetres, std::optional<double> pixelsPerInch) {
  const double ppi = pixelsPerInch.value_or(FallbackPixelsPerInch());
  // A hair of tolerance so that an exact figure is not pushed a pixel up by
  // the arithmetic.
  return static_cast<int>(std::ceil(millimetres / kMillimetresPerInch * ppi - 1e-9));
}

}  // namespace qvt
