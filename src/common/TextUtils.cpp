/*
 * Cuts, trims, tests and converts short texts, mostly in a byte and a QString form that follow the
 * same rule. Both Substring forms share one template, and LastTwoChars relies on its clamping. The
 * number conversions use the C locale, so a cell typed with a decimal comma has to pass
 * NormalizeNumberText before ParseDecimal.
 */
#include "common/TextUtils.h"

#include "common/DecimalRounding.h"

#include <QLocale>

namespace qvt {

namespace {

template <typename Text>
Text SubstringOf(const Text& text, int start, int count) {
  if (count < 1) return Text();
  // A raised start leaves the count alone: "ABCDE" from -2 for 3 gives "ABC".
  if (start < 1) start = 1;
  if (start > text.size()) return Text();
  return text.mid(start - 1, count);
}

bool IsBlankOrControl(unsigned code) { return code <= 0x20; }

}  // namespace

QByteArray Substring(const QByteArray& text, int start, int count) {
  return SubstringOf(text, start, count);
}

QString Substring(const QString& text, int start, int count) {
  return SubstringOf(text, start, count);
}

QByteArray LastTwoChars(const QByteArray& text) {
  // "ABCD" starts at 3 and gives "CD"; "A" starts at 0, which Substring raises to 1.
  return Substring(text, static_cast<int>(text.size()) - 1, 2);
}

QByteArray TrimText(const QByteArray& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && IsBlankOrControl(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && IsBlankOrControl(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.mid(begin, end - begin);
}

QString TrimText(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && IsBlankOrControl(text[begin].unicode())) ++begin;
  while (end > begin && IsBlankOrControl(text[end - 1].unicode())) --end;
  return text.mid(begin, end - begin);
}

QByteArray UpperText(const QByteArray& text) { return text.toUpper(); }

// Follows the default locale, so under a Turkish one "i" becomes a dotted capital; the byte form
// changes ASCII letters only.
QString UpperText(const QString& text) { return QLocale().toUpper(text); }

bool IsNumericText(const QByteArray& text) {
  if (text.isEmpty()) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || c == '.')) return false;
  }
  return true;
}

// Compares with the ASCII digits themselves, so digits of other scripts are refused. A lone "."
// passes, so this does not prove that the text converts.
bool IsNumericText(const QString& text) {
  if (text.isEmpty()) return false;
  for (QChar c : text) {
    if (!((c >= u'0' && c <= u'9') || c == u'.')) return false;
  }
  return true;
}

QString NormalizeNumberText(const QString& text, bool commaDecimalLocale) {
  if (text.isEmpty()) return QStringLiteral("0");
  if (!commaDecimalLocale) return text;
  QString result = text;
  // "1,5" becomes "1.5", while "1.234,5" becomes "1.234.5", which ParseDecimal refuses.
  result.replace(u',', u'.');
  return TrimText(result);
}

QString FormatFixed(double value, int decimals) { return FixedDecimalText(value, decimals); }

bool ParseDecimal(const QString& text, double* value) {
  bool ok = false;
  const double parsed = QLocale::c().toDouble(text, &ok);
  // On failure the caller's value keeps what it held; a null pointer asks only whether the text
  // converts.
  if (ok && value) *value = parsed;
  return ok;
}

bool ParseWholeNumber(const QString& text, int* value) {
  bool ok = false;
  const int parsed = QLocale::c().toInt(text, &ok);
  if (ok && value) *value = parsed;
  return ok;
}

}  // namespace qvt
