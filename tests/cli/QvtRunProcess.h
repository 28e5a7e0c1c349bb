#pragma once
// qvt-run started as a process for the end-to-end tests: in a home of its
// own (no station settings, no QVT_STORE of the machine's user) unless the
// test gives it an environment.

#include "designer/ProcedureFile.h"
#include "designer/StepDefaults.h"
#include "designer/StepTable.h"
#include "support/QvtRunProcess.h"

#include <QDateTime>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

namespace qvt::test {

inline constexpr int kRunTimeoutMs = 120000;
inline const QByteArray kModel = "QVT-4104";

using Outcome = QvtRunOutcome;

// A home folder of its own, and no store chosen by the environment.
inline QProcessEnvironment IsolatedEnvironment(const QString& home) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("QVT_STORE"));
  environment.insert(QStringLiteral("HOME"), home);
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
  return environment;
}

inline const QString& IsolatedHome() {
  static QTemporaryDir home;
  static const QString path = home.path();
  return path;
}

inline Outcome RunQvtRun(const QStringList& arguments,
                         const QProcessEnvironment& environment = IsolatedEnvironment(IsolatedHome())) {
  return RunQvtRunToEnd(QStringLiteral(QVT_RUN_BINARY), arguments, kRunTimeoutMs, environment);
}

// `input` is all it finds on standard input.
inline Outcome RunQvtRun(const QStringList& arguments, const QByteArray& input) {
  return RunQvtRunToEnd(QStringLiteral(QVT_RUN_BINARY), arguments, kRunTimeoutMs,
                        IsolatedEnvironment(IsolatedHome()), input);
}

// Steps given as "FUNCTION" or "FUNCTION/PassHold/FailMode", the model's defaults otherwise.
inline StepTable Procedure(const QStringList& steps) {
  StepTable table;
  table.SetRowCount(static_cast<int>(steps.size()) + 1);
  for (int row = 1; row <= steps.size(); ++row) {
    const QStringList parts = steps[row - 1].split(u'/');
    FillDefaultStep(table, row);
    table.SetCell(row, kFunction, parts[0]);
    ApplyFunctionDefaults(table, row, parts[0], kModel);
    if (parts.size() == 3) {
      table.SetCell(row, kPassHold, parts[1]);
      table.SetCell(row, kFailMode, parts[2]);
    }
  }
  table.RenumberSteps();
  return table;
}

inline QString WriteProcedure(const QTemporaryDir& dir, const QString& name, const StepTable& table) {
  const QString path = dir.filePath(name + QStringLiteral("_ProDes.txt"));
  QString error;
  const ProcedureFileHeader header{QDateTime::currentDateTime(), path, "Version:1.250612", {}};
  if (!WriteProcedureFile(path, FormatProcedureFile(table, header), &error)) return {};
  return path;
}

inline QStringList SimArgs(const QStringList& extra) {
  return QStringList{QStringLiteral("--model"), QString::fromLatin1(kModel),
                     QStringLiteral("--time-scale"), QStringLiteral("0.01")} + extra;
}

}  // namespace qvt::test
