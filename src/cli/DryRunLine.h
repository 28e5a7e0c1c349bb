#pragma once
// The line of a dry run: no port is opened and nothing is sent. Each line the
// program would write is printed as it is written, without its line end, and
// answered as a taking instrument of the named model would answer: "*IDN?"
// with that model, each setting confirmed as sent, the error queue empty, a
// value read on its own with the value last set here (0 before that).

#include "common/Pacer.h"
#include "link/SerialLine.h"

#include <QHash>

#include <cstdio>

namespace qvt::cli {

class DryRunLine final : public SerialLine {
  Q_OBJECT
 public:
  DryRunLine(const QByteArray& model, const QByteArray& firmware, std::FILE* out = stdout);

  bool IsOpen() const override { return open_; }
  bool Open(const QString& deviceName) override;
  void Close() override { open_ = false; }
  void SetBaudRate(int) override {}
  void RaiseDtrRts() override {}
  QByteArray ReadAvailable() override;
  bool Write(const QByteArray& bytes) override;
  QString ErrorText() const override { return {}; }
  QString DeviceName() const override { return name_; }
  bool ConfirmsEverySetting() const override { return true; }

  int LinesWritten() const { return linesWritten_; }

 private:
  QByteArray identity_;
  std::FILE* out_;
  QString name_;
  bool open_ = false;
  QByteArray reply_;
  QHash<QByteArray, QByteArray> values_;  // command name -> argument last set
  int linesWritten_ = 0;
};

// Nothing to pace when nothing is sent.
class NoPacing final : public Pacer {
 public:
  void Sleep(int) override {}
};

}  // namespace qvt::cli
