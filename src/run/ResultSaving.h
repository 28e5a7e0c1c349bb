#pragma once
// The "Save" button of the test page: asks for a file, applies the naming
// rule and both overwrite questions, and writes the result file.

#include "common/Dialogs.h"
#include "common/FormState.h"
#include "run/ResultTable.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace qvt {

class ResultSaving {
 public:
  // focusStatusPanel gives the focus back to the test page after every outcome.
  ResultSaving(const FormState& state, Dialogs& dialogs, const ResultTable& results,
               std::function<void()> focusStatusPanel);

  void MeasSaveBtnClick();

  // The clock of the file's date and time lines; tests fix it.
  std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

 private:
  bool ConfirmOverwrite(const QString& path);

  const FormState& state_;
  Dialogs& dialogs_;
  const ResultTable& results_;
  std::function<void()> focusStatusPanel_;
  QString lastChoice_;  // the dialog proposes its file-name part next time
};

}  // namespace qvt
