#pragma once
// Writing a file whole through QSaveFile so that a failure names its cause.
// Qt's write buffer hides a full disk: the buffered bytes are lost at
// commit(), which some Qt versions still report as success, leaving an empty
// file in place of the old one. Writing unbuffered makes the failing system
// call the write itself, where its reason is still known.

#include <QByteArrayView>
#include <QIODevice>
#include <QSaveFile>
#include <QString>

namespace qvt {

// Opens `file` for an unbuffered whole write, trying up to `attempts` times.
bool OpenForWholeWrite(QSaveFile& file, int attempts);

// Writes all of `bytes`, going on after short writes; false as soon as a
// write call takes nothing.
bool WriteFully(QIODevice& device, QByteArrayView bytes);

// The system's text for the last failure on `file`. Qt's own text where it
// recorded one; otherwise the text of the failing call's error code, read
// at once (errno, or GetLastError on Windows).
QString FailureReason(const QFileDevice& file);

}  // namespace qvt
