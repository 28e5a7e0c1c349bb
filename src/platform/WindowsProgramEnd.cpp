// Linked into every Windows program of the project, the test programs too,
// with exit() wrapped (qvt_windows_program_end): the program's own end runs
// as always (its static objects, the C library's streams flushed), then the
// process ends without the libraries' unloading. Qt 6.4 built with MinGW keeps the animation
// timer of the main thread in a thread_local that libstdc++ destroys while it
// is unloaded, after QtCore has gone; its QObject then asks for a thread that
// a process being ended cannot make, and waits for it for ever. A program
// whose widgets ever animated hung there after its last output.

#include <cstdio>
#include <cstdlib>

#include <process.h>  // _cexit

#include <windows.h>

extern "C" {

[[noreturn]] void __real_exit(int code);

[[noreturn]] void __wrap_exit(int code) {
  _cexit();  // atexit handlers and static destructors of this program
  std::fflush(nullptr);
  TerminateProcess(GetCurrentProcess(), UINT(code));
  __real_exit(code);  // not reached
}

}
