#pragma once
#include <QDialog>

class QLabel;

namespace qvt {

class TAboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutBox(QWidget* parent = nullptr);

 protected:
  // The pictures are painted when the box is first shown: painting them
  // (anti-aliased text in two sizes) at start delayed the main window.
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* banner_ = nullptr;
  QLabel* product_ = nullptr;
};

}  // namespace qvt
