/*
 * A fixed-size red label that stays hidden until ShowOverParent centres it, raises it and gives it
 * the focus.
 */
#include "loader_ui/LoadParaQVTPanel.h"

#include "loader/LoaderMessages.h"

#include <QKeyEvent>

namespace qvt {

LoadParaQVTPanel::LoadParaQVTPanel(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("LoadParaQVTPanel"));
  setFixedSize(kWidth, kHeight);
  setAlignment(Qt::AlignCenter);
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Raised);
  // Without this a child label would not paint its Window colour, and the red would not show.
  setAutoFillBackground(true);
  QPalette look = palette();
  look.setColor(QPalette::Window, Qt::red);
  look.setColor(QPalette::WindowText, Qt::white);
  setPalette(look);
  QFont bold = font();
  bold.setBold(true);
  setFont(bold);
  setFocusPolicy(Qt::StrongFocus);
  SetStepCaption(1);
  hide();
}

void LoadParaQVTPanel::SetStepCaption(int step) { setText(LoadProgressCaption(step)); }

void LoadParaQVTPanel::ShowOverParent() {
  // Coordinates are relative to the parent: one 1000 wide puts the panel at x = (1000 - 390) / 2 =
  // 305.
  if (QWidget* over = parentWidget())
    move((over->width() - width()) / 2, (over->height() - height()) / 2);
  show();
  raise();
  setFocus(Qt::OtherFocusReason);
}

// An accepted key is not passed on to the parent widget.
void LoadParaQVTPanel::keyPressEvent(QKeyEvent* event) { event->accept(); }

}  // namespace qvt
