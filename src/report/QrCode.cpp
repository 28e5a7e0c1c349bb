#include "report/QrCode.h"

#ifdef QVT_HAVE_QRENCODE
#include <qrencode.h>
#endif

namespace qvt {

QrMatrix EncodeQr(const QByteArray& utf8) {
  QrMatrix matrix;
#ifndef QVT_HAVE_QRENCODE
  Q_UNUSED(utf8);
  return matrix;
#else
  QRcode* code = QRcode_encodeData(static_cast<int>(utf8.size()),
                                   reinterpret_cast<const unsigned char*>(utf8.constData()), 0, QR_ECLEVEL_M);
  if (!code) return matrix;
  matrix.width = code->width;
  matrix.dark.resize(static_cast<size_t>(code->width) * static_cast<size_t>(code->width));
  // The lowest bit of each byte is the module's colour; the others say what
  // the module is part of.
  for (size_t i = 0; i < matrix.dark.size(); ++i) matrix.dark[i] = (code->data[i] & 1) != 0;
  QRcode_free(code);
  return matrix;
#endif
}

}  // namespace qvt
