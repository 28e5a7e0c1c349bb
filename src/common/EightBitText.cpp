/*
 * Converts text to and from one code page, with a fresh converter for each call.
 */
#include "common/EightBitText.h"

namespace qvt {

const EightBitText& EightBitText::System() {
  static const EightBitText system;
  return system;
}

QByteArray EightBitText::Encode(const QString& text) const {
  QStringEncoder encoder(encoding_);
  return encoder.encode(text);
}

QString EightBitText::Decode(const QByteArray& bytes) const {
  QStringDecoder decoder(encoding_);
  const QString text = decoder.decode(bytes);
  // Encoding back also catches bytes that decode without an error but would be written
  // differently.
  if (decoder.hasError() || Encode(text) != bytes) return QString::fromLatin1(bytes);
  return text;
}

}  // namespace qvt
