#include "link/OutputMarkedLine.h"

#include <QtGlobal>

namespace qvt {

OutputMarkedLine::OutputMarkedLine(SerialLine& inner, PortLock& lock, QObject* parent)
    : ForwardingSerialLine(inner, parent), lock_(lock) {
  tracker_.OnChange([this](HighVoltage state) { Follow(state); });
}

void OutputMarkedLine::Follow(HighVoltage state) {
  switch (state) {
    case HighVoltage::On:
      // Synced before the start leaves: a kill right after the write still
      // leaves the mark for the next connection.
      if (!lock_.WriteOutputMark())
        qWarning("The mark of a running test could not be written beside the lock of %s",
                 qPrintable(inner_.DeviceName()));
      break;
    case HighVoltage::Off:
      lock_.RemoveOutputMark();
      break;
    case HighVoltage::Unknown:
      break;  // the mark stays until the instrument says the test is off
  }
}

void OutputMarkedLine::InnerLineLost() {
  tracker_.LineClosed();
  emit LineLost();
}

void OutputMarkedLine::AssumeOutputUnknown() {
  tracker_.AssumeUnknown();
}

bool OutputMarkedLine::Open(const QString& deviceName) {
  tracker_.LineOpened();
  return inner_.Open(deviceName);
}

void OutputMarkedLine::Close() {
  inner_.Close();
  tracker_.LineClosed();
}

QByteArray OutputMarkedLine::ReadAvailable() {
  QByteArray text = inner_.ReadAvailable();
  if (!text.isEmpty()) tracker_.TextReceived(text);
  return text;
}

bool OutputMarkedLine::Write(const QByteArray& bytes) {
  tracker_.CommandWritten(bytes);
  return inner_.Write(bytes);
}

}  // namespace qvt
