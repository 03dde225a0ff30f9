/*
 * Passes Ctrl+C and Ctrl+Break to a handler held in an atomic, and tells whether the standard
 * streams are terminals.
 */
#include <windows.h>

#include <io.h>

#include <atomic>
#include <cstdio>

#include "engine/platform/console.h"

namespace dravon {

namespace {

std::atomic<InterruptHandler> Handler{nullptr};

// The console calls this on a thread of its own.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  // FALSE hands the event to the next handler, so closing the console window still ends the
  // process.
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  const InterruptHandler handler = Handler.load();
  if (handler == nullptr) return FALSE;
  handler();
  return TRUE;
}

}  // namespace

void CallOnInterrupt(InterruptHandler handler) {
  Handler.store(handler);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool ErrorStreamIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

bool InputStreamIsTerminal() { return _isatty(_fileno(stdin)) != 0; }

}  // namespace dravon
