/*
 * Blocks the calling thread; the test keeps a negative time from becoming a huge unsigned one.
 */
#include "common/Pacer.h"

#include <QThread>

namespace qvt {

void BlockingPacer::Sleep(int milliseconds) {
  if (milliseconds > 0) QThread::msleep(static_cast<unsigned long>(milliseconds));
}

}  // namespace qvt
