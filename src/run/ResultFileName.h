#pragma once
// Result files always end in "TestMeasResult" (normally "_TestMeasResult.txt"),
// whatever name the operator typed.

#include <QString>

namespace qvt {

inline const QString kResultFileSuffix = QStringLiteral("_TestMeasResult.txt");

// The path actually written for the path chosen in the save dialog:
// "run1.txt" and "run1" give "run1_TestMeasResult.txt"; a name that already
// ends in "TestMeasResult" (with or without ".txt") is kept as it is.
QString FinalResultPath(const QString& chosen);

}  // namespace qvt
