#pragma once
// What qvt-run tells the script that started it.

namespace qvt::cli {

inline constexpr int kExitPass = 0;        // every row PASS (check: the file is valid; load: loaded)
inline constexpr int kExitFail = 1;        // a row FAIL
inline constexpr int kExitStopped = 2;     // stopped by a signal or a hold
inline constexpr int kExitRefused = 3;     // the procedure was refused (file, check or load)
inline constexpr int kExitInstrument = 4;  // not identified, off line, no reply
// run: the station policy's calibration block refused the instrument, past
// its calibration due date; nothing after its identification was sent
inline constexpr int kExitCalibration = 5;
inline constexpr int kExitUsage = 64;      // the command line is wrong

}  // namespace qvt::cli
