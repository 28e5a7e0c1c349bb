#pragma once
// The verdict colours operators know from the result grid, as 0xRRGGBB
// numbers: the grid, the station's panels, the history list and the
// certificates all paint a verdict in these, each making its colour object
// where it paints.

namespace qvt::verdictrgb {

inline constexpr unsigned kPass = 0x00ff00;     // lime
inline constexpr unsigned kNotPass = 0xff0000;  // red
inline constexpr unsigned kStop = 0xffff00;     // yellow, like the grid's idle highlight
// A run the instrument or the line ended: neither a failure nor a stop.
inline constexpr unsigned kError = 0xff8c00;    // orange
inline constexpr unsigned kText = 0x000000;     // the text on any of them
// FAIL where it must also read without colour (a monochrome print, a big
// screen seen from afar): white bold text on a deep red (grey 40 of 255, far
// from white) inside a black outline.
inline constexpr unsigned kFailStrong = 0x960000;
inline constexpr unsigned kFailStrongText = 0xffffff;
inline constexpr unsigned kFailOutline = 0x000000;

}  // namespace qvt::verdictrgb
