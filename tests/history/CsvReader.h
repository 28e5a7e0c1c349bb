#pragma once
// An RFC 4180 reader, written apart from the writer: quoted fields may hold
// commas, doubled quotes and line breaks; records end in CR LF. Anything
// else (a stray quote, a bare CR or LF between records) is a format error.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qvt::test {

inline std::optional<std::vector<QStringList>> ReadCsv(const QString& text) {
  std::vector<QStringList> records;
  QStringList record;
  QString field;
  qsizetype i = 0;
  const qsizetype n = text.size();
  bool quoted = false;
  bool fieldStarted = false;
  while (i < n) {
    const QChar c = text[i];
    if (quoted) {
      if (c == u'"') {
        if (i + 1 < n && text[i + 1] == u'"') {
          field += u'"';
          i += 2;
          continue;
        }
        quoted = false;
        ++i;
        // After the closing quote only a separator or the record end may follow.
        if (i < n && text[i] != u',' && text[i] != u'\r') return std::nullopt;
        continue;
      }
      field += c;
      ++i;
      continue;
    }
    if (c == u'"') {
      if (fieldStarted || !field.isEmpty()) return std::nullopt;
      quoted = true;
      fieldStarted = true;
      ++i;
    } else if (c == u',') {
      record << field;
      field.clear();
      fieldStarted = false;
      ++i;
    } else if (c == u'\r') {
      if (i + 1 >= n || text[i + 1] != u'\n') return std::nullopt;
      record << field;
      records.push_back(record);
      record.clear();
      field.clear();
      fieldStarted = false;
      i += 2;
    } else if (c == u'\n') {
      return std::nullopt;
    } else {
      field += c;
      fieldStarted = true;
      ++i;
    }
  }
  if (quoted) return std::nullopt;
  if (!record.isEmpty() || fieldStarted || !field.isEmpty()) return std::nullopt;  // no final CR LF
  return records;
}

}  // namespace qvt::test
