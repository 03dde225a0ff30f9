/*
 * Routes SIGINT and SIGTERM through one signal function to a handler held in an atomic, and tells
 * whether the standard streams are terminals.
 */
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "engine/platform/console.h"

namespace dravon {

namespace {

std::atomic<InterruptHandler> Handler{nullptr};

extern "C" void OnSignal(int) {
  if (const InterruptHandler handler = Handler.load()) handler();
}

}  // namespace

void CallOnInterrupt(InterruptHandler handler) {
  // Stored before OnSignal is installed, so the first signal already finds it.
  Handler.store(handler);
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool ErrorStreamIsTerminal() { return isatty(STDERR_FILENO) != 0; }

bool InputStreamIsTerminal() { return isatty(STDIN_FILENO) != 0; }

}  // namespace dravon
