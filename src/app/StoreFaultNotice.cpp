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
}

void StoreFaultNotice::ShowMark() {
  const QString reason = !storeFault_.isEmpty() ? storeFault_ : serverProblem_;
  if (reason.isEmpty()) {
    mark_->hide();
    return;
  }
  const QString firstLine = reason.section(u'\n', 0, 0).trimmed();
  mark_->setText((!storeFault_.isEmpty() ? QStringLiteral("Result store: ") : QStringLiteral("Result server: ")) +
                 firstLine);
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
  if (!serverGrace_.isActive()) serverGrace_.start();
}

void StoreFaultNotice::ServerRecovered() {
  serverGrace_.stop();
  serverProblem_.clear();
  ShowMark();
}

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
    const QString text = std::exchange(boxAfterRun_, QString());
    if (text.isEmpty()) return;
    if (note_) note_->close();
    dialogs_.ShowWarning(text, caption_);
  });
}

}  // namespace qvt
