#pragma once
// How the window tells the operator that the result store or the result
// server has a fault, without ever holding the run: at once a red mark in the
// status bar with the reason and a note the operator can close (neither
// waits for anyone); the box comes after the run has ended, or at once when
// no run is under way. A server that is away for less than 10 s only marks
// the status bar; so does an MES sink.

#include "common/Dialogs.h"
#include "run/RunJournal.h"

#include <QLabel>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QStatusBar;

namespace qvt {

class StoreFaultNotice final : public QObject, public RunJournal {
  Q_OBJECT
 public:
  StoreFaultNotice(QStatusBar& bar, Dialogs& dialogs, QString caption, std::function<bool()> runUnderWay,
                   QWidget* noteParent);

  // A fault of the station's own store.
  void StoreFault(const QString& text);
  void StoreRecovered();
  // The result server cannot be reached or refused the rows.
  void ServerProblem(const QString& text);
  void ServerRecovered();
  // A sink of the plant's MES cannot take the results now (they wait), with
  // the same grace as the server; or refused one for good (said at once).
  void MesProblem(const QString& text);
  void MesRecovered();
  void MesRefused(const QString& text);

  void RunStarted(const RunOpening&) override {}
  void RowFinished(const RunRow&) override {}
  void RunEnded(const RunClosing&) override;

  QLabel* Mark() const { return mark_; }
  QMessageBox* Note() const { return note_; }
  static constexpr int kServerGraceMs = 10000;
  // Tests shorten the grace; the program keeps kServerGraceMs.
  void SetServerGraceMs(int ms) {
    serverGrace_.setInterval(ms);
    mesGrace_.setInterval(ms);
  }

 private:
  void Report(const QString& text);
  void ShowMark();

  Dialogs& dialogs_;
  QString caption_;
  std::function<bool()> runUnderWay_;
  QWidget* noteParent_;
  QLabel* mark_;
  QPointer<QMessageBox> note_;
  QString storeFault_;
  QString serverProblem_;
  QString mesProblem_;
  QTimer mesGrace_;
  QString boxAfterRun_;
  QTimer serverGrace_;
};

}  // namespace qvt
