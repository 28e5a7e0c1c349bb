#pragma once
// The black rounded strip across the top of the test page and its logo.

#include <QWidget>

namespace qvt {

class HeaderStrip final : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A high-voltage mark: a lightning bolt in a yellow disc beside "QVT".
class HeaderLogo final : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace qvt
