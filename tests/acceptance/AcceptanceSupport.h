#pragma once
// The real main window against qvt-sim: a private home and port, every box
// recorded, and waits that always end.

#include "app/Qvt.h"
#include "designer_ui/ProcedureDesignerPage.h"
#include "link_ui/CommonUtilityPanel.h"
#include "loader_ui/LoadController.h"
#include "run_ui/TestStatusPage.h"
#include "support/ScriptedDialogs.h"
#include "support/SimProcess.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

namespace qvt::test {

// Fixed so that the saved files can be compared to the byte.
inline const QString kExeDateText = QStringLiteral("2025/06/12-10:00:00");

// Port numbers reach the simulator's link folder from now on.
inline void PointPortsAt(const SimProcess& sim) {
  qputenv("QVT_COM_PATTERN", sim.PortPattern().toLocal8Bit());
}

// True when the condition came true before the deadline.
inline bool WaitUntil(const std::function<bool()>& condition, int ms) {
  const QDeadlineTimer deadline(ms);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QTest::qWait(20);
  }
  return true;
}

inline std::unique_ptr<TQVTForm> MakeForm(ScriptedDialogs& dialogs) {
  auto form = std::make_unique<TQVTForm>(FormServices{nullptr, nullptr, &dialogs});
  form->State().ExeDateText = kExeDateText;
  form->show();
  return form;
}

// "Setting" -> "Serial Port" -> Ok with the overlay's start values (port 1, 115200).
inline bool Connect(TQVTForm& form) {
  form.Serial1Click();
  form.SetComPortOkBtnClick();
  return form.State().Connected;
}

// What the boxes said, for a failure's message: why a connection was refused.
inline QString ShownTexts(const ScriptedDialogs& dialogs) {
  QStringList texts;
  for (const ShownBox& box : dialogs.shown) texts << box.text;
  return texts.join(QStringLiteral(" | "));
}

inline QString StatusText(TQVTForm& form) {
  return form.findChild<QLabel*>(QStringLiteral("StatusBarText"))->text();
}

// Clicks "Loading" and waits until the load has ended one way or the other.
inline bool LoadAndWait(TQVTForm& form, int ms) {
  form.QVTPag->setCurrentWidget(form.ProDesTab);
  form.ProDesPanel->LoadButton()->click();
  return WaitUntil([&] { return !form.Loader->IsLoadPanelVisible() && !form.Loader->IsLoading(); },
                   ms);
}

inline bool RunHeld(TQVTForm& form) {
  return !form.State().TestRunning && form.TestStatusPanel->StartBtn->isEnabled() &&
         form.TestStatusPanel->StopBtn->isEnabled();
}

inline bool RunEnded(TQVTForm& form) { return !form.State().TestRunning && form.State().RunIdle; }

inline QStringList ReadLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList lines = QString::fromLatin1(file.readAll()).split(u'\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// The result grid's rows as text, to show that none was lost or changed.
inline QStringList ResultRows(TQVTForm& form) {
  const ResultTable& results = form.TestStatusPanel->Results();
  QStringList rows;
  for (int r = 1; r < results.RowCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < 20; ++c) cells << results.Cell(r, c);
    rows << cells.join(u'|');
  }
  return rows;
}

}  // namespace qvt::test
