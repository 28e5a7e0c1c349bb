#pragma once
// The station's products: which released procedure a part number is tested
// with, and how a scanned label is read. Kept in the station policy, so an
// operator's account cannot change it:
//
//   product = QVT-100-* | /srv/procedures/QVT-100_ProDes.txt
//   product = QVT-2??   | /srv/procedures/QVT-200_ProDes.txt
//   label_split = PN/SN
//   start_after_serial = off
//   max_attempts = 3
//
// A pattern is a plain glob: `*` stands for any run of characters, `?` for
// one, everything else for itself (case matters). Nothing of the file is
// ever taken as a regular expression. The first entry that matches, in the
// table's order, wins. Pure.

#include <QString>

#include <optional>
#include <vector>

namespace qvt {

struct ProductEntry {
  QString pattern;
  QString procedureFile;  // an absolute path
  bool operator==(const ProductEntry&) const = default;
};

// Whether `text` matches the glob `pattern` as a whole.
bool GlobMatches(const QString& pattern, const QString& text);

// The first entry whose pattern matches `partNumber`; null when none does.
const ProductEntry* MatchProduct(const std::vector<ProductEntry>& products, const QString& partNumber);

// What may stand in a pattern: printable characters without blanks, `|`
// or `=`; at most 64 of them. An empty result is success.
QString ProductPatternFault(const QString& pattern);
// An absolute path on one line. An empty result is success.
QString ProductFileFault(const QString& path);

// A `product = PATTERN | FILE` line's value read into an entry; nullopt
// with `error` set when it is not one.
std::optional<ProductEntry> ParseProductValue(const QString& value, QString* error);
QString ProductValueText(const ProductEntry& entry);

// How a label holding both the part number and the serial is cut:
// "PN/SN" says the part number comes first, then "/", then the serial.
struct LabelSplit {
  QString separator;       // empty: a label is one field
  bool partFirst = true;
};
// "PN<sep>SN" or "SN<sep>PN" with a separator of 1 to 8 characters; an
// empty text is no split. Nullopt when the text is neither.
std::optional<LabelSplit> ParseLabelSplit(const QString& text);

// What a scan said: a part number and a serial, either of them empty.
struct ScannedLabel {
  QString partNumber;
  QString serial;
  bool operator==(const ScannedLabel&) const = default;
};
// A label cut at the first separator. A scan without the separator (or with
// no split set) is one field, the part number; the caller knows whether it
// waits for a serial instead.
ScannedLabel SplitLabel(const QString& scan, const LabelSplit& split);

}  // namespace qvt
