#pragma once
// Every text the test page shows, spelled exactly as the operator knows it.

#include <QByteArray>
#include <QString>

namespace qvt::runtext {

// Followed by the model name.
inline const QString kNotLoaded = QStringLiteral("The ''Test Parameter'' has not been Loading to ");
inline const QString kMeasureError = QStringLiteral("Receive ''Measure'' Error !");
inline const QString kLoopOverRange =
    QStringLiteral(" ''Loop'' over  range!  1 <= Loop  <= 10000 !");
inline const QString kOverwrite = QStringLiteral("Overwrite the exists file !");
// Followed by the file name, a line break and the reason the system gave.
inline const QString kResultNotWritten = QStringLiteral("The test result could not be written to ");

inline const QString kSaveDialogTitle = QStringLiteral("Save Test Result Data");

}  // namespace qvt::runtext

namespace qvt::runwire {

inline const QByteArray kEndOfTest = QByteArrayLiteral("OK\r\n");
inline const QByteArray kMeasure = QByteArrayLiteral("MEAS?");
inline const QByteArray kClear = QByteArrayLiteral("*CLS");
inline const QByteArray kStepSet = QByteArrayLiteral("MANU:STEP");
inline const QByteArray kStepQuery = QByteArrayLiteral("MANU:STEP?");
inline const QByteArray kReturnOn = QByteArrayLiteral("TEST:RET ON");
inline const QByteArray kReturnQuery = QByteArrayLiteral("TEST:RET?");
inline const QByteArray kReturnOnReply = QByteArrayLiteral("ON");
inline const QByteArray kTestOn = QByteArrayLiteral("FUNC:TEST ON");
inline const QByteArray kTestOff = QByteArrayLiteral("FUNC:TEST OFF");
inline const QByteArray kTestQuery = QByteArrayLiteral("FUNC:TEST?");
inline const QByteArray kTestOnReply = QByteArrayLiteral("TEST ON");
inline const QByteArray kTestOffReply = QByteArrayLiteral("OK\r\nTEST OFF");

}  // namespace qvt::runwire
