#pragma once
// Every text the designer shows, defined once and spelled as the operator
// sees it (leading and trailing blanks and doubled apostrophes included).

#include <QString>

namespace qvt::designer_text {

inline const QString kTestRunning = QStringLiteral("''Test Procedure'' is testing !");
inline const QString kStepCountLimit = QStringLiteral(" 1 <= Step Count <= 100 ");
inline const QString kWrongAddCount = QStringLiteral("Wrong 1 <= key in step <=50 !");
inline const QString kStepLimit = QStringLiteral(" 1 <= Step <= 100 !");
inline const QString kOverwriteQuestion = QStringLiteral("Overwrite the exists file !");
inline const QString kFileNameFormatError = QStringLiteral("File name format Error !");

inline const QString kAddStepCaption = QStringLiteral("Apply Step");
inline const QString kAddStepPrompt = QStringLiteral("Please key in Step");

inline const QString kSaveDialogTitle = QStringLiteral("Save Procedure Designer Data");
inline const QString kOpenDialogTitle = QStringLiteral("Open Procedure Designer Data");

inline const QString kTempCaption = QStringLiteral("Temp");

// Our own reports of file trouble; %1 is the file name, %2 the reason.
inline const QString kSaveFailed =
    QStringLiteral("The procedure could not be saved to \"%1\":\n%2\nNothing was written.");
inline const QString kOpenFailed =
    QStringLiteral("The procedure file \"%1\" could not be opened:\n%2");
inline const QString kNotProcedureFile =
    QStringLiteral("\"%1\" holds no procedure steps.\nThe procedure in the designer is unchanged.");
// %2 step, %3 column number counted from 1, %4 its name, %5 the length, %6 the most a value has.
inline const QString kCellTooLong = QStringLiteral(
    "The procedure file \"%1\" could not be read:\nStep %2, column %3 (%4) holds %5 characters; "
    "no valid value has more than %6.\nThe procedure in the designer is unchanged.");
inline const QString kFileTooLarge =
    QStringLiteral("\"%1\" is far too large for a procedure file and was not read.");
inline const QString kStepsLeftOut = QStringLiteral(
    "\"%1\" holds more than 100 steps.\nSteps 1 to 100 were read; the rest was left out.");

}  // namespace qvt::designer_text
