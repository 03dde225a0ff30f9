/*
 * Builds the benchmark window, checks the typed thread count, and shows and saves what a
 * BenchmarkRun measures. A press of Start passes a checked count to the run, whose worker and
 * timer threads answer through the BenchmarkView overrides near the end. Those overrides queue
 * each value to the dialog's own thread, so widgets are never touched from another one. The
 * controls must exist before the run is created, and the run must be closed before they go. Every
 * way of closing the window ends in ClosePressed, and saving needs a snapshot whose outcome is
 * Completed.
 */
#include "frontend/dialog/benchmark_dialog.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <algorithm>

#include "frontend/bench_summary.h"
#include "frontend/dialog/about_box.h"
#include "frontend/dialog/artwork.h"
#include "frontend/dialog/dialog_units.h"
#include "frontend/dialog/fitted_text.h"
#include "frontend/dialog/qt_text.h"
#include "frontend/hash_size.h"
#include "frontend/provenance.h"
#include "frontend/score.h"

namespace dravon {

namespace {

constexpr int MaxThreadCount = 8;
// Width and height are in dialog units, which DialogUnits turns into pixels from the dialog's
// font, so the layout scales with the font chosen in the constructor.
constexpr int DialogWidthUnits = 220;
constexpr int DialogHeightUnits = 220;
// Nine digits reach at most 999999999, below the int limit of 2147483647, which also leaves room
// for the addition in stepBy.
constexpr int ThreadCountDigits = 9;  // keeps any typed number within int

// The size is passed along because a string_view need not end in a zero. The QString holds its own
// copy, so it may outlive the view.
QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void MakeSunken(QLabel* label) {
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label->setTextFormat(Qt::PlainText);
  // The text starts right inside the frame, as in a sunken static text.
  label->setIndent(1);
}

}  // namespace

ThreadCountBox::ThreadCountBox(QWidget* parent) : QAbstractSpinBox(parent) {
  // The box holds text, not a value: nothing between typing and Start may
  // interpret or correct it.
  setKeyboardTracking(false);
  setAlignment(Qt::AlignLeft);
  lineEdit()->setMaxLength(ThreadCountDigits);
}

void ThreadCountBox::SetStepRange(int lowest, int highest) {
  lowest_ = lowest;
  // Keeps lowest_ <= highest_, which std::clamp in stepBy requires.
  highest_ = std::max(lowest, highest);
}

// An empty box counts as lowest_ before the step is added: with a range of 1 to 8, up gives 2 and
// down gives 1. A typed 99 stepped down becomes 98 and is clamped to 8.
void ThreadCountBox::stepBy(int steps) {
  bool ok = false;
  const int current = lineEdit()->text().toInt(&ok);
  const int from = ok ? current : lowest_;
  SetTypedText(QString::number(std::clamp(from + steps, lowest_, highest_)));
  selectAll();
}

// Only the kind of character is judged here, not the range, so 99 is accepted and left for Start
// to report. Empty text is Intermediate rather than Invalid, otherwise the last digit could not be
// deleted.
QValidator::State ThreadCountBox::validate(QString& text, int&) const {
  if (text.isEmpty()) return QValidator::Intermediate;
  for (QChar c : text)
    if (!c.isDigit()) return QValidator::Invalid;
  return QValidator::Acceptable;
}

// Typed text may lie outside the range, and then only the arrow leading back is active: with 1 to
// 8, a typed 12 enables down alone and 0 enables up alone. Text that is no number enables both.
QAbstractSpinBox::StepEnabled ThreadCountBox::stepEnabled() const {
  bool ok = false;
  const int current = lineEdit()->text().toInt(&ok);
  if (!ok) return StepUpEnabled | StepDownEnabled;
  StepEnabled enabled = StepNone;
  if (current < highest_) enabled |= StepUpEnabled;
  if (current > lowest_) enabled |= StepDownEnabled;
  return enabled;
}

BenchmarkDialog::BenchmarkDialog(Language language, DialogMachine machine, QWidget* parent)
    : QDialog(parent), language_(language) {
  setObjectName(QStringLiteral("benchmarkDialog"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::WindowStaysOnTopHint);
  setWindowTitle(QtText(language, TextId::DialogCaption));
  setWindowIcon(DravonIcon());
  // A CJK font's tall lines make the dialog taller than a small or scaled
  // screen; it never grows beyond the room there is.
  setFont(FontFittingRoom(DialogFont(language), DialogWidthUnits, DialogHeightUnits,
                          machine.screenRoom ? machine.screenRoom() : ScreenRoomForWindow()));
  // Comes after setFont, because the geometry is computed from font(), and before the run is
  // created, because the run's view calls reach these widgets.
  BuildControls();

  // The window menu has no room for our item here; the context menu and F1 open the same box.
  if (!Text(language, TextId::SystemMenuAbout).empty()) {
    auto* about = new QAction(QtText(language, TextId::SystemMenuAbout), this);
    about->setObjectName(QStringLiteral("aboutAction"));
    about->setShortcut(QKeySequence::HelpContents);
    connect(about, &QAction::triggered, this, &BenchmarkDialog::OpenAbout);
    addAction(about);
  }
  // Off the fixed layout: the context menu saves the last result.
  saveResult_ = new QAction(QtText(language, TextId::SaveResultAction), this);
  saveResult_->setObjectName(QStringLiteral("saveResultAction"));
  // Stays disabled until OnRunEnded reports a completed run.
  saveResult_->setEnabled(false);
  connect(saveResult_, &QAction::triggered, this, &BenchmarkDialog::SaveResultPressed);
  addAction(saveResult_);
  // With this policy Qt builds the context menu from the widget's own actions, which is why both
  // items go through addAction.
  setContextMenuPolicy(Qt::ActionsContextMenu);

  // An empty hashMegabytes function is the default and means the size comes from the machine's
  // memory.
  hashMegabytes_ = machine.hashMegabytes ? machine.hashMegabytes() : MachineHashMegabytes();
  const int processors = std::max(machine.processorCount(), 1);
  processors_ = processors;
  // The count was raised to at least 1 above, so the range is never empty. With 16 processors the
  // limit is 8, while processors_ keeps 16 for the processor line and the saved result.
  threadLimit_ = std::min(processors, MaxThreadCount);
  threadCount_ = threadLimit_;
  threadBox_->SetStepRange(1, threadLimit_);
  progress_->setRange(0, ProgressRange);
  progress_->setValue(0);

  std::uint32_t packages = 0;
  // packages stays 0, and is left out of the processor line, unless detection reports HtEnabled
  // with a usable logical count.
  if (processors > 1) {
    std::uint32_t logical = 0, physical = 0;
    if (machine.detectPackages(logical, physical) == HtEnabled && logical != 0) packages = physical;
  }

  // BenchmarkView is a private base, so the cast has to be made here; make_unique could not do the
  // conversion itself.
  run_ = std::make_unique<BenchmarkRun>(static_cast<BenchmarkView&>(*this), language, RunSettings{},
                                        std::move(machine.engine), std::move(machine.clock));
  // A failure shows when Start is pressed.
  run_->InitEngine(hashMegabytes_);

  // Every processor this process may use, not the capped thread count; the
  // packages as well when hyper-threads were told apart from them.
  QString processorText =
      QtText(language, TextId::LogicalProcessorsFound) + QStringLiteral(": %1").arg(processors);
  if (packages != 0)
    processorText += QStringLiteral("; %1: %2").arg(QtText(language, TextId::CpusFound)).arg(packages);
  SetFittedText(processorLine_, processorText);
  status_->clear();
  SetFittedText(heading_, FromView(HeadingText(language)));
  relative_->clear();
  kps_->clear();
  threadBox_->SetTypedText(QString::number(threadCount_));
  // The thread count is the first control that takes the focus; Enter there
  // presses the default button, Start.
  threadBox_->setFocus(Qt::OtherFocusReason);
  threadBox_->selectAll();
}

BenchmarkDialog::~BenchmarkDialog() {
  // Joins the worker while this object and its labels are still whole, since the run calls the
  // view's virtual functions until then. After ClosePressed this is a harmless second call.
  if (run_) run_->Close();
}

void BenchmarkDialog::BuildControls() {
  const DialogUnits units(font());
  setFixedSize(units.Size(DialogWidthUnits, DialogHeightUnits));
  const Language language = language_;

  // Each label is a child of the dialog, which deletes it, so the member pointers to the controls
  // own nothing.
  auto addLabel = [&](const char* name, int id, const QString& text, QRect rect, bool sunken) {
    auto* label = new QLabel(text, this);
    label->setObjectName(QString::fromLatin1(name));
    label->setProperty("dialogId", id);
    label->setGeometry(rect);
    label->setTextFormat(Qt::PlainText);
    if (sunken) MakeSunken(label);
    SetFittedText(label, text);
    return label;
  };

  QLabel* picture = addLabel("picture", 1013, QString(), units.Rect(7, 7, 49, 50), false);
  picture->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
  picture->setAlignment(Qt::AlignCenter);
  // A QLabel shows either text or a pixmap, so this must follow addLabel, which sets the text.
  picture->setPixmap(DravonPicture());

  addLabel("titleLine", -1, QtText(language, TextId::TitleLine), units.Rect(70, 15, 143, 10), false);
  addLabel("publisherLine", -1, QtText(language, TextId::PublisherLine), units.Rect(70, 30, 143, 10), false);
  processorLine_ = addLabel("processorLine", 1009, QtText(language, TextId::ProcessorLineInitial),
                            units.Rect(7, 65, 206, 10), true);
  addLabel("threadLabel", -1, QtText(language, TextId::ThreadCountLabel), units.Rect(7, 85, 80, 8), false);

  // Qt's default tab order is the order of creation: this box, then Start, About and Close.
  threadBox_ = new ThreadCountBox(this);
  threadBox_->setObjectName(QStringLiteral("threadCount"));
  threadBox_->setProperty("dialogId", 1000);
  threadBox_->setGeometry(units.Rect(90, 82, 30, 14));

  status_ =
      addLabel("status", 1007, QtText(language, TextId::StatusInitial), units.Rect(7, 105, 206, 10), true);
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("progress"));
  progress_->setProperty("dialogId", 1012);
  progress_->setGeometry(units.Rect(7, 120, 206, 14));
  progress_->setTextVisible(false);

  heading_ =
      addLabel("heading", 1014, QtText(language, TextId::HeadingInitial), units.Rect(7, 145, 206, 10), true);
  addLabel("relativeLabel", 1015, QtText(language, TextId::RelativeLabel), units.Rect(7, 161, 100, 8), false);
  relative_ = addLabel("relative", 1008, QtText(language, TextId::RelativeInitial),
                       units.Rect(110, 160, 103, 10), true);
  addLabel("kpsLabel", 1016, QtText(language, TextId::KpsLabel), units.Rect(7, 176, 100, 8), false);
  kps_ = addLabel("kps", 1010, QtText(language, TextId::KpsInitial), units.Rect(110, 175, 103, 10), true);

  auto addButton = [&](const char* name, int id, TextId text, QRect rect) {
    auto* button = new QPushButton(QtText(language, text), this);
    button->setObjectName(QString::fromLatin1(name));
    button->setProperty("dialogId", id);
    button->setGeometry(rect);
    return button;
  };
  startStop_ = addButton("startStop", 1, TextId::StartButton, units.Rect(7, 200, 50, 14));
  startStop_->setDefault(true);
  QPushButton* about = addButton("about", 3, TextId::AboutButton, units.Rect(85, 200, 50, 14));
  QPushButton* close = addButton("close", 2, TextId::CloseButton, units.Rect(163, 200, 50, 14));
  connect(startStop_, &QPushButton::clicked, this, &BenchmarkDialog::StartStopPressed);
  connect(about, &QPushButton::clicked, this, &BenchmarkDialog::OpenAbout);
  connect(close, &QPushButton::clicked, this, &BenchmarkDialog::ClosePressed);
}

void BenchmarkDialog::SetRunLengthForTesting(std::uint32_t milliseconds) {
  RunSettings settings;
  settings.runMilliseconds = milliseconds;
  // A second copy for SaveResultTo, which writes the run length into the result.
  runMilliseconds_ = milliseconds;
  run_->SetSettings(settings);
}

void BenchmarkDialog::SetMessageSinkForTesting(std::function<void(const QString&, const QString&)> sink) {
  messageSink_ = std::move(sink);
}

void BenchmarkDialog::ShowMessage(const QString& text, const QString& caption) {
  if (messageSink_) {
    messageSink_(text, caption);
    return;
  }
  QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, this);
  // The button speaks the dialog's language, as the About box's does.
  box.button(QMessageBox::Ok)->setText(QtText(language_, TextId::AboutOk));
  // Runs a nested event loop: queued updates are delivered and the dialog can even be closed
  // before this returns, so callers must check closed_ again if they go on.
  box.exec();
}

// A bad entry brings a message but does not cancel the start. With a limit of 8, typing 12 shows
// the message and runs on 8 threads, and 0 runs on 1; text that is no number keeps the previous
// threadCount_.
void BenchmarkDialog::StartStopPressed() {
  if (closed_) return;
  // Only a start reads the thread count; a stop leaves the box alone.
  if (!run_->Stoppable()) {
    bool ok = false;
    const int typed = threadBox_->TypedText().toInt(&ok);
    QString message;
    if (!ok) {
      message = QtText(language_, TextId::EnterAnInteger);
    } else {
      if (typed < 1 || typed > threadLimit_)
        message = QtText(language_, TextId::EnterAnIntegerInRange).arg(1).arg(threadLimit_);
      threadCount_ = std::clamp(typed, 1, threadLimit_);
    }
    // The box shows the count the run uses before the message is read.
    threadBox_->SetTypedText(QString::number(threadCount_));
    if (!message.isEmpty()) ShowMessage(message, windowTitle());
    // The message box may have closed the dialog.
    if (closed_) return;
    // From here on the earlier result is no longer the one to save.
    saveResult_->setEnabled(false);
    // Taken after the message box, so the time spent reading it does not count.
    runStartedUtc_ = IsoUtcNow();
  }
  run_->StartStopPressed(threadCount_);
}

void BenchmarkDialog::ClosePressed() {
  if (!closed_) {
    // Set before Close, so that a later press of Start returns at once and a second close skips
    // the run.
    closed_ = true;
    run_->Close();
  }
  // The qualified call matters: the dialog's own reject() leads back here and would recurse
  // without end.
  QDialog::reject();
}

// Escape reaches a QDialog as reject(), so this override makes it stop the run like the Close
// button.
void BenchmarkDialog::reject() { ClosePressed(); }

void BenchmarkDialog::closeEvent(QCloseEvent* event) {
  ClosePressed();
  event->accept();
}

void BenchmarkDialog::OpenAbout() {
  AboutBox about(language_, this);
  // The box is modal, but its event loop still delivers the updates of a run in progress.
  about.exec();
}

void BenchmarkDialog::OnRunEnded(const RunSnapshot& snapshot) {
  const bool completed = snapshot.outcome == RunOutcome::Completed;
  // Called on the worker thread, so the change is queued. Only the flag is captured, by value,
  // because the snapshot reference need not outlive the call. A stopped or early-ended run leaves
  // saving disabled.
  QMetaObject::invokeMethod(
      this, [this, completed] { saveResult_->setEnabled(completed); }, Qt::QueuedConnection);
}

bool BenchmarkDialog::SaveResultTo(const QString& path, QString* error) {
  // One snapshot serves both the outcome check and the figures, so they describe the same moment.
  const RunSnapshot snapshot = run_->Snapshot();
  if (snapshot.outcome != RunOutcome::Completed) {
    if (error) *error = QStringLiteral("no completed run");
    return false;
  }
  BenchSetup setup;
  setup.threads = setup.threadsRequested = snapshot.threads;
  setup.usableProcessors = setup.logicalProcessors = processors_;
  // Whole seconds: 60000 ms gives 60, and a test length of 2500 ms gives 2.
  setup.seconds = runMilliseconds_ / 1000;
  // The size the engine reported, which can differ from the hashMegabytes_ asked for.
  setup.hashMegabytes = static_cast<int>(run_->HashKilobytes() / 1024);
  setup.cpu = ProcessorModel();
  Provenance provenance = CollectProvenance();
  // The result carries the time the run began, not the time it was saved.
  if (!runStartedUtc_.empty()) provenance.timeUtc = runStartedUtc_;
  setup.provenance = std::move(provenance);
  const std::string json = BenchJson(setup, {FiguresOf(snapshot)}).dump(2) + "\n";

  // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure at
  // any step leaves an existing file as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(json.data(), static_cast<qint64>(json.size())) < 0 ||
      !file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

void BenchmarkDialog::SaveResultPressed() {
  QString caption = QtText(language_, TextId::SaveResultAction);
  // The ampersand marks a menu shortcut and would appear literally in a window title.
  caption.remove(QLatin1Char('&'));
  const QString path = QFileDialog::getSaveFileName(this, caption, QStringLiteral("dravon-result.json"),
                                                    QtText(language_, TextId::SaveResultFilter));
  // An empty path means the user cancelled, which is no error.
  if (path.isEmpty()) return;
  QString error;
  if (!SaveResultTo(path, &error))
    ShowMessage(QtText(language_, TextId::SaveResultFailed).arg(error), windowTitle());
}

// The text is copied before queuing, since the caller's buffer may be gone when the lambda runs.
// The connection must not block: ClosePressed waits for the worker on the dialog's thread, and a
// worker waiting for that thread in turn would deadlock. Calls still pending when the dialog is
// destroyed are dropped by Qt.
void BenchmarkDialog::PostText(QLabel* label, std::string_view text) {
  QMetaObject::invokeMethod(
      this, [label, value = FromView(text)] { SetFittedText(label, value); }, Qt::QueuedConnection);
}

void BenchmarkDialog::SetStatus(std::string_view text) { PostText(status_, text); }
void BenchmarkDialog::SetHeading(std::string_view text) { PostText(heading_, text); }
void BenchmarkDialog::SetRelative(std::string_view text) { PostText(relative_, text); }
void BenchmarkDialog::SetKps(std::string_view text) { PostText(kps_, text); }

void BenchmarkDialog::SetProgress(int position) {
  QMetaObject::invokeMethod(
      this, [this, position] { progress_->setValue(position); }, Qt::QueuedConnection);
}

void BenchmarkDialog::SetButtonCaption(std::string_view text) {
  QMetaObject::invokeMethod(
      this, [this, value = FromView(text)] { startStop_->setText(value); }, Qt::QueuedConnection);
}

// Queued like the other updates, so the run's thread does not wait until the user has dismissed
// the message.
void BenchmarkDialog::ShowError(std::string_view text, std::string_view caption) {
  QMetaObject::invokeMethod(
      this, [this, t = FromView(text), c = FromView(caption)] { ShowMessage(t, c); }, Qt::QueuedConnection);
}

}  // namespace dravon
