#include "cli/ProcedureRefusal.h"

#include "designer/ProcedureFile.h"
#include "link/Identification.h"
#include "loader/ProcedureLoader.h"
#include "validation/ColumnRules.h"
#include "validation/ProcedureCheck.h"

#include <algorithm>
#include <cctype>

namespace qvt::cli {

namespace {

struct Problem {
  int row;
  int column;
  QString message;
};

}  // namespace

QString ColumnName(int column) {
  const QString name = ProcedureFileColumnName(column);
  return name.isEmpty() ? QString::number(column) : name;
}

bool FirmwareExtendsRange(const QByteArray& model, const QString& firmware) {
  const AcceptedModel* accepted = FindAcceptedModel(model);
  if (!accepted || firmware.isEmpty()) return false;
  QByteArray text = firmware.toLatin1();
  if (!text.isEmpty() && (std::isdigit(static_cast<unsigned char>(text[0])) != 0)) text.prepend('V');
  // Read exactly as the identification reply is read.
  const Identity id = ParseIdentification(model + ",-," + text);
  return id.firmwareNumber >= accepted->firmwareThreshold;
}

QStringList ProcedureProblems(const QString& fileName, const StepTable& table,
                              const ModelUnderCheck& model) {
  std::vector<Problem> problems;
  const RuleContext context = RuleContextFor(model.model, model.fwExtendedRange, false);
  for (const CellProblem& p : CheckProcedureCells(table, model.model, context))
    problems.push_back({p.row, p.column, p.message});
  // The load stops at the first field of a step it may not send (a function
  // the model lacks refuses every field after it): that one is named.
  int lastRefusedRow = 0;
  for (const UnsendableField& f : FindUnsendableFields(table, model.model, false)) {
    if (f.row == lastRefusedRow) continue;
    lastRefusedRow = f.row;
    const bool alreadyNamed = std::any_of(problems.begin(), problems.end(), [&](const Problem& p) {
      return p.row == f.row && p.column == f.column;
    });
    if (!alreadyNamed) problems.push_back({f.row, f.column, f.message});
  }
  std::stable_sort(problems.begin(), problems.end(), [](const Problem& a, const Problem& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });
  QStringList lines;
  for (const Problem& p : problems)
    lines.append(QStringLiteral("%1:%2:%3: %4").arg(fileName).arg(p.row).arg(ColumnName(p.column), p.message));
  return lines;
}

}  // namespace qvt::cli
