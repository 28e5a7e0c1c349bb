#pragma once
// The name the program gives itself towards the system.

namespace qvt {

inline constexpr const char* kApplicationName = "QVT-4000";

// Sets the application name only. A display name would make the window
// system append it to every caption (" - QVT-4000" after "Warning"), and the
// captions are fixed texts the operator knows.
void SetApplicationIdentity();

}  // namespace qvt
