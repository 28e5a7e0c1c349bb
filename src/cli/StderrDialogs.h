#pragma once
// The window's boxes without a window: each text becomes lines on stderr,
// exactly as the box would show it, and nothing ever waits for an answer.
// A question is answered Cancel, the safe answer.

#include "common/Dialogs.h"

#include <QStringList>

#include <cstdio>

namespace qvt::cli {

class StderrDialogs final : public Dialogs {
 public:
  explicit StderrDialogs(std::FILE* out = stderr) : out_(out) {}

  void ShowWarning(const QString& text, const QString& caption) override;
  bool AskOkCancel(const QString& text, const QString& caption) override;
  void ShowNotice(const QString& text) override;
  // No prompt without a window: the password file holds it.
  std::optional<QString> AskSecret(const QString& caption, const QString& prompt) override;
  std::optional<QString> AskText(const QString& caption, const QString& prompt,
                                 const QString& initial) override;
  QString AskOpenFileName(const QString& title, const QString& folder, const QString& filter,
                          const QString& defaultSuffix) override;
  QString AskSaveFileName(const QString& title, const QString& folder, const QString& filter,
                          const QString& defaultSuffix) override;

  // Every text shown so far, in order.
  const QStringList& Shown() const { return shown_; }

 private:
  void Print(const QString& text);
  std::FILE* out_;
  QStringList shown_;
};

// One line of qvt-run's own on stderr: "qvt-run: " and the text.
void PrintProgramMessage(const QString& text, std::FILE* out = stderr);

}  // namespace qvt::cli
