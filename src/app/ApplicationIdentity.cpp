/*
 * Gives Qt the application name, without touching the display name.
 */
#include "app/ApplicationIdentity.h"

#include <QCoreApplication>
#include <QString>

namespace qvt {

void SetApplicationIdentity() {
  QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
}

}  // namespace qvt
