#pragma once
// Whether the instrument's output may be on, judged from the traffic on the
// line alone, so that every path that starts or stops a test (a run, the stop
// before closing, the terminal page, a reconnect that stops a test left
// running) is seen the same way. It errs towards "on": the output counts as
// on from the moment "FUNC:TEST ON" is sent, and only the instrument's own
// word ("OK" at the end of the test, or "TEST OFF" to a query) turns it off.
// A line that goes away while the output may be on leaves it unknown, never
// off, until a connection hears the instrument say the test is off.

#include <QByteArray>

#include <functional>

namespace qvt {

enum class HighVoltage { Off, On, Unknown };

class HighVoltageTracker {
 public:
  HighVoltage State() const { return state_; }
  // Called after every change of State().
  void OnChange(std::function<void(HighVoltage)> handler) { onChange_ = std::move(handler); }

  // One write to the line, possibly several commands joined by ";:".
  void CommandWritten(const QByteArray& bytes);
  // Text read from the line, in whatever pieces it came.
  void TextReceived(const QByteArray& bytes);
  // The line was closed or lost.
  void LineClosed();
  // The line was opened again: what arrived before belongs to no command.
  void LineOpened();
  // Something outside the traffic (a mark left by an earlier connection)
  // says the output may be on: unknown until the instrument says "TEST OFF".
  void AssumeUnknown();

 private:
  void LineReceived(const QByteArray& line);
  void Set(HighVoltage state);

  HighVoltage state_ = HighVoltage::Off;
  QByteArray pending_;  // received text after the last line end
  std::function<void(HighVoltage)> onChange_;
};

}  // namespace qvt
