#pragma once
// A one-line label that never widens its window: a text longer than the
// room shows its beginning and end with "…" between, and text() keeps it whole.

#include <QLabel>

namespace qvt {

class ElidedLabel final : public QLabel {
 public:
  explicit ElidedLabel(QWidget* parent = nullptr) : QLabel(parent) {}

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace qvt
