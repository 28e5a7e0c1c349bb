/*
 * Forwards each operation to the inner line and reports it to the listener, then to the watcher.
 * The callbacks are called directly, within the operation, and an unset one is skipped.
 */
#include "station/TappedSerialLine.h"

namespace qvt {

TappedSerialLine::TappedSerialLine(SerialLine& inner, QObject* parent)
    : ForwardingSerialLine(inner, parent) {}

void TappedSerialLine::InnerLineLost() {
  // Both hear of the loss before LineLost goes out, so slots of that signal find them already
  // informed.
  if (listener_.closed) listener_.closed();
  if (watcher_.closed) watcher_.closed();
  emit LineLost();
}

bool TappedSerialLine::Open(const QString& deviceName) {
  const bool opened = inner_.Open(deviceName);
  if (opened && listener_.opened) listener_.opened();
  if (opened && watcher_.opened) watcher_.opened();
  return opened;
}

void TappedSerialLine::Close() {
  inner_.Close();
  if (listener_.closed) listener_.closed();
  if (watcher_.closed) watcher_.closed();
}

QByteArray TappedSerialLine::ReadAvailable() {
  QByteArray text = inner_.ReadAvailable();
  // An empty read is not reported.
  if (!text.isEmpty() && listener_.received) listener_.received(text);
  if (!text.isEmpty() && watcher_.received) watcher_.received(text);
  return text;
}

bool TappedSerialLine::Write(const QByteArray& bytes) {
  // Counted before it leaves: once written, the instrument may act on it.
  if (listener_.written) listener_.written(bytes);
  if (watcher_.written) watcher_.written(bytes);
  return inner_.Write(bytes);
}

}  // namespace qvt
