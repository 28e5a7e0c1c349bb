/*
 * Stands in for a serial port by printing each written line to a stream and working out the reply
 * to a query at once, which then waits until ReadAvailable takes it.
 */
#include "cli/DryRunLine.h"

namespace qvt::cli {

DryRunLine::DryRunLine(const QByteArray& model, const QByteArray& firmware, std::FILE* out)
    : identity_(model + ",-," + firmware), out_(out) {}

bool DryRunLine::Open(const QString& deviceName) {
  name_ = deviceName;
  open_ = true;
  return true;
}

QByteArray DryRunLine::ReadAvailable() {
  QByteArray reply;
  reply.swap(reply_);
  return reply;
}

bool DryRunLine::Write(const QByteArray& bytes) {
  QByteArray line = bytes;
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
  ++linesWritten_;

  // With "A 5;:A?" the part before ";:" is stored as A -> 5 and no reply is queued. A later "A?"
  // then reads back 5, and a name that was never set reads 0.
  const qsizetype join = line.indexOf(";:");
  const QByteArray setting = join >= 0 ? line.left(join) : line;
  if (const qsizetype blank = setting.indexOf(' '); blank > 0 && !setting.endsWith('?'))
    values_.insert(setting.left(blank), setting.mid(blank + 1));
  if (join >= 0) return true;  // confirmed as sent: no reply is read
  if (line == "*IDN?") reply_ = identity_ + "\r\n";
  else if (line == "SYST:ERR?") reply_ = "0,No error\r\n";
  else if (line.endsWith('?')) reply_ = values_.value(line.chopped(1), "0") + "\r\n";
  return true;
}

}  // namespace qvt::cli
