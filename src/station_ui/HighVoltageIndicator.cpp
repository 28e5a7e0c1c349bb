/*
 * Maps the output state to a pair of texts and colours and shows them in a framed panel. The
 * constructor builds the two labels and ends in ShowState, which sets state, colours and texts
 * together and repaints at once.
 */
#include "station_ui/HighVoltageIndicator.h"

#include "station_ui/StationLook.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qvt {

namespace {
// The texts point to string literals, which live as long as the program, so a Look can be copied
// and returned freely.
struct Look {
  const char* main;
  const char* note;
  QColor background;
  QColor text;
};

Look LookOf(HighVoltage state) {
  switch (state) {
    case HighVoltage::On:
      return {"HV ON", "HIGH VOLTAGE OUTPUT", QColor(220, 0, 0), QColor(255, 255, 255)};
    case HighVoltage::Unknown:
      return {"HV ?", "output state unknown", QColor(255, 140, 0), QColor(0, 0, 0)};
    case HighVoltage::Off:
      break;
  }
  return {"HV OFF", "output off", QColor(24, 24, 24), QColor(110, 110, 110)};
}
}  // namespace

HighVoltageIndicator::HighVoltageIndicator(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("HighVoltageIndicator"));
  setFrameShape(QFrame::Box);
  setLineWidth(2);
  // Without this the frame would not fill itself with the palette's Window colour, which carries
  // the state's background.
  setAutoFillBackground(true);
  mainLabel = new QLabel(this);
  mainLabel->setObjectName(QStringLiteral("HighVoltageLabel"));
  mainLabel->setFont(StationFont(30, true));
  mainLabel->setAlignment(Qt::AlignCenter);
  noteLabel = new QLabel(this);
  noteLabel->setObjectName(QStringLiteral("HighVoltageNote"));
  noteLabel->setFont(StationFont(12, true));
  noteLabel->setAlignment(Qt::AlignCenter);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 0, 2, 2);
  layout->setSpacing(0);
  layout->addWidget(mainLabel, 1);
  layout->addWidget(noteLabel);
  // Must come after both labels exist; it gives them their first texts and colours.
  ShowState(HighVoltage::Off);
}

void HighVoltageIndicator::ShowState(HighVoltage state) {
  state_ = state;
  const Look look = LookOf(state);
  QPalette p = palette();
  p.setColor(QPalette::Window, look.background);
  p.setColor(QPalette::WindowText, look.text);
  setPalette(p);
  // The labels get the same palette so that their text takes the state's colour along with the
  // frame.
  mainLabel->setPalette(p);
  noteLabel->setPalette(p);
  mainLabel->setText(QLatin1String(look.main));
  noteLabel->setText(QLatin1String(look.note));
  // The output goes on inside a blocking exchange: paint it now, not after.
  repaint();
}

QString HighVoltageIndicator::Text() const { return mainLabel->text() + u'\n' + noteLabel->text(); }

}  // namespace qvt
