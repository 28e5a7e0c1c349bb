/*
 * Finds the product entry a part number belongs to, and cuts a scanned label into part number and
 * serial. Policy text comes in through ParseProductValue and ParseLabelSplit, which refuse what
 * does not fit; MatchProduct and SplitLabel then work on the parsed values. ProductValueText
 * writes an entry back in the form ParseProductValue reads. Nothing is kept between calls.
 */
#include "access/ProductTable.h"

#include <QDir>

namespace qvt {

namespace {
constexpr int kMaxPatternLength = 64;
constexpr int kMaxSeparatorLength = 8;
const QString kPartWord = QStringLiteral("PN");
const QString kSerialWord = QStringLiteral("SN");
}  // namespace

// After a mismatch the last `*` takes one more character and matching resumes behind it. With
// QVT-*1 against QVT-101 the first 1 uses up the pattern too early, so `*` grows over "1" and "0"
// until the last 1 fits.
bool GlobMatches(const QString& pattern, const QString& text) {
  // Greedy with one step back to the last `*`: linear in practice, and no
  // pattern of the file can make it run away.
  qsizetype p = 0, t = 0, starP = -1, starT = 0;
  while (t < text.size()) {
    // A `*` in the text must not use up the pattern's `*` as a plain character.
    if (p < pattern.size() && (pattern[p] == u'?' || (pattern[p] != u'*' && pattern[p] == text[t]))) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starT = t;
    } else if (starP >= 0) {
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

// The result points into `products`, so it is good only while that vector is unchanged.
const ProductEntry* MatchProduct(const std::vector<ProductEntry>& products, const QString& partNumber) {
  // A pattern of just `*` would otherwise match an empty part number.
  if (partNumber.isEmpty()) return nullptr;
  for (const ProductEntry& entry : products)
    if (GlobMatches(entry.pattern, partNumber)) return &entry;
  return nullptr;
}

QString ProductPatternFault(const QString& pattern) {
  if (pattern.isEmpty()) return QStringLiteral("a product needs a part number or pattern");
  if (pattern.size() > kMaxPatternLength)
    return QStringLiteral("a part number pattern has at most %1 characters").arg(kMaxPatternLength);
  for (QChar c : pattern)
    if (!c.isPrint() || c.isSpace() || c == u'|' || c == u'=')
      return QStringLiteral("a part number pattern holds no blanks, \"|\" or \"=\"");
  return {};
}

QString ProductFileFault(const QString& path) {
  if (path.isEmpty() || path.contains(u'\n') || path.contains(u'\r'))
    return QStringLiteral("a product needs the path of its procedure file");
  if (!QDir::isAbsolutePath(path)) return QStringLiteral("the procedure file of a product is an absolute path");
  return {};
}

std::optional<ProductEntry> ParseProductValue(const QString& value, QString* error) {
  // Cut at the first bar: a pattern cannot hold one, but a path may.
  const qsizetype bar = value.indexOf(u'|');
  if (bar < 0) {
    *error = QStringLiteral("a product is \"product = PATTERN | FILE\"");
    return std::nullopt;
  }
  ProductEntry entry{value.left(bar).trimmed(), value.mid(bar + 1).trimmed()};
  *error = ProductPatternFault(entry.pattern);
  if (error->isEmpty()) *error = ProductFileFault(entry.procedureFile);
  if (!error->isEmpty()) return std::nullopt;
  return entry;
}

QString ProductValueText(const ProductEntry& entry) {
  return entry.pattern + QStringLiteral(" | ") + entry.procedureFile;
}

std::optional<LabelSplit> ParseLabelSplit(const QString& text) {
  if (text.isEmpty()) return LabelSplit{};
  const bool partFirst = text.startsWith(kPartWord) && text.endsWith(kSerialWord);
  const bool serialFirst = text.startsWith(kSerialWord) && text.endsWith(kPartWord);
  if (!partFirst && !serialFirst) return std::nullopt;
  // What stands between the two words: PN/SN has 5 characters, which leaves 1, the slash. PNSN
  // leaves none and is refused.
  const QString separator = text.mid(2, text.size() - 4);
  if (separator.isEmpty() || separator.size() > kMaxSeparatorLength) return std::nullopt;
  for (QChar c : separator)
    if (!c.isPrint()) return std::nullopt;
  return LabelSplit{separator, partFirst};
}

ScannedLabel SplitLabel(const QString& scan, const LabelSplit& split) {
  const QString text = scan.trimmed();
  // indexOf finds an empty separator at 0, which would push the whole scan into the second field.
  const qsizetype at = split.separator.isEmpty() ? -1 : text.indexOf(split.separator);
  if (at < 0) return {text, {}};
  const QString first = text.left(at).trimmed();
  const QString second = text.mid(at + split.separator.size()).trimmed();
  return split.partFirst ? ScannedLabel{first, second} : ScannedLabel{second, first};
}

}  // namespace qvt
