#include "common_ui/QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace qvt {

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
  return box.exec() == QMessageBox::Ok;
}

void QtDialogs::ShowNotice(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok,
                  Parent());
  box.exec();
}

std::optional<QString> QtDialogs::AskText(const QString& caption, const QString& prompt,
                                          const QString& initial) {
  bool ok = false;
  const QString text =
      QInputDialog::getText(Parent(), caption, prompt, QLineEdit::Normal, initial, &ok);
  if (!ok) return std::nullopt;
  return text;
}

QString QtDialogs::AskOpenFileName(const QString& title, const QString& folder,
                                   const QString& filter) {
  return QFileDialog::getOpenFileName(Parent(), title, folder, filter);
}

QString QtDialogs::AskSaveFileName(const QString& title, const QString& folder,
                                   const QString& filter) {
  // The program asks its own overwrite question, so the dialog must not.
  return QFileDialog::getSaveFileName(Parent(), title, folder, filter, nullptr,
                                      QFileDialog::DontConfirmOverwrite);
}

}  // namespace qvt
