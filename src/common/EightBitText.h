#pragma once
// The 8-bit text of the procedure and result files: the system's 8-bit code
// page, the ANSI code page on Windows and UTF-8 on Linux. A folder name with
// letters outside ASCII is then written as the system's own tools read it.

#include <QByteArray>
#include <QString>
#include <QStringConverter>

namespace qvt {

class EightBitText {
 public:
  // Another code page stands in for the system's in tests.
  explicit EightBitText(QStringConverter::Encoding encoding = QStringConverter::System)
      : encoding_(encoding) {}
  static const EightBitText& System();

  // A character the code page lacks becomes what the system puts for it.
  QByteArray Encode(const QString& text) const;
  // Reads what Encode writes; bytes that are no text in the code page are
  // taken one character per byte, so nothing is lost.
  QString Decode(const QByteArray& bytes) const;

 private:
  QStringConverter::Encoding encoding_;
};

}  // namespace qvt
