#pragma once
// "Large Verdict": what the verdict panel shows, full screen, in the
// verdict's colours, big enough to be read from across the line (capitals at
// least 20 mm high on the screen it is shown on). It never takes the
// keyboard: the main window keeps it, so the next scan still lands in the
// DUT entry; a key or click that reaches the view anyway is handed there.

#include "station_ui/VerdictPanel.h"

#include <QPointer>
#include <QWidget>

class QScreen;

namespace qvt {

class LargeVerdictView final : public QWidget {
  Q_OBJECT
 public:
  // `keyboardHome` gets every key and click that reaches the view (the DUT
  // entry); `owner` is the window the view belongs to.
  LargeVerdictView(QWidget* owner, QWidget* keyboardHome);

  void ShowOn(QScreen* screen);
  void Follow(const VerdictShown& shown);
  const VerdictShown& Shown() const { return shown_; }

  // The sizes the view draws at, in pixels, for its present screen.
  int MinimumCapPixels() const { return minimumCap_; }
  QFont VerdictFont() const;
  QFont LineFont() const;
  // The lines under the verdict, as drawn (empty ones left out).
  QStringList Lines() const;
  QColor Background() const;
  QColor TextColour() const;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Measure();
  QWidget* HandKeyboardBack();
  QPointer<QWidget> keyboardHome_;
  QPointer<QWidget> refocus_;  // to be focused once the main window is active again
  VerdictShown shown_;
  int minimumCap_ = 0;
  int verdictPixels_ = 0;
  int linePixels_ = 0;
};

}  // namespace qvt
