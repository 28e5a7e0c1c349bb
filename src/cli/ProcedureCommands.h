#pragma once
// qvt-run's release commands: "procedure release", "procedure withdraw" and
// "procedure status", and the check of load and run at a station with named
// users.

#include "cli/AdminCommands.h"
#include "cli/CliOptions.h"
#include "designer/StepTable.h"
#include "recording/DeviceAttempts.h"

namespace qvt::cli {

bool IsProcedureCommand(const QStringList& arguments);
int RunProcedureCommand(const QStringList& arguments, const AdminContext& context);

// At a station with named users: logs the --user in, checks the role and,
// for a user who may load only released procedures, the release of `file`
// with the loops and mode of `options`. Sets the run's operator name to the
// user's name and id, and `release` (when given) to the release the run
// goes on record under. 0, or the exit code with the reason printed.
int CheckStationAccess(CliOptions& options, const StepTable& table, const AdminContext& context,
                       ReleaseInfo* release = nullptr);

// The station policy's calibration block, once the instrument has said who
// it is: 0, or kExitCalibration with the reason printed when the policy
// blocks an instrument past `dueDate` (as the station settings keep it).
int CheckCalibrationBlock(const QString& instrumentSerial, const QDate& dueDate, const QDate& today,
                          const AdminContext& context);

// run --part PN: the procedure file of the first product of the station
// policy whose pattern matches, as the window's scan selects it. Refused
// (printed) when none matches; nothing is opened then.
int SelectProductFile(CliOptions& options, const AdminContext& context);
// Where the line is set up: which attempt at --dut the run is, counted over
// every station of the store, refused (kExitRefused, printed; with --json
// also a refusal object on stdout) over the policy's most attempts or when
// a limit cannot be checked.
int CheckAttempts(CliOptions& options, const AdminContext& context, DeviceAttempts* attempts);

}  // namespace qvt::cli
