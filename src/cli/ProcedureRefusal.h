#pragma once
// Why a procedure may not go to a model: every cell the designer's check
// rejects, then every field the load itself would refuse (a function the
// model lacks, a word no list offers). Each problem is printed as
// "FILE:STEP:COLUMN: message", or as a JSON object for a program.

#include "designer/StepTable.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <vector>

namespace qvt::cli {

struct ModelUnderCheck {
  QByteArray model;
  bool fwExtendedRange = false;
};

// One problem of one file; step 0 and column -1 when it concerns the whole file.
struct ProcedureProblem {
  int step = 0;
  int column = -1;
  QString message;
};

// The firmware capability of `model` for a firmware text as the instrument
// reports it ("V3.02"); a bare number ("3.02") is taken the same way.
bool FirmwareExtendsRange(const QByteArray& model, const QString& firmware);

// Empty when the procedure may be loaded; ordered by step, then column.
std::vector<ProcedureProblem> FindProcedureProblems(const StepTable& table, const ModelUnderCheck& model);
// Empty when at least one model of the series (with its newer firmware)
// takes the procedure; else the problems of the model that comes closest.
std::vector<ProcedureProblem> ProblemsForEveryModel(const StepTable& table);

QString ProblemLine(const QString& fileName, const ProcedureProblem& problem);
// {"file", "step", "column", "message"}; step and column are null for the whole file.
QJsonObject ProblemObject(const QString& fileName, const ProcedureProblem& problem);

// The problems as lines, as check prints them.
QStringList ProcedureProblems(const QString& fileName, const StepTable& table,
                              const ModelUnderCheck& model);

// The column's name as the procedure file's header line spells it.
QString ColumnName(int column);

}  // namespace qvt::cli
