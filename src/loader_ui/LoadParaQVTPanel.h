#pragma once
// The red progress panel shown while a procedure is loaded. It holds the
// keyboard focus for the whole load, so the operator can only wait.

#include <QLabel>

namespace qvt {

class LoadParaQVTPanel : public QLabel {
  Q_OBJECT
 public:
  static constexpr int kWidth = 390;
  static constexpr int kHeight = 41;

  explicit LoadParaQVTPanel(QWidget* parent = nullptr);

  // Shows the panel centred over its parent, on top, with the focus.
  void ShowOverParent();
  void SetStepCaption(int step);

 protected:
  // Keys typed during a load go nowhere.
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace qvt
