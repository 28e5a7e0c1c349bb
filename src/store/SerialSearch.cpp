/*
 * Cuts a searched text into distinct trigrams and, once the caller has counted how many recent
 * runs hold each, keeps the few rarest. The two quoting helpers make a text match literally in a
 * full-text query or a LIKE pattern.
 */
#include "store/SerialSearch.h"

#include <algorithm>

namespace qvt {

int CharacterCount(const QString& text) { return static_cast<int>(text.toUcs4().size()); }

QStringList Trigrams(const QString& text) {
  const QList<uint> characters = text.toUcs4();
  QStringList trigrams;
  // "ABCD" gives "ABC" and "BCD"; fewer than three characters give an empty list.
  for (qsizetype i = 0; i + kTrigramLength <= characters.size(); ++i) {
    const QString trigram = QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData() + i),
                                              kTrigramLength);
    if (!trigrams.contains(trigram)) trigrams << trigram;
  }
  return trigrams;
}

QString FullTextString(const QString& text) {
  QString quoted = text;
  quoted.replace(u'"', QStringLiteral("\"\""));
  return u'"' + quoted + u'"';
}

QString ContainsPattern(const QString& part, QChar escape) {
  QString pattern;
  pattern.reserve(part.size() + 4);
  pattern += u'%';
  for (const QChar c : part) {
    // With a backslash as `escape`, A_1 becomes %A\_1%.
    if (c == escape || c == u'%' || c == u'_') pattern += escape;
    pattern += c;
  }
  pattern += u'%';
  return pattern;
}

QStringList RarestTrigrams(std::vector<std::pair<QString, int>> counts, int window, int atMost) {
  // Equal counts keep the order given. With a window of 2048, a rarest count of 256 still passes
  // and 257 returns nothing.
  std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  // Past one run in eight, the runs it leaves are too many to look up one by
  // one faster than reading them all in order.
  if (counts.empty() || counts.front().second * 8 > std::max(window, 1)) return {};
  QStringList rarest;
  for (const auto& [trigram, count] : counts) {
    if (rarest.size() == atMost) break;
    rarest << trigram;
  }
  return rarest;
}

}  // namespace qvt
