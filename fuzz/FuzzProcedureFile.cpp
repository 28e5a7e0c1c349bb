/*
 * Parses arbitrary bytes as a procedure, then formats the table and parses it again, trapping when
 * the step limit is exceeded or the two step counts differ.
 */
#include "designer/ProcedureFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const qvt::ProcedureReadResult read = qvt::ParseProcedureText(bytes);
  if (read.table.StepCount() > qvt::kMaxStepCount) __builtin_trap();
  // Whatever was read must be writable and readable again.
  const qvt::ProcedureFileHeader header{QDateTime(QDate(2025, 1, 1), QTime(0, 0)),
                                        QStringLiteral("/f_ProDes.txt"), "Version:1", {}};
  const qvt::ProcedureReadResult again =
      qvt::ParseProcedureText(qvt::FormatProcedureFile(read.table, header));
  // Compares the number of steps, not the contents of their cells.
  if (again.table.StepCount() != read.table.StepCount()) __builtin_trap();
  return 0;
}
