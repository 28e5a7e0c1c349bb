/*
 * Collects the reasons why a step table may not go to a model and turns them into text lines or
 * JSON objects. FindProcedureProblems does the work by merging two checks, one of the cells and
 * one of the fields the load could not send, into one sorted list. ProblemsForEveryModel runs it
 * for each accepted model, and the formatting functions below only read its results.
 */
#include "cli/ProcedureRefusal.h"

#include "designer/ProcedureFile.h"
#include "link/Identification.h"
#include "loader/ProcedureLoader.h"
#include "validation/ColumnRules.h"
#include "validation/ProcedureCheck.h"

#include <algorithm>
#include <cctype>

namespace qvt::cli {

// A column without a header name is given by its number, so a problem still points at a place.
QString ColumnName(int column) {
  const QString name = ProcedureFileColumnName(column);
  return name.isEmpty() ? QString::number(column) : name;
}

bool FirmwareExtendsRange(const QByteArray& model, const QString& firmware) {
  const AcceptedModel* accepted = FindAcceptedModel(model);
  // An unknown model or an empty firmware text counts as not extended, the narrower assumption.
  if (!accepted || firmware.isEmpty()) return false;
  QByteArray text = firmware.toLatin1();
  // "3.02" becomes "V3.02", and the parser then sees the model, "-" and "V3.02" as parts of one
  // reply. The cast is needed because isdigit is undefined for negative char values.
  if (!text.isEmpty() && (std::isdigit(static_cast<unsigned char>(text[0])) != 0)) text.prepend('V');
  // Read exactly as the identification reply is read.
  const Identity id = ParseIdentification(model + ",-," + text);
  // The threshold itself already counts as extended.
  return id.firmwareNumber >= accepted->firmwareThreshold;
}

std::vector<ProcedureProblem> FindProcedureProblems(const StepTable& table, const ModelUnderCheck& model) {
  std::vector<ProcedureProblem> problems;
  const RuleContext context = RuleContextFor(model.model, model.fwExtendedRange, false);
  for (const CellProblem& p : CheckProcedureCells(table, model.model, context))
    problems.push_back({p.row, p.column, p.message});
  // The load stops at the first field of a step it may not send (a function
  // the model lacks refuses every field after it): that one is named.
  int lastRefusedRow = 0;
  for (const UnsendableField& f : FindUnsendableFields(table, model.model, false)) {
    // Works on neighbours only, so it relies on the fields of one step following each other: rows
    // 3, 3, 3, 5 leave one field for step 3 and one for step 5.
    if (f.row == lastRefusedRow) continue;
    lastRefusedRow = f.row;
    // A cell the first check has named is not listed twice. Its step stays marked as handled, so
    // no later field of that step is named in its place.
    const bool alreadyNamed = std::any_of(problems.begin(), problems.end(), [&](const ProcedureProblem& p) {
      return p.step == f.row && p.column == f.column;
    });
    if (!alreadyNamed) problems.push_back({f.row, f.column, f.message});
  }
  // Stable, so problems of the same cell keep the order in which they were found.
  std::stable_sort(problems.begin(), problems.end(), [](const ProcedureProblem& a, const ProcedureProblem& b) {
    return a.step != b.step ? a.step < b.step : a.column < b.column;
  });
  return problems;
}

std::vector<ProcedureProblem> ProblemsForEveryModel(const StepTable& table) {
  std::vector<ProcedureProblem> closest;
  bool first = true;
  for (const AcceptedModel& model : AcceptedModels()) {
    std::vector<ProcedureProblem> problems = FindProcedureProblems(table, {model.name, true});
    if (problems.empty()) return {};
    // Only a strictly shorter list replaces the one kept, so the earlier model wins a tie: with 4,
    // 2 and 2 problems the second model's list is returned.
    if (first || problems.size() < closest.size()) closest = std::move(problems);
    first = false;
  }
  return closest;
}

QString ProblemLine(const QString& fileName, const ProcedureProblem& problem) {
  if (problem.step <= 0) return QStringLiteral("%1: %2").arg(fileName, problem.message);
  return QStringLiteral("%1:%2:%3: %4")
      .arg(fileName)
      .arg(problem.step)
      .arg(ColumnName(problem.column), problem.message);
}

QJsonObject ProblemObject(const QString& fileName, const ProcedureProblem& problem) {
  QJsonObject object;
  object.insert(QStringLiteral("file"), fileName);
  object.insert(QStringLiteral("step"), problem.step > 0 ? QJsonValue(problem.step) : QJsonValue());
  // Column 0 is a real column while step 0 is not a step, hence >= 0 here and > 0 above.
  object.insert(QStringLiteral("column"),
                problem.column >= 0 ? QJsonValue(ColumnName(problem.column)) : QJsonValue());
  object.insert(QStringLiteral("message"), problem.message);
  return object;
}

QStringList ProcedureProblems(const QString& fileName, const StepTable& table,
                              const ModelUnderCheck& model) {
  QStringList lines;
  for (const ProcedureProblem& p : FindProcedureProblems(table, model)) lines.append(ProblemLine(fileName, p));
  return lines;
}

}  // namespace qvt::cli
