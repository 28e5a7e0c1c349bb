#pragma once
// Scripted answers for every box; every box shown is recorded. In modal
// mode each box runs a nested event loop while it is "open", as a real modal
// box does, so queued calls, timers and the line's events run inside it.

#include "common/Dialogs.h"

#include <QEventLoop>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <optional>

namespace qvt::test {

struct ShownBox {
  enum Kind { Warning, Question, Notice, Input, OpenFile, SaveFile } kind;
  QString text;
  QString caption;
  int openBeneath = 0;  // boxes already open when this one was shown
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
    Show({ShownBox::Warning, text, caption});
  }
  bool AskOkCancel(const QString& text, const QString& caption) override {
    Show({ShownBox::Question, text, caption});
    if (questionAnswers.empty()) return true;
    const bool answer = questionAnswers.front();
    questionAnswers.pop_front();
    return answer;
  }
  void ShowNotice(const QString& text) override { Show({ShownBox::Notice, text, {}}); }
  std::optional<QString> AskText(const QString& caption, const QString& prompt,
                                 const QString&) override {
    Show({ShownBox::Input, prompt, caption});
    if (textAnswers.empty()) return std::nullopt;
    const std::optional<QString> answer = textAnswers.front();
    textAnswers.pop_front();
    return answer;
  }
  // Answered from the same queue as AskText, in turn.
  std::optional<QString> AskSecret(const QString& caption, const QString& prompt) override {
    return AskText(caption, prompt, QString());
  }
  QString AskOpenFileName(const QString& title, const QString& folder, const QString& filter,
                          const QString& defaultSuffix) override {
    Show({ShownBox::OpenFile, {}, title});
    fileRequests.push_back({title, folder, filter, defaultSuffix});
    return PopFile();
  }
  QString AskSaveFileName(const QString& title, const QString& folder, const QString& filter,
                          const QString& defaultSuffix) override {
    Show({ShownBox::SaveFile, {}, title});
    fileRequests.push_back({title, folder, filter, defaultSuffix});
    return PopFile();
  }

  QString AskFolder(const QString& title, const QString& folder) override {
    Show({ShownBox::SaveFile, {}, title});
    fileRequests.push_back({title, folder, {}, {}});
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
  bool modal = false;
  int modalMs = 30;        // how long a modal-mode box stays open
  int mostOpenAtOnce = 0;  // since the start or the last reset

 private:
  void Show(ShownBox box) {
    box.openBeneath = open_;
    shown.push_back(box);
    ++open_;
    mostOpenAtOnce = std::max(mostOpenAtOnce, open_);
    if (modal) {
      QEventLoop loop;
      QTimer::singleShot(modalMs, &loop, &QEventLoop::quit);
      loop.exec();
    }
    --open_;
  }

  int open_ = 0;
  QString PopFile() {
    if (fileAnswers.empty()) return {};
    QString answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
  }
};

}  // namespace qvt::test
