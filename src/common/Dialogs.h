#pragma once
// Every box the program shows goes through this seam, so tests can script the
// answers and assert the exact texts, captions and icons.

#include <QString>

#include <optional>

namespace qvt {

// The procedure and result files are plain text: every file dialog shows
// this filter, and a name typed without extension gets ".txt".
inline const QString kTextFileFilter = QStringLiteral("Text(*.txt)");
inline const QString kTextFileSuffix = QStringLiteral("txt");

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // Warning icon, one OK button, caption normally "Warning".
  virtual void ShowWarning(const QString& text, const QString& caption) = 0;
  // OK and Cancel, no icon; true on OK.
  virtual bool AskOkCancel(const QString& text, const QString& caption) = 0;
  // The plain application message box (no caption of ours, no icon).
  virtual void ShowNotice(const QString& text) = 0;
  // One-line input box; nullopt when the user cancels.
  virtual std::optional<QString> AskText(const QString& caption, const QString& prompt,
                                         const QString& initial) = 0;
  // One-line entry whose text is not shown (a PIN); nullopt when the user
  // cancels. A front end without a way to ask in secret never gets one.
  virtual std::optional<QString> AskSecret(const QString& /*caption*/, const QString& /*prompt*/) {
    return std::nullopt;
  }
  // File dialogs; an empty result means the user cancelled. `folder` may end
  // in a proposed file name; a name typed without extension gets
  // `defaultSuffix`.
  virtual QString AskOpenFileName(const QString& title, const QString& folder,
                                  const QString& filter, const QString& defaultSuffix) = 0;
  virtual QString AskSaveFileName(const QString& title, const QString& folder,
                                  const QString& filter, const QString& defaultSuffix) = 0;
  // A folder to write into; empty when the user cancelled (or where no
  // folder can be chosen).
  virtual QString AskFolder(const QString& title, const QString& folder) {
    (void)title;
    (void)folder;
    return {};
  }
};

}  // namespace qvt
