#pragma once
// Command-line settings of the simulator.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qvtsim {

struct Fault {
  QString kind;  // silent, late, split, garbage, hangup, error, badmeas, nook, ...
  QString argument;
};

struct SimOptions {
  QString linkPath;
  QString stopFile;  // ends when it appears (or when the starter ends)
  QByteArray model = "QVT-4104";
  QByteArray serial = "SN0001";
  QByteArray firmware = "V3.02";
  double timeScale = 1.0;
  QString logPath;
  std::vector<Fault> faults;
  QStringList verdicts;  // verdict plan, e.g. PASS,FAIL,HI
  // Bytes take the time the program's baud rate gives them, both ways.
  bool lineTime = false;
  // Where the step memory is written when the simulator ends; empty: nowhere.
  QString memoryPath;

  const Fault* FindFault(const QString& kind) const {
    for (const Fault& f : faults)
      if (f.kind == kind) return &f;
    return nullptr;
  }
  // Whole-number argument of a fault, or fallback when absent or malformed.
  int FaultNumber(const QString& kind, int fallback) const {
    const Fault* f = FindFault(kind);
    if (!f) return fallback;
    bool ok = false;
    const int n = f->argument.toInt(&ok);
    return ok ? n : fallback;
  }
};

// "KIND" or "KIND:ARG"; the argument may itself hold colons ("error:3:26").
Fault ParseFault(const QString& text);

}  // namespace qvtsim
