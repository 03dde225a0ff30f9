// The benchmark's main window: processor line, thread count, status line,
// progress bar, heading and the two results, and the Start/Stop, About and
// Close buttons. It is one view of a BenchmarkRun: the run's updates arrive
// on the worker and timer threads and are queued to this dialog's thread,
// so widgets are only ever touched here.
#pragma once

#include <QAbstractSpinBox>
#include <QDialog>
#include <QLineEdit>
#include <QSize>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "frontend/benchmark_run.h"
#include "frontend/benchmark_view.h"
#include "frontend/processor.h"
#include "frontend/texts.h"
#include "frontend/tick_clock.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace dravon {

// The edit box with its up-down arrows. It takes digits only and never
// rewrites what was typed on its own (no silent correction when it loses the
// focus or sees Enter): Start reads the text, checks it and puts the count it
// runs with back into the box. The arrows step within 1 ... the limit.
class ThreadCountBox : public QAbstractSpinBox {
  Q_OBJECT

 public:
  explicit ThreadCountBox(QWidget* parent = nullptr);
  void SetStepRange(int lowest, int highest);
  int StepLowest() const { return lowest_; }
  int StepHighest() const { return highest_; }
  // The digits as typed, which may lie outside the arrows' range.
  QString TypedText() const { return lineEdit()->text(); }
  void SetTypedText(const QString& text) { lineEdit()->setText(text); }
  void stepBy(int steps) override;

 protected:
  QValidator::State validate(QString& text, int& pos) const override;
  StepEnabled stepEnabled() const override;

 private:
  int lowest_ = 1;
  int highest_ = 1;
};

// What the dialog learns from the machine at start-up; tests script it.
struct DialogMachine {
  std::function<int()> processorCount = [] { return ProcessorCount(); };
  std::function<PackageStatus(std::uint32_t&, std::uint32_t&)> detectPackages =
      [](std::uint32_t& logical, std::uint32_t& physical) { return DetectPackages(logical, physical); };
  std::function<int()> hashMegabytes;  // default: the machine's memory
  // Room for the dialog on its screen, the window frame already taken off, in
  // device-independent pixels; default: from the primary screen's available area.
  std::function<QSize()> screenRoom;
  EngineOperations engine = RealEngineOperations();
  // The clock the run measures with; tests script it.
  TickSource clock = TickCount;
};

class BenchmarkDialog : public QDialog, private BenchmarkView {
  Q_OBJECT

 public:
  explicit BenchmarkDialog(Language language, DialogMachine machine = {}, QWidget* parent = nullptr);
  ~BenchmarkDialog() override;

  // Test-only: a shorter run than the benchmark's 60 s.
  void SetRunLengthForTesting(std::uint32_t milliseconds);
  // Test-only: message boxes go here instead of on screen.
  void SetMessageSinkForTesting(std::function<void(const QString& text, const QString& caption)> sink);

  int HashMegabytes() const { return hashMegabytes_; }
  // The highest thread count the dialog offers: the processors, at most 8.
  int ThreadLimit() const { return threadLimit_; }
  Language DialogLanguage() const { return language_; }
  BenchmarkRun& Run() { return *run_; }

  // Writes the last completed run's result as `dravon bench --json` does
  // (without the load sample and the signature check, which only the command
  // line runs); false with the reason when there is none or the file fails.
  bool SaveResultTo(const QString& path, QString* error = nullptr);

 public slots:
  void StartStopPressed();
  void ClosePressed();
  void OpenAbout();
  // The context menu's "Save result…": asks for a file, then SaveResultTo.
  void SaveResultPressed();

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // BenchmarkView, called from any thread: each hands its value over to ours.
  void SetStatus(std::string_view text) override;
  void SetHeading(std::string_view text) override;
  void SetRelative(std::string_view text) override;
  void SetKps(std::string_view text) override;
  void SetProgress(int position) override;
  void SetButtonCaption(std::string_view text) override;
  void ShowError(std::string_view text, std::string_view caption) override;
  void OnRunEnded(const RunSnapshot& snapshot) override;
  void PostText(QLabel* label, std::string_view text);
  void ShowMessage(const QString& text, const QString& caption);

  void BuildControls();

  const Language language_;
  int threadCount_ = 1;
  int threadLimit_ = 1;
  int hashMegabytes_ = 256;
  int processors_ = 1;
  std::uint32_t runMilliseconds_ = BenchmarkRunMilliseconds;
  std::string runStartedUtc_;  // when the last run began
  bool closed_ = false;
  std::function<void(const QString&, const QString&)> messageSink_;

  QLabel* processorLine_ = nullptr;
  ThreadCountBox* threadBox_ = nullptr;
  QLabel* status_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* heading_ = nullptr;
  QLabel* relative_ = nullptr;
  QLabel* kps_ = nullptr;
  QPushButton* startStop_ = nullptr;
  QAction* saveResult_ = nullptr;

  std::unique_ptr<BenchmarkRun> run_;
};

}  // namespace dravon
