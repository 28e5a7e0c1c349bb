#include "station_ui/LargeVerdictView.h"

#include "run/VerdictColours.h"
#include "station/ReadableSize.h"
#include "station_ui/StationLook.h"
#include "station_ui/TextFit.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace qvt {

namespace {
const QColor kIdleBackground(32, 32, 32);
const QColor kIdleText(220, 220, 220);
// Around the text, as parts of the screen.
constexpr double kSideMargin = 0.04;
constexpr double kTopMargin = 0.05;
// The verdict takes at most this part of the screen's height.
constexpr double kVerdictShare = 0.45;
constexpr int kOutlinePixels = 24;

QFont BoldAt(int pixels) { return StationFont(pixels, true); }

// A line broken between words where it can and inside a long word (a serial)
// where it must, centred: never cut at the screen's edge.
struct LaidOutText {
  std::unique_ptr<QTextLayout> layout;
  int height = 0;
};

LaidOutText LayOut(const QString& text, const QFont& font, int width) {
  LaidOutText laid{std::make_unique<QTextLayout>(text, font), 0};
  QTextOption option(Qt::AlignHCenter);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  laid.layout->setTextOption(option);
  const QFontMetrics metrics(font);
  laid.layout->beginLayout();
  for (QTextLine line = laid.layout->createLine(); line.isValid(); line = laid.layout->createLine()) {
    line.setLineWidth(width);
    line.setPosition(QPointF(0, laid.height));
    laid.height += metrics.height();
  }
  laid.layout->endLayout();
  return laid;
}
}  // namespace

LargeVerdictView::LargeVerdictView(QWidget* owner, QWidget* keyboardHome)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      keyboardHome_(keyboardHome) {
  setObjectName(QStringLiteral("LargeVerdictView"));
  setWindowTitle(QStringLiteral("Large Verdict"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  shown_.verdictText = QStringLiteral("\u2013");
  Measure();
}

void LargeVerdictView::ShowOn(QScreen* screen) {
  if (screen) {
    setScreen(screen);
    setGeometry(screen->geometry());
  }
  Measure();
  // Not showFullScreen(): that also activates the window, and the keyboard
  // is the main window's.
  setWindowState(windowState() | Qt::WindowFullScreen);
  show();
  raise();
}

// A platform that activates a shown window whatever it was told gets the
// activation handed back at once.
bool LargeVerdictView::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate)
    QTimer::singleShot(0, this, [this] {
      if (isActiveWindow()) HandKeyboardBack();
    });
  return QWidget::event(event);
}

// Every step of a long run comes here: only a shown view measures.
void LargeVerdictView::Follow(const VerdictShown& shown) {
  shown_ = shown;
  if (!isVisible()) return;
  Measure();
  update();
}

QStringList LargeVerdictView::Lines() const {
  QStringList lines;
  for (const QString& line : {shown_.serialLine, shown_.headline, shown_.detail})
    if (!line.isEmpty()) lines << line;
  return lines;
}

QFont LargeVerdictView::VerdictFont() const { return BoldAt(verdictPixels_); }
QFont LargeVerdictView::LineFont() const { return BoldAt(linePixels_); }

QColor LargeVerdictView::Background() const {
  if (!shown_.verdict) return kIdleBackground;
  switch (*shown_.verdict) {
    case RunVerdict::Pass: return QColor::fromRgb(verdictrgb::kPass);
    case RunVerdict::Fail: return QColor::fromRgb(verdictrgb::kFailStrong);
    case RunVerdict::Stop: return QColor::fromRgb(verdictrgb::kStop);
    case RunVerdict::Error: return QColor::fromRgb(verdictrgb::kError);
    case RunVerdict::Incomplete: break;
  }
  return kIdleBackground;
}

QColor LargeVerdictView::TextColour() const {
  if (!shown_.verdict) return kIdleText;
  if (*shown_.verdict == RunVerdict::Fail) return QColor::fromRgb(verdictrgb::kFailStrongText);
  return QColor::fromRgb(verdictrgb::kText);
}

// The lines at the readable size; the verdict as large as the rest leaves
// room for, and never smaller than the lines.
void LargeVerdictView::Measure() {
  const QScreen* shownOn = screen();
  std::optional<double> ppi;
  if (shownOn)
    ppi = ScreenPixelsPerInch(shownOn->geometry().width(), shownOn->geometry().height(),
                              shownOn->physicalSize().width(), shownOn->physicalSize().height());
  minimumCap_ = CapHeightPixels(kReadableCapMillimetres, ppi);
  linePixels_ = PixelSizeForCapHeight(BoldAt(minimumCap_), minimumCap_);

  const int textWidth = std::max(1, int(width() * (1.0 - 2 * kSideMargin)));
  int linesHeight = 0;
  for (const QString& line : Lines()) linesHeight += LayOut(line, LineFont(), textWidth).height;
  const int verdictRoom =
      std::min(int(height() * kVerdictShare), height() - int(2 * kTopMargin * height()) - linesHeight);
  verdictPixels_ = FittingPixelSize(BoldAt(linePixels_), shown_.verdictText, QSize(textWidth, verdictRoom),
                                    std::max(linePixels_, height()), linePixels_);
}

void LargeVerdictView::resizeEvent(QResizeEvent* event) {
  Measure();
  QWidget::resizeEvent(event);
}

void LargeVerdictView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Background());
  if (shown_.verdict == RunVerdict::Fail) {
    painter.setPen(QPen(QColor::fromRgb(verdictrgb::kFailOutline), kOutlinePixels));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(kOutlinePixels / 2, kOutlinePixels / 2, -kOutlinePixels / 2,
                                     -kOutlinePixels / 2));
  }
  painter.setPen(TextColour());
  const int side = int(width() * kSideMargin);
  const int textWidth = width() - 2 * side;
  int top = int(height() * kTopMargin);
  const LaidOutText verdict = LayOut(shown_.verdictText, VerdictFont(), textWidth);
  verdict.layout->draw(&painter, QPointF(side, top));
  top += verdict.height;
  for (const QString& line : Lines()) {
    const LaidOutText laid = LayOut(line, LineFont(), textWidth);
    laid.layout->draw(&painter, QPointF(side, top));
    top += laid.height;
  }
}

// Where the main window's keyboard is: the DUT entry unless the operator's
// flow has moved on (Enter after a scan focuses Start). Activation may come
// later than asked (and an activated window picks a focus of its own), so
// the focus is put back once the main window is active again.
QWidget* LargeVerdictView::HandKeyboardBack() {
  if (!keyboardHome_) return nullptr;
  QWidget* window = keyboardHome_->window();
  QWidget* target = window->focusWidget() ? window->focusWidget() : keyboardHome_.data();
  refocus_ = target;
  window->installEventFilter(this);
  window->activateWindow();
  target->setFocus(Qt::OtherFocusReason);
  raise();
  return target;
}

bool LargeVerdictView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::WindowActivate && keyboardHome_ && watched == keyboardHome_->window()) {
    watched->removeEventFilter(this);
    if (refocus_) QTimer::singleShot(0, refocus_.data(), [target = refocus_] {
      if (target) target->setFocus(Qt::ActiveWindowFocusReason);
    });
    refocus_.clear();
  }
  return QWidget::eventFilter(watched, event);
}

// A scanner is a keyboard: what it types belongs in the main window.
void LargeVerdictView::keyPressEvent(QKeyEvent* event) {
  QWidget* target = HandKeyboardBack();
  if (!target) return QWidget::keyPressEvent(event);
  QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                 ushort(event->count()));
  QCoreApplication::sendEvent(target, &copy);
}

void LargeVerdictView::keyReleaseEvent(QKeyEvent* event) {
  QWidget* target = keyboardHome_ ? keyboardHome_->window()->focusWidget() : nullptr;
  if (!target) return QWidget::keyReleaseEvent(event);
  QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                 ushort(event->count()));
  QCoreApplication::sendEvent(target, &copy);
}

void LargeVerdictView::mousePressEvent(QMouseEvent* event) {
  HandKeyboardBack();
  QWidget::mousePressEvent(event);
}

}  // namespace qvt
