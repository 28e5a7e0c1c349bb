#pragma once
// The naming rules of procedure files: Save forces "..._ProDes.txt", Open
// accepts only names with "ProDes" just before a four-character extension.

#include <QString>

namespace qvt {

inline const QString kProcedureFileSuffix = QStringLiteral("_ProDes.txt");

// Comparisons are exact, case included: "test.txt" and "test" become
// "test_ProDes.txt", "test_ProDes.txt" stays, "test.TXT" becomes
// "test.TXT_ProDes.txt". A name that already ends in "ProDes" without an
// extension gets ".txt", so that Open accepts what Save wrote.
QString ApplyProcedureNamingRule(const QString& path);

// The six characters that end four before the end are "ProDes".
bool HasProcedureFileName(const QString& path);

}  // namespace qvt
