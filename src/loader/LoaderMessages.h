#pragma once
// Every text the loader shows, defined once, and the instrument's error codes.

#include <QByteArray>
#include <QString>

namespace qvt::loader_text {

inline const QString kStepPrefix = QStringLiteral("Step");
inline const QString kFieldFailed = QStringLiteral("parameter Setting or Quary error !");
inline const QString kInstrumentError = QStringLiteral("parameter setting error !");
inline const QString kProgressCaption = QStringLiteral("Loading Parameter .......... Step ");

}  // namespace qvt::loader_text

namespace qvt {

// "Step" + row + label + "parameter Setting or Quary error !" (the label brings its blanks).
QString FieldFailureMessage(int row, const QString& fieldLabel);
// "Step" + row + field text + "parameter setting error !".
QString InstrumentErrorMessage(int row, const QString& fieldText);
// "Loading Parameter .......... Step " + step.
QString LoadProgressCaption(int step);

// The code of a SYST:ERR? reply: the text before the first comma read as a
// whole number when it is made of digits and points; 0 for no comma, an empty
// text, a sign or letters. A numeric text that is no whole number (5.0 is
// read as 5, 2.5 or one too large for a code) gives kUnreadableErrorCode: the
// instrument did report something, so it is not taken for "no error".
inline constexpr int kUnreadableErrorCode = -1;
int ParseInstrumentErrorCode(const QByteArray& reply);

// The field text of an error code for the message; empty for codes outside
// the table. Code 26 names the power limit of the model's family.
QString InstrumentErrorFieldText(int code, const QByteArray& modelName);

}  // namespace qvt
