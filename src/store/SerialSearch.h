#pragma once
// Finding runs by a part of the DUT serial through a trigram index. The
// index only narrows the runs down; the store's case-insensitive "contains"
// test still decides, so a search finds exactly what reading every run
// would. These are the rules of that narrowing, apart from any SQL.

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace qvt {

// A search shorter than this (in characters, not UTF-16 units) has no
// trigram and reads every run.
inline constexpr int kTrigramLength = 3;
// How many of the newest runs tell how common a trigram is.
inline constexpr int kSerialWindow = 2048;

int CharacterCount(const QString& text);

// Every distinct run of three characters in `text`, in order.
QStringList Trigrams(const QString& text);

// `text` as a string the full-text query syntax takes literally.
QString FullTextString(const QString& text);

// A LIKE pattern that matches text containing `part`, with `escape`
// escaping the pattern characters.
QString ContainsPattern(const QString& part, QChar escape);

// The fewest trigrams that narrow the runs down best: the `at most` rarest,
// by how many of the newest `window` runs hold each. Empty when even the
// rarest is in so many runs that reading every run is quicker.
QStringList RarestTrigrams(std::vector<std::pair<QString, int>> counts, int window, int atMost = 3);

}  // namespace qvt
