#pragma once
// Scripted answers for every box; every box shown is recorded.

#include "common/Dialogs.h"

#include <QStringList>

#include <deque>
#include <optional>

namespace qvt::test {

struct ShownBox {
  enum Kind { Warning, Question, Notice, Input, OpenFile, SaveFile } kind;
  QString text;
  QString caption;
};

struct FileRequest {
  QString title;
  QString folder;
  QString filter;
  QString defaultSuffix;
};

class ScriptedDialogs final : public Dialogs {
 public:
  void ShowWarning(const QString& text, const QString& caption) override {
    shown.push_back({ShownBox::Warning, text, caption});
  }
  bool AskOkCancel(const QString& text, const QString& caption) override {
    shown.push_back({ShownBox::Question, text, caption});
    if (questionAnswers.empty()) return true;
    const bool answer = questionAnswers.front();
    questionAnswers.pop_front();
    return answer;
  }
  void ShowNotice(const QString& text) override { shown.push_back({ShownBox::Notice, text, {}}); }
  std::optional<QString> AskText(const QString& caption, const QString& prompt,
                                 const QString&) override {
    shown.push_back({ShownBox::Input, prompt, caption});
    if (textAnswers.empty()) return std::nullopt;
    const std::optional<QString> answer = textAnswers.front();
    textAnswers.pop_front();
    return answer;
  }
  QString AskOpenFileName(const QString& title, const QString& folder, const QString& filter,
                          const QString& defaultSuffix) override {
    shown.push_back({ShownBox::OpenFile, {}, title});
    fileRequests.push_back({title, folder, filter, defaultSuffix});
    return PopFile();
  }
  QString AskSaveFileName(const QString& title, const QString& folder, const QString& filter,
                          const QString& defaultSuffix) override {
    shown.push_back({ShownBox::SaveFile, {}, title});
    fileRequests.push_back({title, folder, filter, defaultSuffix});
    return PopFile();
  }

  QStringList Texts(ShownBox::Kind kind) const {
    QStringList texts;
    for (const ShownBox& box : shown)
      if (box.kind == kind) texts << box.text;
    return texts;
  }
  QStringList Warnings() const { return Texts(ShownBox::Warning); }

  std::deque<bool> questionAnswers;                 // default: OK
  std::deque<std::optional<QString>> textAnswers;   // default: cancel
  std::deque<QString> fileAnswers;                  // default: cancel
  std::vector<ShownBox> shown;
  std::vector<FileRequest> fileRequests;

 private:
  QString PopFile() {
    if (fileAnswers.empty()) return {};
    QString answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
  }
};

}  // namespace qvt::test
