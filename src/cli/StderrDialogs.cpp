/*
 * Warnings, notices and questions pass through Print, which puts the text out as a flushed line.
 * The questions then return a refusal at once, and the file choosers return an empty name without
 * printing. Captions are dropped.
 */
#include "cli/StderrDialogs.h"

namespace qvt::cli {

// Keeps the text before writing it, so Shown() has it even if the stream fails.
void StderrDialogs::Print(const QString& text) {
  shown_.append(text);
  std::fputs(text.toLocal8Bit().constData(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

void StderrDialogs::ShowWarning(const QString& text, const QString&) { Print(text); }

bool StderrDialogs::AskOkCancel(const QString& text, const QString&) {
  Print(text);
  return false;
}

void StderrDialogs::ShowNotice(const QString& text) { Print(text); }

std::optional<QString> StderrDialogs::AskText(const QString&, const QString& prompt, const QString&) {
  Print(prompt);
  return std::nullopt;
}

std::optional<QString> StderrDialogs::AskSecret(const QString&, const QString& prompt) {
  Print(prompt);
  return std::nullopt;
}

QString StderrDialogs::AskOpenFileName(const QString&, const QString&, const QString&, const QString&) { return {}; }

QString StderrDialogs::AskSaveFileName(const QString&, const QString&, const QString&, const QString&) { return {}; }

void PrintProgramMessage(const QString& text, std::FILE* out) {
  std::fputs(("qvt-run: " + text).toLocal8Bit().constData(), out);
  std::fputc('\n', out);
  std::fflush(out);
}

}  // namespace qvt::cli
