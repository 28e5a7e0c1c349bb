#pragma once
// A scripted-line responder that keeps the six utility values the way the
// instrument does: set commands store, queries report, times in "000.0 S".

#include "support/ScriptedLine.h"

#include <QHash>

#include <deque>

namespace qvt::test {

struct FakeUtilityInstrument {
  QHash<QByteArray, QByteArray> values{
      {"SYST:LCD:CONT", "5"},          {"SYST:LCD:BRIG", "2"},
      {"SYST:BUZZ:PSOUND", "ON"},      {"SYST:BUZZ:FSOUND", "ON"},
      {"SYST:BUZZ:PTIM", "000.5 S"},   {"SYST:BUZZ:FTIM", "000.5 S"},
  };
  // Replies that stand in for a value's reply, one per query, before it is reported.
  QHash<QByteArray, std::deque<QByteArray>> scripted;

  void Attach(ScriptedLine& line) {
    line.responder = [this](const QByteArray& text) { return Respond(text); };
  }

  QByteArrayList Respond(const QByteArray& text) {
    QByteArray replies;
    for (QByteArray part : text.split(';')) {
      if (part.startsWith(':')) part.remove(0, 1);
      if (part.endsWith('?')) {
        const QByteArray header = part.chopped(1);
        std::deque<QByteArray>& queue = scripted[header];
        if (!queue.empty()) {
          replies += queue.front() + "\r\n";
          queue.pop_front();
        } else {
          replies += values.value(header) + "\r\n";
        }
        continue;
      }
      const qsizetype blank = part.indexOf(' ');
      if (blank < 0) continue;
      const QByteArray header = part.left(blank);
      const QByteArray argument = part.mid(blank + 1);
      if (header.endsWith("TIM"))
        values[header] = QString::asprintf("%05.1f S", argument.toDouble()).toLatin1();
      else
        values[header] = argument;
    }
    if (replies.isEmpty()) return {};
    return {replies};
  }
};

}  // namespace qvt::test
