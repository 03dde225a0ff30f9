// The console the command line runs in: stopping on Ctrl+C, so that long runs
// stop cleanly and still print what they measured instead of dying mid-run,
// and whether progress may redraw its line in place.
#pragma once

namespace dravon {

// From now on, Ctrl+C (and on Linux a termination request) calls `handler`
// instead of ending the process. The handler may run on any thread, inside a
// signal handler on Linux: it must do no more than set an atomic flag.
using InterruptHandler = void (*)();
void CallOnInterrupt(InterruptHandler handler);

// Whether the standard error stream is a terminal (not a file or a pipe).
bool ErrorStreamIsTerminal();

// Whether the standard input stream is a terminal (not a file or a pipe).
bool InputStreamIsTerminal();

}  // namespace dravon
