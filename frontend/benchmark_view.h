// What a benchmark run shows, and where. The dialog, the command line and the
// tests are three implementations of this interface over one BenchmarkRun.
//
// Calls arrive on the caller's thread of StartStopPressed, on the worker
// thread and on the run's timer thread; never two at once. A view that owns
// widgets must hand the values over to its own thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace dravon {

enum class RunOutcome {
  Idle,        // no run yet
  Running,     // the worker is alive
  Completed,   // the run length passed at a display update: results shown
  Stopped,     // the user stopped it: no results
  EndedEarly,  // the engine ended its search on its own before the run length
};

struct RunSnapshot {
  RunOutcome outcome = RunOutcome::Idle;
  int threads = 0;  // as requested
  std::uint64_t nodes = 0;
  std::uint32_t elapsedMs = 0;  // at the last display update, or at the end of the run
  int depth = 0;                // deepest iteration reported so far
  // Search threads the engine started for the run and wanted (0: not known);
  // a run with fewer than it wanted measured another machine.
  int threadsStarted = 0;
  int threadsWanted = 0;
};

class BenchmarkView {
 public:
  virtual ~BenchmarkView() = default;
  virtual void SetStatus(std::string_view text) = 0;
  virtual void SetHeading(std::string_view text) = 0;
  virtual void SetRelative(std::string_view text) = 0;
  virtual void SetKps(std::string_view text) = 0;
  virtual void SetProgress(int position) = 0;  // 0 ... ProgressRange
  virtual void SetButtonCaption(std::string_view text) = 0;
  virtual void ShowError(std::string_view text, std::string_view caption) = 0;
  // After each display update, for views that show more than the dialog does.
  virtual void OnUpdate(const RunSnapshot&) {}
  // Once per run, on the worker thread, after the engine has returned.
  virtual void OnRunEnded(const RunSnapshot&) {}
};

// A view with nothing to display (the command line, the signature check,
// tests): the dialog's texts and progress go nowhere; it says what becomes
// of an error.
class UndisplayedView : public BenchmarkView {
 public:
  void SetStatus(std::string_view) override {}
  void SetHeading(std::string_view) override {}
  void SetRelative(std::string_view) override {}
  void SetKps(std::string_view) override {}
  void SetProgress(int) override {}
  void SetButtonCaption(std::string_view) override {}
};

}  // namespace dravon
