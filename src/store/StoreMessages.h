#pragma once
// What the operator is told about the result store. %1 is always the store's
// file (or server), so the warning says which store it is.

#include <QString>

namespace qvt::storetext {

inline const QString kStoreFault = QStringLiteral(
    "Result store \"%1\": %2\n"
    "The test goes on; the result grid and Save work as before, and the store is tried again "
    "with the next result.");
inline const QString kStoreMovedAside = QStringLiteral(
    "Result store \"%1\" is damaged.\n"
    "It was moved to \"%2\" and a new store was started.");
inline const QString kStoreNotMovedAside = QStringLiteral(
    "Result store \"%1\" is damaged and could not be moved aside (%2).\n"
    "The test goes on; the result grid and Save work as before.");

inline const QString kCannotOpen = QStringLiteral("it cannot be opened (%1).");
inline const QString kNoFolder = QStringLiteral("its folder cannot be created (%1).");
inline const QString kNoDriver = QStringLiteral("the SQLite driver of Qt SQL is not installed.");
inline const QString kReadOnly = QStringLiteral("it cannot be written: the file or its folder is read-only (%1).");
inline const QString kLocked = QStringLiteral("it is locked by another program (%1).");
inline const QString kCorrupt = QStringLiteral("it is damaged (%1).");
inline const QString kFull = QStringLiteral("the disk is full (%1).");
inline const QString kNewerSchema = QStringLiteral(
    "it was written by a newer version of this program (store version %1; this program knows "
    "versions up to %2). It is left unchanged.");
inline const QString kNotAStore =
    QStringLiteral("it is a database of another program, not a result store. It is left unchanged.");
inline const QString kNoWal = QStringLiteral("its journal cannot be switched to write-ahead logging.");
inline const QString kNoSuchRun = QStringLiteral("it has no run %1.");
inline const QString kOther = QStringLiteral("%1.");
inline const QString kPostgreSqlNotYet =
    QStringLiteral("PostgreSQL stores are not supported by this version of the program.");
inline const QString kBadUrl = QStringLiteral(
    "\"%1\" is no store address; use sqlite:PATH (or postgresql://...).");

}  // namespace qvt::storetext
