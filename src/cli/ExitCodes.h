#pragma once
// What qvt-run tells the script that started it.

namespace qvt::cli {

inline constexpr int kExitPass = 0;        // every row PASS (check: the file is valid; load: loaded)
inline constexpr int kExitFail = 1;        // a row FAIL
inline constexpr int kExitStopped = 2;     // stopped by a signal or a hold
inline constexpr int kExitRefused = 3;     // the procedure was refused (file, check or load)
inline constexpr int kExitInstrument = 4;  // not identified, off line, no reply
inline constexpr int kExitUsage = 64;      // the command line is wrong

}  // namespace qvt::cli
