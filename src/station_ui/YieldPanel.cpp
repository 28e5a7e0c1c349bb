/*
 * Builds a framed grid of labels and one button that shows a shift's run counts, and swaps the run
 * yield for two yields per device when it is given them. The constructor creates the widgets once;
 * after that the two Show methods change only texts, visibility and the tooltip. ShowCounts
 * replaces the tooltip and ShowDeviceYield adds to it, so an update calls ShowCounts first. The
 * button changes no counter itself: it emits ResetRequested and leaves the rest to whoever is
 * connected.
 */
#include "station_ui/YieldPanel.h"

#include "run_ui/RunColours.h"
#include "station_ui/StationLook.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace qvt {

YieldPanel::YieldPanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("YieldPanel"));
  setFrameShape(QFrame::Box);
  QPalette p = palette();
  p.setColor(QPalette::Window, runcolour::kPanel);
  p.setColor(QPalette::WindowText, runcolour::kLabelText);
  setPalette(p);
  // A child widget leaves its background to the parent unless this is set, and the panel colour
  // above would not be painted.
  setAutoFillBackground(true);

  auto make = [this](const char* name, int pixels) {
    auto* label = new QLabel(this);
    label->setObjectName(QLatin1String(name));
    label->setFont(StationFont(pixels, true));
    return label;
  };
  testedLabel = make("ShiftTestedLabel", 13);
  passedLabel = make("ShiftPassedLabel", 13);
  failedLabel = make("ShiftFailedLabel", 13);
  yieldLabel = make("ShiftYieldLabel", 22);
  yieldLabel->setAlignment(Qt::AlignCenter);
  yieldCaption = new QLabel(QStringLiteral("Yield"), this);
  yieldCaption->setFont(StationFont(11, false));
  yieldCaption->setAlignment(Qt::AlignCenter);
  // The palette is a copy: one role is changed and the copy set back, so the label's other colours
  // stay as they were.
  QPalette green = passedLabel->palette();
  green.setColor(QPalette::WindowText, runcolour::kVerdictPass);
  passedLabel->setPalette(green);
  QPalette red = failedLabel->palette();
  red.setColor(QPalette::WindowText, QColor(255, 90, 90));
  failedLabel->setPalette(red);

  resetButton = new QPushButton(QStringLiteral("Reset"), this);
  resetButton->setObjectName(QStringLiteral("ShiftResetBtn"));
  resetButton->setFont(StationFont(11, false));
  resetButton->setFixedHeight(18);
  resetButton->setToolTip(QStringLiteral("Start a new shift: set the counters to zero"));
  // Neither Tab nor a click gives the button the keyboard focus, so a Space typed after a click
  // does not press it again.
  resetButton->setFocusPolicy(Qt::NoFocus);
  connect(resetButton, &QPushButton::clicked, this, &YieldPanel::ResetRequested);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(6, 1, 4, 2);
  grid->setVerticalSpacing(0);
  grid->addWidget(testedLabel, 0, 0);
  grid->addWidget(passedLabel, 1, 0);
  grid->addWidget(failedLabel, 2, 0);
  grid->addWidget(yieldCaption, 0, 1);
  grid->addWidget(yieldLabel, 1, 1);
  grid->addWidget(resetButton, 2, 1);
  firstPassLabel = make("ShiftFirstPassLabel", 11);
  finalYieldLabel = make("ShiftFinalYieldLabel", 11);
  // These two share the cells of yieldCaption and yieldLabel. The grid allows that, but only one
  // pair may be visible at a time, or their texts are drawn over each other; hence the hide calls
  // below.
  grid->addWidget(firstPassLabel, 0, 1);
  grid->addWidget(finalYieldLabel, 1, 1);
  firstPassLabel->hide();
  finalYieldLabel->hide();
  grid->setColumnStretch(0, 1);
  ShowCounts({});
}

void YieldPanel::ShowCounts(const ShiftCounts& counts) {
  testedLabel->setText(QStringLiteral("Tested %1").arg(counts.Tested()));
  passedLabel->setText(QStringLiteral("Passed %1").arg(counts.passed));
  failedLabel->setText(QStringLiteral("Failed %1").arg(counts.failed));
  yieldLabel->setText(YieldText(counts));
  QString tip = QStringLiteral("Stopped runs this shift (not counted as tested): %1").arg(counts.stopped);
  // The stopped runs are told even at 0, the errors only from the first one on.
  if (counts.errors > 0)
    tip += QStringLiteral("\nRuns ended by an instrument or line error (not counted as tested): %1")
               .arg(counts.errors);
  setToolTip(tip);
}

void YieldPanel::ShowDeviceYield(const std::optional<DeviceYield>& devices) {
  yieldCaption->setVisible(!devices);
  yieldLabel->setVisible(!devices);
  firstPassLabel->setVisible(devices.has_value());
  finalYieldLabel->setVisible(devices.has_value());
  // The hidden device labels keep their old texts, and the tooltip stays as ShowCounts left it.
  if (!devices) return;
  firstPassLabel->setText(QStringLiteral("1st pass %1").arg(PercentText(devices->FirstPassPercent())));
  finalYieldLabel->setText(QStringLiteral("Final %1").arg(PercentText(devices->FinalPercent())));
  setToolTip(toolTip() + QStringLiteral("\nDevices this shift: %1; passed at the first attempt: %2; "
                                        "passed at the last attempt: %3")
                             .arg(devices->devices)
                             .arg(devices->firstPassed)
                             .arg(devices->finallyPassed));
}

}  // namespace qvt
