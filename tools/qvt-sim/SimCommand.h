#pragma once
// One command of a received line, as the simulator's handlers see it.

#include <QByteArray>

#include <optional>

namespace qvtsim {

struct SimCommand {
  QByteArray header;    // upper case, without "?" ("MANU:STEP", "*IDN")
  QByteArray argument;  // text after the first blank, trimmed ("001", "ON")
  bool isQuery = false;
};

SimCommand ParseSimCommand(const QByteArray& text);

// A handler returns the reply line (without CR LF) for a query, nullopt for none.
using SimReply = std::optional<QByteArray>;

}  // namespace qvtsim
