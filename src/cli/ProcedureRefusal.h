#pragma once
// Why a procedure may not go to a model: every cell the designer's check
// rejects, then every field the load itself would refuse (a function the
// model lacks, a word no list offers), each as "FILE:STEP:COLUMN: message".

#include "designer/StepTable.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qvt::cli {

struct ModelUnderCheck {
  QByteArray model;
  bool fwExtendedRange = false;
};

// The firmware capability of `model` for a firmware text as the instrument
// reports it ("V3.02"); a bare number ("3.02") is taken the same way.
bool FirmwareExtendsRange(const QByteArray& model, const QString& firmware);

// Empty when the procedure may be loaded.
QStringList ProcedureProblems(const QString& fileName, const StepTable& table,
                              const ModelUnderCheck& model);

// The column's name as the procedure file's header line spells it.
QString ColumnName(int column);

}  // namespace qvt::cli
