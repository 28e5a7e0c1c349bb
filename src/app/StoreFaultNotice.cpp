/*
 * Keeps one fault text each for the store, the server and the MES and shows them through one
 * status bar label, one note and a warning dialog. Each setter stores its text and redraws the
 * label, then reports at once or starts a timer that reports the text still standing when it
 * fires. Report asks the run callback which way to go: the dialog outside a run, the note during
 * one, with the text kept for RunEnded.
 */
#include "app/StoreFaultNotice.h"

#include <QMessageBox>
#include <QStatusBar>

namespace qvt {

StoreFaultNotice::StoreFaultNotice(QStatusBar& bar, Dialogs& dialogs, QString caption,
                                   std::function<bool()> runUnderWay, QWidget* noteParent)
    : dialogs_(dialogs), caption_(std::move(caption)), runUnderWay_(std::move(runUnderWay)), noteParent_(noteParent) {
  mark_ = new QLabel(&bar);
  mark_->setObjectName(QStringLiteral("StoreFaultMark"));
  mark_->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgb(200, 0, 0); padding: 0 4px; }"));
  mark_->hide();
  bar.addPermanentWidget(mark_);
  serverGrace_.setSingleShot(true);
  serverGrace_.setInterval(kServerGraceMs);
  connect(&serverGrace_, &QTimer::timeout, this, [this] {
    if (!serverProblem_.isEmpty()) Report(serverProblem_);
  });
  mesGrace_.setSingleShot(true);
  mesGrace_.setInterval(kServerGraceMs);
  connect(&mesGrace_, &QTimer::timeout, this, [this] {
    if (!mesProblem_.isEmpty()) Report(mesProblem_);
  });
}

// The store's text hides the server's, and that hides the MES's; clearing one brings the next into
// view. A store text "disk full\n/data" shows "Result store: disk full", with both lines in the
// tooltip.
void StoreFaultNotice::ShowMark() {
  const QString reason = !storeFault_.isEmpty()     ? storeFault_
                         : !serverProblem_.isEmpty() ? serverProblem_
                                                     : mesProblem_;
  if (reason.isEmpty()) {
    mark_->hide();
    return;
  }
  const QString firstLine = reason.section(u'\n', 0, 0).trimmed();
  const QString what = !storeFault_.isEmpty()     ? QStringLiteral("Result store: ")
                       : !serverProblem_.isEmpty() ? QStringLiteral("Result server: ")
                                                   : QString();
  mark_->setText(what + firstLine);
  mark_->setToolTip(reason);
  mark_->show();
}

void StoreFaultNotice::StoreFault(const QString& text) {
  storeFault_ = text;
  ShowMark();
  Report(text);
}

void StoreFaultNotice::StoreRecovered() {
  storeFault_.clear();
  ShowMark();
}

void StoreFaultNotice::ServerProblem(const QString& text) {
  serverProblem_ = text;
  ShowMark();
  // A running timer is not started again: a server that fails every 3 s is still reported 10 s
  // after its first failure, where a restart would put the report off each time.
  if (!serverGrace_.isActive()) serverGrace_.start();
}

void StoreFaultNotice::ServerRecovered() {
  serverGrace_.stop();
  serverProblem_.clear();
  ShowMark();
}

void StoreFaultNotice::MesProblem(const QString& text) {
  mesProblem_ = text;
  ShowMark();
  if (!mesGrace_.isActive()) mesGrace_.start();
}

void StoreFaultNotice::MesRecovered() {
  mesGrace_.stop();
  mesProblem_.clear();
  ShowMark();
}

void StoreFaultNotice::MesRefused(const QString& text) { Report(text); }

void StoreFaultNotice::Report(const QString& text) {
  if (!runUnderWay_ || !runUnderWay_()) {
    dialogs_.ShowWarning(text, caption_);
    return;
  }
  // During a run: a note that nobody has to answer, and the box once it ends.
  if (!note_) {
    note_ = new QMessageBox(QMessageBox::Warning, caption_, text, QMessageBox::Close, noteParent_);
    note_->setObjectName(QStringLiteral("StoreFaultNote"));
    note_->setAttribute(Qt::WA_DeleteOnClose);
    note_->setWindowModality(Qt::NonModal);
  } else {
    note_->setText(text);
  }
  note_->show();
  boxAfterRun_ = text;
}

void StoreFaultNotice::RunEnded(const RunClosing&) {
  if (boxAfterRun_.isEmpty()) return;
  // Not inside the receive handler that ended the run.
  QTimer::singleShot(0, this, [this] {
    // Emptied before the dialog opens, so a second queued call finds nothing and shows no second
    // box.
    const QString text = std::exchange(boxAfterRun_, QString());
    if (text.isEmpty()) return;
    if (note_) note_->close();
    dialogs_.ShowWarning(text, caption_);
  });
}

}  // namespace qvt
