/*
 * Shows each question as a modal Qt box and turns the outcome into a plain value: a bool, an
 * optional text or a path. The calls return only when the box is closed, but exec() runs its own
 * event loop, so timers and other events are still handled meanwhile. Both file questions share
 * AskFileName, which differs by accept mode.
 */
#include "common_ui/QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

namespace qvt {

// Looked up anew for each box, so one raised while another dialog is active belongs to that dialog
// and not to the window behind it. The owner serves when no window of the program is active; if
// that is null too, the box has no parent.
QWidget* QtDialogs::Parent() const {
  if (QWidget* active = QApplication::activeWindow()) return active;
  return owner_;
}

void QtDialogs::ShowWarning(const QString& text, const QString& caption) {
  QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, Parent());
  box.exec();
}

bool QtDialogs::AskOkCancel(const QString& text, const QString& caption) {
  QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok | QMessageBox::Cancel,
                  Parent());
  // Closing the box with Escape or its close button counts as Cancel and gives false.
  return box.exec() == QMessageBox::Ok;
}

void QtDialogs::ShowNotice(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok,
                  Parent());
  box.exec();
}

std::optional<QString> QtDialogs::AskSecret(const QString& caption, const QString& prompt) {
  bool ok = false;
  const QString text = QInputDialog::getText(Parent(), caption, prompt, QLineEdit::Password, QString(), &ok);
  if (!ok) return std::nullopt;
  return text;
}

std::optional<QString> QtDialogs::AskText(const QString& caption, const QString& prompt,
                                          const QString& initial) {
  bool ok = false;
  const QString text =
      QInputDialog::getText(Parent(), caption, prompt, QLineEdit::Normal, initial, &ok);
  // The flag, not the text, tells a cancel from an empty entry confirmed with OK.
  if (!ok) return std::nullopt;
  return text;
}

namespace {

QString AskFileName(QWidget* parent, QFileDialog::AcceptMode mode, const QString& title,
                    const QString& folder, const QString& filter, const QString& defaultSuffix) {
  QFileDialog dialog(parent, title);
  dialog.setAcceptMode(mode);
  // Opening demands a file that exists; saving must accept a new name as well.
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
  // The program asks its own overwrite question, so the dialog must not.
  if (mode == QFileDialog::AcceptSave) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setNameFilter(filter);
  dialog.setDefaultSuffix(defaultSuffix);
  const QFileInfo start(folder);
  // A path that is no existing folder is split: "/data/Proc.txt" opens "/data" with "Proc.txt"
  // proposed.
  if (folder.isEmpty() || start.isDir()) {
    dialog.setDirectory(folder);
  } else {
    dialog.setDirectory(start.absolutePath());
    dialog.selectFile(start.fileName());
  }
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles().value(0);
}

}  // namespace

QString QtDialogs::AskOpenFileName(const QString& title, const QString& folder,
                                   const QString& filter, const QString& defaultSuffix) {
  return AskFileName(Parent(), QFileDialog::AcceptOpen, title, folder, filter, defaultSuffix);
}

QString QtDialogs::AskSaveFileName(const QString& title, const QString& folder,
                                   const QString& filter, const QString& defaultSuffix) {
  return AskFileName(Parent(), QFileDialog::AcceptSave, title, folder, filter, defaultSuffix);
}

QString QtDialogs::AskFolder(const QString& title, const QString& folder) {
  return QFileDialog::getExistingDirectory(Parent(), title, folder);
}

}  // namespace qvt
