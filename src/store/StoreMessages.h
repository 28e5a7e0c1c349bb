/*
 * Holds the texts in two layers: whole messages, and lower-case reasons that complete a sentence
 * begun by a message. A reason is filled first, with its own %1, and its result can then take the
 * %2 of a message such as kStoreFault: "Result store "x": the disk is full (...)." StoreRecorder
 * formats the moved-aside and restarted messages itself; for other faults it shows the status
 * message it receives unchanged. A changed placeholder must therefore be matched wherever the text
 * is filled.
 */
#pragma once
// What the operator is told about the result store. %1 is always the store's
// file (or server), so the warning says which store it is.

#include <QString>

namespace qvt::storetext {

// No full stop follows %2, so the reason has to bring its own. The promise of another try is kept
// by StoreRecorder: HandleFault drops the store, and the next queued write opens it again.
inline const QString kStoreFault = QStringLiteral(
    "Result store \"%1\": %2\n"
    "The test goes on; the result grid and Save work as before, and the store is tried again "
    "with the next result.");
// StoreRecorder fills both places with one two-argument arg() call, which replaces them in a
// single pass; a path that itself contains "%2" stays as it is, which chained calls would not
// ensure.
inline const QString kStoreMovedAside = QStringLiteral(
    "Result store \"%1\" is damaged.\n"
    "It was moved to \"%2\" and a new store was started.");
// Here %2 is the error text of the failed move, not a second path. It is warned under the Corrupt
// fault, so repeated failures of the same kind stay silent.
inline const QString kStoreNotMovedAside = QStringLiteral(
    "Result store \"%1\" is damaged and could not be moved aside (%2).\n"
    "The test goes on; the result grid and Save work as before.");

// Used for sqlite stores alone, since RestartReplacedStore declines any other kind of address.
inline const QString kStoreRestarted = QStringLiteral(
    "Result store \"%1\" was deleted or replaced while this program had it open.\n"
    "A new store was started at the same place and the rows of the running test were written "
    "into it again.");
inline const QString kReplaced = QStringLiteral("the file was deleted or replaced while open.");
inline const QString kOverwritten = QStringLiteral("the file was overwritten while open");
inline const QString kCannotOpen = QStringLiteral("it cannot be opened (%1).");
inline const QString kNoFolder = QStringLiteral("its folder cannot be created (%1).");
inline const QString kNoDriver = QStringLiteral("the SQLite driver of Qt SQL is not installed.");
inline const QString kReadOnly = QStringLiteral("it cannot be written: the file or its folder is read-only (%1).");
inline const QString kLocked = QStringLiteral("it is locked by another program (%1).");
inline const QString kCorrupt = QStringLiteral("it is damaged (%1).");
inline const QString kFull = QStringLiteral("the disk is full (%1).");
// Here %1 and %2 are version numbers. With LatestSchemaVersion() at 10, a store marked 11 is
// reported as Newer, and MigrateStore returns before it begins a write.
inline const QString kNewerSchema = QStringLiteral(
    "it was written by a newer version of this program (store version %1; this program knows "
    "versions up to %2). It is left unchanged.");
// InspectStoreSchema finds this case when there is no schema_version table but other tables exist;
// a database with no tables counts as version 0 and is set up instead.
inline const QString kNotAStore =
    QStringLiteral("it is a database of another program, not a result store. It is left unchanged.");
inline const QString kNoWal = QStringLiteral("its journal cannot be switched to write-ahead logging.");
inline const QString kNoSuchRun = QStringLiteral("it has no run %1.");
// Adds only the full stop that the surrounding message leaves to its reason.
inline const QString kOther = QStringLiteral("%1.");
// A notice, not a fault: AddSerialIndex rolls back to its savepoint and the migration carries on
// without the index.
inline const QString kNoSerialIndex = QStringLiteral(
    "Result store \"%1\" has no index for finding runs by a part of the DUT serial (%2), so such "
    "a search reads every run and is slower; everything else works as usual.");
// Without a full stop, because it fits inside the parentheses of kNoSerialIndex.
inline const QString kNoSqliteTrigrams = QStringLiteral("this SQLite has no trigram full-text search");
inline const QString kNoPgTrigrams =
    QStringLiteral("the server's pg_trgm extension is not installed, or this user may not add it");
inline const QString kBadUrl = QStringLiteral(
    "\"%1\" is no store address; use sqlite:PATH or postgresql://USER@HOST:PORT/DATABASE.");
inline const QString kPasswordInUrl = QStringLiteral(
    "The store address \"%1\" holds a password. A password never stands in the address: put it "
    "in the password file (PGPASSFILE or ~/.pgpass), or leave it out and the program asks for it "
    "once per session.");
inline const QString kUnknownUrlOption = QStringLiteral(
    "The store address \"%1\" has the option \"%2\", which this program does not pass on; use "
    "sslmode, sslrootcert, sslcert, sslkey, connect_timeout or application_name.");
#ifdef Q_OS_WIN
inline const QString kNoPsqlDriver = QStringLiteral(
    "this build of the program has no PostgreSQL driver (QPSQL); the station file keeps working. "
    "A build with the server store needs a Qt with its QPSQL driver and libpq beside the program "
    "(README, \"Windows\").");
#else
inline const QString kNoPsqlDriver = QStringLiteral(
    "the PostgreSQL driver of Qt SQL is not installed (Debian: libqt6sql6-psql).");
#endif
inline const QString kServerWithoutDriver = QStringLiteral("The server store %1 cannot be used: %2");
inline const QString kUnreachable = QStringLiteral("the server cannot be reached (%1).");
inline const QString kAuthentication =
    QStringLiteral("the server refused the user name or password (%1).");
// Has no placeholder, unlike kAuthentication, so it is used without arg().
inline const QString kNeedsPassword = QStringLiteral(
    "the server asks for a password and none was given: put it in the password file "
    "(PGPASSFILE or ~/.pgpass), or enter it when the program asks.");
inline const QString kNoPrivilege = QStringLiteral("the server does not let this user write (%1).");
inline const QString kServerFull = QStringLiteral("the server's disk is full (%1).");
// The forwarder's faults: %1 is the server, %2 the reason.
inline const QString kForwardFault = QStringLiteral(
    "Result server \"%1\": %2\n"
    "The test goes on; the results are kept in this station's own store and sent by themselves "
    "when the server can be used again.");
// %1 the station, %2 the server, %3 the place where the chains part.
inline const QString kAuditDiverged = QStringLiteral(
    "Result server \"%2\": its audit trail of station %1 does not go on as this station's store does "
    "(entry %3 differs). The station's audit entries are kept in its own store and not sent; ask the "
    "administrator to compare the two trails (qvt-run audit --verify).");
inline const QString kPasswordPrompt = QStringLiteral("Password of %1 on the result server %2:");

}  // namespace qvt::storetext
