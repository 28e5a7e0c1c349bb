#pragma once
// The ways the program is asked to end from outside the window: the
// operating system's termination requests (signals, console events) and, on
// Windows, the end of the desktop session. Each leaves the instrument safe
// before the program goes.

namespace qvt {

class TQVTForm;
class TerminationRequests;

void EndOnOutsideRequests(TQVTForm& form, TerminationRequests& requests);

}  // namespace qvt
