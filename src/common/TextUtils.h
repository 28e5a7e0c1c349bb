#pragma once
// Text helpers shared by every layer. Instrument traffic and file contents are
// 8-bit text (QByteArray); user-interface text is QString.

#include <QByteArray>
#include <QString>

namespace qvt {

// Positions count from 1. Empty when start lies beyond the end or count < 1;
// a start below 1 counts as 1; never runs past the end.
QByteArray Substring(const QByteArray& text, int start, int count);
QString Substring(const QString& text, int start, int count);

// Substring(text, length - 1, 2): one character stays itself, empty stays empty.
QByteArray LastTwoChars(const QByteArray& text);

// Drops leading and trailing characters whose code is at most that of the blank.
QByteArray TrimText(const QByteArray& text);
QString TrimText(const QString& text);

QByteArray UpperText(const QByteArray& text);
QString UpperText(const QString& text);

// Non-empty and made only of digits and points: "1.2.3" counts, "-1", " 1", "" do not.
bool IsNumericText(const QByteArray& text);
bool IsNumericText(const QString& text);

// Prepares a number cell before conversion with '.' as decimal separator:
// empty becomes "0"; on a decimal-comma locale ',' becomes '.' and the result
// is trimmed; otherwise the text is returned unchanged.
QString NormalizeNumberText(const QString& text, bool commaDecimalLocale);

// "%.Nf"-style fixed-point text with '.' whatever the locale, exact halves
// rounded away from zero (see DecimalRounding.h).
QString FormatFixed(double value, int decimals);

// Strict conversion of a number text with '.' as separator. Returns false for
// anything a conversion would reject (empty, letters, several points, blanks).
bool ParseDecimal(const QString& text, double* value);
bool ParseWholeNumber(const QString& text, int* value);

}  // namespace qvt
