/*
 * Runs one press of the Save button: it proposes a name, asks for the file, puts the overwrite
 * questions and hands the table to WriteResultFile. A cancel, a refusal, a failed write and a
 * success all end in the same focus callback.
 */
#include "run/ResultSaving.h"

#include "run/ResultFile.h"
#include "run/ResultFileName.h"
#include "run/RunMessages.h"

#include <QDir>
#include <QFileInfo>

namespace qvt {

ResultSaving::ResultSaving(const FormState& state, Dialogs& dialogs, const ResultTable& results,
                           std::function<void()> focusStatusPanel)
    : state_(state),
      dialogs_(dialogs),
      results_(results),
      focusStatusPanel_(std::move(focusStatusPanel)) {}

bool ResultSaving::ConfirmOverwrite(const QString& path) {
  if (!QFileInfo::exists(path)) return true;
  return dialogs_.AskOkCancel(runtext::kOverwrite, state_.MsgCaption);
}

void ResultSaving::MeasSaveBtnClick() {
  // Only the file name of the last choice is reused, so the proposal goes back to ResultDir even
  // after a save elsewhere.
  const QString proposed = lastChoice_.isEmpty()
                               ? state_.ResultDir
                               : QDir(state_.ResultDir).filePath(QFileInfo(lastChoice_).fileName());
  const QString chosen =
      dialogs_.AskSaveFileName(runtext::kSaveDialogTitle, proposed, kTextFileFilter, kTextFileSuffix);
  auto done = [this] {
    if (focusStatusPanel_) focusStatusPanel_();
  };
  if (chosen.isEmpty()) return done();
  // Stored before the questions, so a refused overwrite still proposes this name next time.
  lastChoice_ = chosen;
  if (!ConfirmOverwrite(chosen)) return done();
  const QString path = FinalResultPath(chosen);
  // Choosing "run1.txt" writes "run1_TestMeasResult.txt", which may exist too and then needs its
  // own consent.
  if (path != chosen && !ConfirmOverwrite(path)) return done();

  const ResultFileHeader header{clock(), path, state_.VersionText, state_.ExeDateText};
  QString reason;
  if (!WriteResultFile(path, results_, header, &reason)) {
    dialogs_.ShowWarning(runtext::kResultNotWritten + QDir::toNativeSeparators(path) +
                             QStringLiteral("\n") + reason,
                         state_.MsgCaption);
  }
  done();
}

}  // namespace qvt
