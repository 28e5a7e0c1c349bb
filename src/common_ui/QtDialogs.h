/*
 * Puts the Dialogs interface on screen with Qt's own boxes. The object holds nothing but a
 * fallback parent window, which may be given at construction or later through SetOwner and is used
 * while no window of the program is active.
 */
#pragma once
#include "common/Dialogs.h"

#include <QPointer>
#include <QWidget>

namespace qvt {

// Production dialogs: modal boxes owned by the active window.
class QtDialogs final : public Dialogs {
 public:
  explicit QtDialogs(QWidget* owner = nullptr) : owner_(owner) {}
  void SetOwner(QWidget* owner) { owner_ = owner; }

  void ShowWarning(const QString& text, const QString& caption) override;
  bool AskOkCancel(const QString& text, const QString& caption) override;
  void ShowNotice(const QString& text) override;
  std::optional<QString> AskText(const QString& caption, const QString& prompt,
                                 const QString& initial) override;
  // Replaces the base version, which answers every call as cancelled.
  std::optional<QString> AskSecret(const QString& caption, const QString& prompt) override;
  QString AskOpenFileName(const QString& title, const QString& folder, const QString& filter,
                          const QString& defaultSuffix) override;
  QString AskSaveFileName(const QString& title, const QString& folder, const QString& filter,
                          const QString& defaultSuffix) override;
  QString AskFolder(const QString& title, const QString& folder) override;

 private:
  QWidget* Parent() const;
  // Not owned. QPointer turns null when the widget is destroyed, so a later box gets no parent
  // instead of a dangling one.
  QPointer<QWidget> owner_;
};

}  // namespace qvt
