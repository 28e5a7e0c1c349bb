#pragma once
// A QR code of a short text, as a square of dark and light modules, so the
// certificate can draw it as vector squares.

#include <QByteArray>

#include <vector>

namespace qvt {

struct QrMatrix {
  int width = 0;  // modules per side; 0: the text could not be encoded
  std::vector<bool> dark;  // row by row

  bool Dark(int x, int y) const { return dark[static_cast<size_t>(y * width + x)]; }
};

// Error correction level M (15 % of the code may be lost), byte mode.
QrMatrix EncodeQr(const QByteArray& utf8);

}  // namespace qvt
