// The program as main() builds it (same window, same real dialogs, line and
// pacing, same handling of requests to end), with an operator who connects
// to port 1, loads the designer's procedure and presses "Start". It prints
// "started" once the test runs, then waits as the program does.

#include "app/EndRequests.h"
#include "app/Qvt.h"
#include "loader_ui/LoadController.h"
#include "platform/TerminationRequests.h"
#include "designer_ui/ProcedureDesignerPage.h"
#include "run_ui/TestStatusPage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

void Say(const char* what) {
  std::fprintf(stdout, "%s\n", what);
  std::fflush(stdout);
}

void StartWhenLoaded(qvt::TQVTForm& form) {
  if (form.Loader->IsLoadPanelVisible() || form.Loader->IsLoading()) {
    QTimer::singleShot(50, &form, [&form] { StartWhenLoaded(form); });
    return;
  }
  if (!form.State().ParamsLoaded) return Say("not loaded");
  form.QVTPag->setCurrentWidget(form.TestMonTab);
  form.TestStatusPanel->StartBtn->click();
  Say(form.State().TestRunning ? "started" : "not started");
}

void Operate(qvt::TQVTForm& form) {
  form.Serial1Click();
  form.SetComPortOkBtnClick();
  if (!form.State().Connected) return Say("not connected");
  form.QVTPag->setCurrentWidget(form.ProDesTab);
  form.ProDesPanel->LoadButton()->click();
  StartWhenLoaded(form);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  qvt::TerminationRequests endRequests;
  qvt::TQVTForm form;
  qvt::EndOnOutsideRequests(form, endRequests);
  form.show();
  QTimer::singleShot(0, &form, [&form] { Operate(form); });
  return app.exec();
}
