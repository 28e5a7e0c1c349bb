/*
 * Keeps the display and buzzer settings and registers a setter and a "?" query for each. One
 * SystemState is shared by all these handlers and lives as long as they do. The Register helpers
 * take a pointer to the member they serve, so one helper covers settings of the same kind. A
 * refused argument, whether malformed or out of range, leaves the setting as it was and queues
 * -222; setters send no reply.
 */
#include "SystemCommands.h"

#include "SimInstrument.h"

#include <QRegularExpression>

#include <cmath>
#include <memory>

namespace qvtsim {

namespace {

// The instrument's own defaults.
struct SystemState {
  int contrast = 5;    // 1..8
  int brightness = 2;  // 1 = dark, 2 = bright
  bool passSound = true;
  bool failSound = true;
  int passTenths = 5;  // buzzer times in tenths of a second, 0.5 .. 999.9 s
  int failTenths = 5;
};

constexpr int kDataOutOfRange = -222;
constexpr int kMinTenths = 5;
constexpr int kMaxTenths = 9999;

// A whole number as the instrument's parser takes it: digits only.
bool ParseLevel(const QByteArray& argument, int low, int high, int* level) {
  // Leading zeros are fine ("008" is 8), signs and blanks are not. Three digits at most also keep
  // toInt from overflowing.
  static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
  if (!digits.match(QString::fromLatin1(argument)).hasMatch()) return false;
  const int value = argument.toInt();
  if (value < low || value > high) return false;
  *level = value;
  return true;
}

// Seconds with '.' as point; cut (not rounded) to the display's tenths, as
// the front panel shows them.
bool ParseTenths(const QByteArray& argument, int* tenths) {
  static const QRegularExpression number(QStringLiteral("^([0-9]{1,4})(\\.[0-9]*)?$|^\\.[0-9]+$"));
  if (!number.match(QString::fromLatin1(argument)).hasMatch()) return false;
  const double seconds = argument.toDouble();
  // The range is checked after the cut: "0.59" is stored as 5 tenths and "999.99" as 9999, while
  // "0.49" gives 4 and is refused. The 1e-6 keeps a product that lands just under a whole tenth
  // from losing it.
  const int value = static_cast<int>(std::floor(seconds * 10.0 + 1e-6));
  if (value < kMinTenths || value > kMaxTenths) return false;
  *tenths = value;
  return true;
}

// Fixed width with three digits before the point: 5 gives "000.5 S", 1234 gives "123.4 S".
QByteArray TimeReply(int tenths) {
  return QByteArray::number(tenths / 10).rightJustified(3, '0') + '.' +
         QByteArray::number(tenths % 10) + " S";
}

using StatePtr = std::shared_ptr<SystemState>;

void RegisterLevel(SimInstrument& sim, StatePtr state, const QByteArray& header, int high,
                   int SystemState::*level) {
  sim.Register(header, [&sim, state, high, level](const SimCommand& c) -> SimReply {
    // ParseLevel writes through the pointer only after its checks, so a bad value cannot reach the
    // state.
    if (!ParseLevel(c.argument, 1, high, &((*state).*level))) sim.PushError(kDataOutOfRange);
    return std::nullopt;
  });
  // HandleLine looks for the "?" key first, so a query comes here and does not run the setter with
  // an empty argument.
  sim.Register(header + '?', [state, level](const SimCommand&) -> SimReply {
    return QByteArray::number((*state).*level);
  });
}

void RegisterSound(SimInstrument& sim, StatePtr state, const QByteArray& header,
                   bool SystemState::*on) {
  sim.Register(header, [&sim, state, on](const SimCommand& c) -> SimReply {
    // The word is accepted in either case, but 1 and 0 are refused.
    const QByteArray word = c.argument.toUpper();
    if (word == "ON") {
      (*state).*on = true;
    } else if (word == "OFF") {
      (*state).*on = false;
    } else {
      sim.PushError(kDataOutOfRange);
    }
    return std::nullopt;
  });
  sim.Register(header + '?', [state, on](const SimCommand&) -> SimReply {
    return (*state).*on ? QByteArray("ON") : QByteArray("OFF");
  });
}

void RegisterTime(SimInstrument& sim, StatePtr state, const QByteArray& header,
                  int SystemState::*tenths) {
  sim.Register(header, [&sim, state, tenths](const SimCommand& c) -> SimReply {
    if (!ParseTenths(c.argument, &((*state).*tenths))) sim.PushError(kDataOutOfRange);
    return std::nullopt;
  });
  sim.Register(header + '?', [state, tenths](const SimCommand&) -> SimReply {
    return TimeReply((*state).*tenths);
  });
}

}  // namespace

void RegisterSystemCommands(SimInstrument& sim) {
  // Each call starts from the defaults with a state of its own; calling again for the same
  // instrument replaces the handlers and so resets the settings.
  auto state = std::make_shared<SystemState>();
  RegisterLevel(sim, state, "SYST:LCD:CONT", 8, &SystemState::contrast);
  RegisterLevel(sim, state, "SYST:LCD:BRIG", 2, &SystemState::brightness);
  RegisterSound(sim, state, "SYST:BUZZ:PSOUND", &SystemState::passSound);
  RegisterSound(sim, state, "SYST:BUZZ:FSOUND", &SystemState::failSound);
  RegisterTime(sim, state, "SYST:BUZZ:PTIM", &SystemState::passTenths);
  RegisterTime(sim, state, "SYST:BUZZ:FTIM", &SystemState::failTenths);
}

}  // namespace qvtsim
