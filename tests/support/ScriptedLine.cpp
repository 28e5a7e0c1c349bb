/*
 * Plays the instrument's side of a serial line in memory. A write is recorded, and its answer
 * joins the back of one queue that reads empty from the front, one piece per call.
 */
#include "support/ScriptedLine.h"

namespace qvt::test {

bool ScriptedLine::Open(const QString& deviceName) {
  device = deviceName;
  if (!openError.isEmpty()) return false;
  open = true;
  return true;
}

QByteArray ScriptedLine::ReadAvailable() {
  if (!open || pieces.empty()) return {};
  QByteArray piece = pieces.front();
  pieces.pop_front();
  return piece;
}

bool ScriptedLine::WaitForLineEnd(int timeoutMs) {
  waits.push_back(timeoutMs);
  if (!open) return false;
  for (const QByteArray& piece : pieces)
    if (piece.contains('\n')) return true;
  return false;
}

bool ScriptedLine::Write(const QByteArray& bytes) {
  if (!open) return false;
  QByteArray line = bytes;
  if (line.endsWith('\n')) line.chop(1);
  written << line;
  if (responder) {
    for (const QByteArray& piece : responder(line)) pieces.push_back(piece);
  } else if (replies.contains(line)) {
    // A line with no entry here queues nothing, like an instrument that stays silent.
    pieces.push_back(replies.value(line) + "\r\n");
  }
  return true;
}

}  // namespace qvt::test
