// Writes a valid procedure of 100 steps (the four functions in turn) for a
// QVT-4104, the largest file qvt-run check has to read.

#include "designer/ProcedureFile.h"
#include "designer/StepDefaults.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString path = QCoreApplication::arguments().value(1);
  const QByteArray model = "QVT-4104";
  const QStringList functions = {"ACW", "DCW", "IR", "GB"};
  qvt::StepTable table;
  table.SetRowCount(qvt::kMaxStepCount + 1);
  for (int row = 1; row <= qvt::kMaxStepCount; ++row) {
    const QString function = functions[(row - 1) % functions.size()];
    qvt::FillDefaultStep(table, row);
    table.SetCell(row, qvt::kFunction, function);
    qvt::ApplyFunctionDefaults(table, row, function, model);
  }
  table.RenumberSteps();
  QString error;
  const qvt::ProcedureFileHeader header{QDateTime::currentDateTime(), path, "Version:1.250612", {}};
  if (!qvt::WriteProcedureFile(path, qvt::FormatProcedureFile(table, header), &error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  return 0;
}
