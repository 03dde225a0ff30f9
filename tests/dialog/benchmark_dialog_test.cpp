/*
 * Drives the benchmark dialog and its About box as a user would, through widgets found by object
 * name, and runs the two built programs as child processes. Machine() scripts what the dialog
 * learns about the computer, while CountingEngine or the real engine supplies the search. Runs go
 * on beside the dialog's event loop, so tests click, let WaitFor process events until a condition
 * holds, and then compare captions and run figures. Layout and wording tests repeat for German,
 * Chinese and English. Tests that start a run end it with a second click, its run length or
 * ClosePressed, which also shuts the engine down.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "engine/interface/engine.h"
#include "engine/interface/game_setup.h"
#include "frontend/dialog/about_box.h"
#include "frontend/dialog/benchmark_dialog.h"
#include "frontend/dialog/dialog_units.h"
#include "frontend/dialog/qt_text.h"

namespace dravon {
namespace {

// Processes events until `done` holds; the deadline only guards against a hang.
bool WaitFor(const std::function<bool()>& done, int deadlineMs = 20000) {
  // The condition is tested before the deadline, so one that already holds succeeds without any
  // waiting. It is evaluated on the calling thread between rounds of events, which lets it read
  // widgets directly.
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > deadlineMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  // One more round delivers what was queued while the condition was becoming true, so the checks
  // after a wait see a settled dialog.
  QApplication::processEvents();
  return true;
}

// Builds the computer a test wants the dialog to see. The defaults describe processors without
// package information. Clock, engine and screen room keep DialogMachine's own values unless the
// test replaces them afterwards.
DialogMachine Machine(int processors, PackageStatus status = HtNotCapable, std::uint32_t logical = 1,
                      std::uint32_t physical = 0, int* detections = nullptr) {
  DialogMachine machine;
  machine.processorCount = [processors] { return processors; };
  // Captures by value, so the machine may be copied and outlive this call. The counter is captured
  // as a pointer, though, and the int behind it must live as long as the dialog may call this.
  machine.detectPackages = [=](std::uint32_t& l, std::uint32_t& p) {
    if (detections) ++*detections;
    l = logical;
    p = physical;
    return status;
  };
  machine.hashMegabytes = [] { return 16; };  // the tests need no big tables
  return machine;
}

// A stand-in search that reports a growing node count until it is stopped,
// so the dialog's whole cycle runs before the engine can search.
struct CountingEngine {
  // Atomic because run() blocks its thread until stop is set, so the stop has to come from another
  // thread while the test reads the flags from its own.
  std::atomic<bool> running{false}, stop{false}, ready{false};
  std::atomic<int> requestedThreads{0};  // of the latest request
  EngineOperations Operations() {
    EngineOperations ops;
    ops.init = [this](auto...) {
      ready = true;
      return EngineInitialised;
    };
    ops.run = [this](EngineRequest* request) {
      // Stored before running turns true: a test that has waited for running then reads the thread
      // count of this request and not of the one before.
      requestedThreads = request->threadCount;
      running = true;
      NodesReport report{};
      // The exchange consumes the stop as it reads it; a flag left set would end the next run at
      // its first check.
      while (!stop.exchange(false)) {
        // The count is cumulative within a run and starts from zero in the next: the first report
        // says 50,000, the second 100,000, with at least 5 ms between them.
        report.nodes += 50'000;
        OnEngineReport(ReportMessage::ReportNodes, 0, 0, &report.header);
        QThread::msleep(5);
      }
      running = false;
    };
    ops.stop = [this] {
      // A stop while nothing runs is dropped. Remembered, it would cancel the next run before its
      // first report.
      if (running) stop = true;
    };
    ops.isRunning = [this] { return running ? 1 : 0; };
    ops.isReady = [this] { return ready ? 1 : 0; };
    ops.newGame = [] {};
    ops.reportNodes = [] {};
    ops.shutdown = [this] { ready = false; };
    return ops;
  }
};

// Reads the text of a label, a button or the thread-count box. qobject_cast gives null for null,
// so an absent control, or one of another type, yields the "<missing ...>" string, and the
// comparison fails with the name in its message instead of crashing.
QString TextOf(QWidget& dialog, const char* name) {
  QWidget* w = dialog.findChild<QWidget*>(QString::fromLatin1(name));
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  if (auto* button = qobject_cast<QPushButton*>(w)) return button->text();
  if (auto* box = qobject_cast<ThreadCountBox*>(w)) return box->TypedText();
  return QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
}

// The expected place of a control in dialog units, which scale with the dialog's font, so one
// table serves whatever font is in use. The name is the Qt object name that findChild looks up.
struct ControlCase {
  const char* name;
  int x, y, width, height;
  TextId text;  // Count: no fixed text to compare
};

// The dialog is 220 units wide with a margin of 7, so full-width rows are 206 wide: 7 + 206 = 213,
// and 7 remain. Rows marked Count are still checked for position; their texts depend on the
// machine or the run and are compared separately.
const ControlCase Controls[] = {
    {"picture", 7, 7, 49, 50, TextId::Count},
    {"titleLine", 70, 15, 143, 10, TextId::TitleLine},
    {"publisherLine", 70, 30, 143, 10, TextId::PublisherLine},
    {"processorLine", 7, 65, 206, 10, TextId::Count},
    {"threadLabel", 7, 85, 80, 8, TextId::ThreadCountLabel},
    {"threadCount", 90, 82, 30, 14, TextId::Count},
    {"status", 7, 105, 206, 10, TextId::Count},
    {"progress", 7, 120, 206, 14, TextId::Count},
    {"heading", 7, 145, 206, 10, TextId::Count},
    {"relativeLabel", 7, 161, 100, 8, TextId::RelativeLabel},
    {"relative", 110, 160, 103, 10, TextId::Count},
    {"kpsLabel", 7, 176, 100, 8, TextId::KpsLabel},
    {"kps", 110, 175, 103, 10, TextId::Count},
    {"startStop", 7, 200, 50, 14, TextId::StartButton},
    {"about", 85, 200, 50, 14, TextId::AboutButton},
    {"close", 163, 200, 50, 14, TextId::CloseButton},
};

// Carries no state; it exists so that a TEST_P written against it runs once per language from the
// instantiation below.
class DialogLanguageTest : public testing::TestWithParam<Language> {};

TEST_P(DialogLanguageTest, EveryControlWithItsTextAndDialogUnitRectangle) {
  const Language language = GetParam();
  BenchmarkDialog dialog(language, Machine(4));
  // The expected sizes are computed from the font the dialog really has, so the geometry checks
  // hold even where font metrics differ between systems.
  const DialogUnits units(dialog.font());
  EXPECT_EQ(dialog.size(), units.Size(220, 220));
  EXPECT_EQ(dialog.windowTitle(), QtText(language, TextId::DialogCaption));
  EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(dialog.font().pointSize(), 10);
  for (const ControlCase& c : Controls) {
    QWidget* w = dialog.findChild<QWidget*>(QString::fromLatin1(c.name));
    // An assertion and not an expectation, because the next line dereferences the widget.
    ASSERT_NE(w, nullptr) << c.name;
    EXPECT_EQ(w->geometry(), units.Rect(c.x, c.y, c.width, c.height)) << c.name;
    if (c.text != TextId::Count) {
      EXPECT_EQ(TextOf(dialog, c.name), QtText(language, c.text)) << c.name;
    }
  }
  // Start-up replaces the placeholders.
  EXPECT_EQ(TextOf(dialog, "processorLine"), QtText(language, TextId::LogicalProcessorsFound) + ": 4");
  EXPECT_EQ(TextOf(dialog, "status"), QString());
  EXPECT_EQ(TextOf(dialog, "heading"), QtText(language, TextId::SpeedComparedTo) + " (480 " +
                                           QtText(language, TextId::KilonodesUnit) + ")");
  EXPECT_EQ(TextOf(dialog, "relative"), QString());
  EXPECT_EQ(TextOf(dialog, "kps"), QString());

  auto* start = dialog.findChild<QPushButton*>(QStringLiteral("startStop"));
  // Being the default button is what lets Enter start a run from the thread-count box.
  EXPECT_TRUE(start->isDefault());
  auto* progress = dialog.findChild<QProgressBar*>(QStringLiteral("progress"));
  EXPECT_FALSE(progress->isTextVisible());
  // The bar counts in thousandths of the run, so a finished run stands at 1000.
  EXPECT_EQ(progress->maximum(), 1000);
  auto* action = dialog.findChild<QAction*>(QStringLiteral("aboutAction"));
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text(), QtText(language, TextId::SystemMenuAbout));
  // Saving waits for a result; the menu offers it in the dialog's language.
  auto* save = dialog.findChild<QAction*>(QStringLiteral("saveResultAction"));
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->text(), QtText(language, TextId::SaveResultAction));
  EXPECT_FALSE(save->isEnabled());
  EXPECT_TRUE(dialog.actions().contains(save));
  EXPECT_EQ(dialog.contextMenuPolicy(), Qt::ActionsContextMenu);
}

// Every text is drawn whole inside its control, in every language.
void ExpectNoTextClipped(QWidget& window) {
  for (QLabel* label : window.findChildren<QLabel*>()) {
    if (label->text().isEmpty()) continue;
    const QFontMetrics metrics(label->font());
    const QRect room = label->contentsRect();
    // QLabel reports an indent of -1 when none was set; clamping it to 0 keeps that from adding a
    // pixel of room that does not exist.
    EXPECT_LE(metrics.horizontalAdvance(label->text()), room.width() - std::max(label->indent(), 0))
        << label->objectName().toStdString();
    EXPECT_LE(metrics.height(), room.height()) << label->objectName().toStdString();
  }
  // Strictly less, unlike the labels: a caption as wide as its button would leave nothing for the
  // frame.
  for (QPushButton* button : window.findChildren<QPushButton*>())
    EXPECT_LT(QFontMetrics(button->font()).horizontalAdvance(button->text()), button->width())
        << button->objectName().toStdString();
}

TEST_P(DialogLanguageTest, NoTextIsClipped) {
  // With HtEnabled the processor line also names the packages, so the longer form of that line is
  // the one measured.
  BenchmarkDialog dialog(GetParam(), Machine(4, HtEnabled, 2, 2));
  ExpectNoTextClipped(dialog);
  AboutBox about(GetParam());
  ExpectNoTextClipped(about);
}

TEST_P(DialogLanguageTest, AboutBoxTexts) {
  const Language language = GetParam();
  AboutBox about(language);
  const DialogUnits units(about.font());
  EXPECT_EQ(about.size(), units.Size(235, 60));
  EXPECT_EQ(about.windowTitle(), QtText(language, TextId::AboutCaption));
  EXPECT_EQ(TextOf(about, "aboutVersion"), QtText(language, TextId::AboutVersion));
  EXPECT_EQ(TextOf(about, "aboutOk"), QtText(language, TextId::AboutOk));
  // The credits line is the one rectangle here that depends on the language: 154 units wide in
  // Chinese, 139 in the others.
  EXPECT_EQ(about.findChild<QWidget*>(QStringLiteral("aboutCredits"))->geometry(),
            units.Rect(40, 40, language == Language::Chinese ? 154 : 139, 8));
}

INSTANTIATE_TEST_SUITE_P(Languages, DialogLanguageTest,
                         testing::Values(Language::German, Language::Chinese, Language::English),
                         [](const testing::TestParamInfo<Language>& info) {
                           // These names become part of the test names, where GoogleTest accepts
                           // only letters, digits and underscores and wants no duplicates.
                           return info.param == Language::German    ? "German"
                                  : info.param == Language::Chinese ? "Chinese"
                                                                    : "English";
                         });

// The line shows the true processor count while the thread range ends at 8: with 12 processors it
// reads 12, and the box starts at 8. The counter shows how often the package detection was asked.
TEST(BenchmarkDialogTest, ProcessorLineShowsEveryProcessorAndTheRangeStopsAtEight) {
  struct Case {
    int processors, limit;
    bool detects;
  };
  for (const Case& c :
       {Case{1, 1, false}, Case{4, 4, true}, Case{8, 8, true}, Case{12, 8, true}, Case{15, 8, true}}) {
    int detections = 0;
    BenchmarkDialog dialog(Language::German, Machine(c.processors, HtNotCapable, 1, 0, &detections));
    EXPECT_EQ(TextOf(dialog, "processorLine"),
              QStringLiteral("Logische Prozessoren gefunden: %1").arg(c.processors));
    EXPECT_EQ(dialog.ThreadLimit(), c.limit);
    auto* box = dialog.findChild<ThreadCountBox*>(QStringLiteral("threadCount"));
    EXPECT_EQ(box->TypedText(), QString::number(c.limit)) << c.processors;
    EXPECT_EQ(box->StepLowest(), 1);
    EXPECT_EQ(box->StepHighest(), c.limit);
    // Stepping clamps at both ends instead of wrapping or refusing: from 8, five up stays at 8 and
    // twenty down stops at 1.
    box->stepBy(5);
    EXPECT_EQ(box->TypedText(), QString::number(c.limit));
    box->stepBy(-20);
    EXPECT_EQ(box->TypedText(), QStringLiteral("1"));
    // One processor cannot hold several logical ones, so detection is skipped there; otherwise
    // building the dialog asks exactly once.
    EXPECT_EQ(detections, c.detects ? 1 : 0) << c.processors;
  }
}

// The package count comes from the last argument, so 16 processors with 8 packages read "CPUs
// found: 8". The other statuses come with plausible or odd counts too, such as 255, to show that
// the status decides and not the number.
TEST(BenchmarkDialogTest, ProcessorLineAddsThePackagesOnlyForStatusOne) {
  struct Case {
    int processors;
    PackageStatus status;
    std::uint32_t logical, physical;
    const char* line;
  };
  for (const Case& c : {Case{4, HtEnabled, 2, 2, "Logical processors found: 4; CPUs found: 2"},
                        Case{16, HtEnabled, 2, 8, "Logical processors found: 16; CPUs found: 8"},
                        Case{4, HtDisabled, 2, 4, "Logical processors found: 4"},
                        Case{4, HtSingleLogical, 1, 4, "Logical processors found: 4"},
                        Case{12, HtNotDetectable, 2, 255, "Logical processors found: 12"}}) {
    BenchmarkDialog dialog(Language::English, Machine(c.processors, c.status, c.logical, c.physical));
    EXPECT_EQ(TextOf(dialog, "processorLine"), QString::fromLatin1(c.line));
    EXPECT_EQ(dialog.ThreadLimit(), std::min(c.processors, 8));
  }
}

// What Start makes of the box: the message in the dialog's language naming
// the real range, the box holding the count, and a run on exactly that count.
TEST_P(DialogLanguageTest, StartPutsTheCountItRunsWithIntoTheBox) {
  const Language language = GetParam();
  // Declared before the dialog and so destroyed after it: the operations hold a pointer to this
  // object, and the dialog may use them until it is gone.
  CountingEngine engine;
  DialogMachine machine = Machine(4);
  machine.engine = engine.Operations();
  BenchmarkDialog dialog(language, machine);
  // A minute is far longer than a case takes, so the runs end by the test's second click and not
  // by themselves.
  dialog.SetRunLengthForTesting(60000);
  QStringList messages;
  dialog.SetMessageSinkForTesting([&](const QString& text, const QString&) { messages << text; });
  dialog.show();
  dialog.activateWindow();
  // Qt gives keyboard focus only within the active window; without this wait the focus checks
  // below could not succeed.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  auto* start = dialog.findChild<QPushButton*>(QStringLiteral("startStop"));
  auto* box = dialog.findChild<ThreadCountBox*>(QStringLiteral("threadCount"));

  const QString range = QtText(language, TextId::EnterAnIntegerInRange).arg(1).arg(4);
  const QString noNumber = QtText(language, TextId::EnterAnInteger);
  // The range is this machine's 1 ... 4, not the benchmark's 1 ... 8.
  EXPECT_TRUE(range.contains(QLatin1String("4")) && !range.contains(QLatin1Char('%'))) << range.toStdString();
  if (language == Language::English) {
    EXPECT_EQ(range, QStringLiteral("Please enter an integer between 1 and 4."));
  }
  struct Case {
    const char* typed;
    const char* boxAfterTyping;  // letters are refused as they are typed
    QString message;             // empty: none
    int runs;
  };
  // The order of the cases matters. Out-of-range numbers go to the nearest end: 0 becomes 1, while
  // 9 and 235 become 4. Without a number the count of the previous run returns, so "abc" and the
  // first empty box run on the 3 before them, and the last empty box on the 2 left by "x2".
  for (const Case& c : {Case{"0", "0", range, 1}, Case{"9", "9", range, 4}, Case{"235", "235", range, 4},
                        Case{"3", "3", QString(), 3}, Case{"abc", "", noNumber, 3}, Case{"", "", noNumber, 3},
                        Case{"x2", "2", QString(), 2}, Case{"", "", noNumber, 2}}) {
    SCOPED_TRACE(c.typed);
    messages.clear();
    box->setFocus();
    ASSERT_TRUE(WaitFor([&] { return box->hasFocus(); }));
    // Empties the box so that the keys below make up its whole text; the count of the previous run
    // must survive this, as the empty cases show.
    box->SetTypedText(QString());
    QTest::keyClicks(box, QString::fromLatin1(c.typed));
    EXPECT_EQ(box->TypedText(), QString::fromLatin1(c.boxAfterTyping));
    // Nothing corrects the box behind the user's back, not even losing the focus.
    start->setFocus();
    ASSERT_TRUE(WaitFor([&] { return start->hasFocus(); }));
    EXPECT_EQ(box->TypedText(), QString::fromLatin1(c.boxAfterTyping));

    start->click();
    // The engine reports running after it has stored the request, so from here on the thread count
    // read below belongs to this click.
    ASSERT_TRUE(WaitFor([&] { return engine.running.load(); }));
    EXPECT_EQ(messages, c.message.isEmpty() ? QStringList() : QStringList{c.message});
    EXPECT_EQ(box->TypedText(), QString::number(c.runs));
    EXPECT_EQ(engine.requestedThreads.load(), c.runs);
    EXPECT_EQ(dialog.Run().Snapshot().threads, c.runs);
    start->click();
    // Waits for the search itself to end as well as the run. Otherwise the next case could take
    // the old search for its own and read the old thread count.
    ASSERT_TRUE(WaitFor([&] { return !dialog.Run().Active() && !engine.running; }));
  }
  dialog.ClosePressed();
}

TEST_P(DialogLanguageTest, TheThreadCountHasTheFocusAndEnterStarts) {
  const Language language = GetParam();
  CountingEngine engine;
  DialogMachine machine = Machine(8);
  machine.engine = engine.Operations();
  BenchmarkDialog dialog(language, machine);
  dialog.SetRunLengthForTesting(60000);
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  auto* box = dialog.findChild<ThreadCountBox*>(QStringLiteral("threadCount"));
  // The focus must be on the box as soon as the window is active, without a click or a Tab.
  EXPECT_EQ(QApplication::focusWidget(), box);
  // The selection belongs to the line edit inside the spin box, hence the search for the child.
  EXPECT_EQ(box->findChild<QLineEdit*>()->selectedText(), QStringLiteral("8"));
  // The selected count is replaced by what is typed, and Enter starts the run.
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2"));
  EXPECT_EQ(box->TypedText(), QStringLiteral("2"));
  // The key goes to the focused box and not to the button, so this covers the way from the box to
  // the default button.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  auto* start = dialog.findChild<QPushButton*>(QStringLiteral("startStop"));
  ASSERT_TRUE(WaitFor([&] { return start->text() == QtText(language, TextId::StopCaption); }));
  EXPECT_EQ(engine.requestedThreads.load(), 2);
  dialog.ClosePressed();
}

TEST_P(DialogLanguageTest, NeverLargerThanTheScreen) {
  const Language language = GetParam();
  // Room on 1280 x 1024 at scale 2, on 800 x 600, and on 1280 x 1024 at scale 1.
  for (const QSize room : {QSize(620, 480), QSize(790, 560), QSize(1270, 990)}) {
    DialogMachine machine = Machine(4, HtEnabled, 2, 2);
    machine.screenRoom = [room] { return room; };
    BenchmarkDialog dialog(language, machine);
    EXPECT_LE(dialog.height(), room.height()) << room.height();
    EXPECT_LE(dialog.width(), room.width()) << room.width();
    // The size still matches the dialog's own font, so a small screen is met by a smaller font and
    // not by squeezing the window around unchanged controls.
    EXPECT_EQ(dialog.size(), DialogUnits(dialog.font()).Size(220, 220));
    ExpectNoTextClipped(dialog);
  }
  // With room to spare the dialog keeps its 10-point font.
  DialogMachine machine = Machine(4);
  machine.screenRoom = [] { return QSize(1270, 990); };
  EXPECT_EQ(BenchmarkDialog(language, machine).font().pointSizeF(), 10.0);
}

// The real engine on a scripted clock; the tests ask for the node reports the
// 2-second timer would send, so a run ends when its clock says, not seconds later.
class DialogRunTest : public testing::Test {
 protected:
  // The dialog takes its time from `now`, which stands still until a test moves it. No engine
  // operations are set, so the default ones, the real engine's, are used.
  void SetUp() override {
    DialogMachine machine = Machine(2);
    machine.clock = [this] { return now.load(); };
    dialog = std::make_unique<BenchmarkDialog>(Language::German, machine);
    dialog->SetMessageSinkForTesting([this](const QString& text, const QString&) { messages << text; });
    start = dialog->findChild<QPushButton*>(QStringLiteral("startStop"));
    box = dialog->findChild<ThreadCountBox*>(QStringLiteral("threadCount"));
    // Building the dialog is enough to make the engine ready; if that failed, no run could start,
    // so the test ends here.
    ASSERT_EQ(EngineIsReady(), 1);
  }
  void TearDown() override {
    // Runs after a failed assertion too, so the process-wide engine is released before the next
    // test builds its dialog. The dialog is null when a test has already destroyed it.
    if (dialog) dialog->ClosePressed();
  }
  // Asks for both the end of the run and the restored caption, because a click means Start again
  // only once the button has changed back.
  bool Idle() { return !dialog->Run().Active() && start->text() == QStringLiteral("Start"); }
  // A node report now, as the timer gives one, and the run's figures after it.
  RunSnapshot Tick() {
    dialog->Run().TimerTick();
    return dialog->Run().Snapshot();
  }

  std::atomic<std::uint32_t> now{1000};  // outlives the dialog, whose run reads it
  std::unique_ptr<BenchmarkDialog> dialog;
  QPushButton* start = nullptr;
  ThreadCountBox* box = nullptr;
  QStringList messages;
};

TEST_F(DialogRunTest, StartThenStop) {
  dialog->SetRunLengthForTesting(60000);
  start->click();
  ASSERT_TRUE(WaitFor([&] { return start->text() == QStringLiteral("Stopp"); }));
  // Ticks on each pass, since nodes show up in the snapshot through reports and the scripted clock
  // brings none by itself.
  ASSERT_TRUE(WaitFor([&] { return Tick().nodes > 0; })) << "the engine searches";
  EXPECT_EQ(EngineIsRunning(), 1);
  start->click();
  ASSERT_TRUE(WaitFor([&] { return Idle(); }));
  // Stopping early is an outcome of its own: the status says so, and the speed fields stay empty
  // although nodes were counted.
  EXPECT_EQ(dialog->Run().Snapshot().outcome, RunOutcome::Stopped);
  EXPECT_EQ(TextOf(*dialog, "status"), QStringLiteral("Test gestoppt"));
  EXPECT_EQ(TextOf(*dialog, "kps"), QString());
  EXPECT_EQ(TextOf(*dialog, "relative"), QString());
  EXPECT_EQ(EngineIsRunning(), 0);
}

TEST_F(DialogRunTest, FullRunShowsResultsAndTheNextStartClearsThem) {
  dialog->SetRunLengthForTesting(1500);
  start->click();
  // The search under way (its start time taken), then its length gone by.
  ASSERT_TRUE(WaitFor([&] {
    const RunSnapshot s = Tick();
    return s.nodes > 0 && s.depth > 0;
  }));
  // Moves the clock by exactly the run length. As it moves nowhere else, the elapsed time can be
  // checked for equality with 1500 below instead of for a range.
  now += 1500;
  // The run notices that its time is up when a report arrives, so ticking goes on until the
  // outcome changes.
  ASSERT_TRUE(WaitFor([&] { return Tick().outcome != RunOutcome::Running; }));
  ASSERT_TRUE(WaitFor([&] { return Idle(); }));
  const RunSnapshot s = dialog->Run().Snapshot();
  ASSERT_EQ(s.outcome, RunOutcome::Completed);
  EXPECT_EQ(TextOf(*dialog, "status"), QStringLiteral("Test beendet"));
  EXPECT_GT(s.nodes, 0u);
  EXPECT_GT(s.depth, 0);
  EXPECT_EQ(s.elapsedMs, 1500u);
  // Nodes per millisecond equal thousands of nodes per second, with the fraction cut off:
  // 3,000,500 nodes in 1500 ms would show 2000.
  EXPECT_EQ(TextOf(*dialog, "kps"), QString::number(static_cast<qlonglong>(s.nodes / s.elapsedMs)));
  EXPECT_FALSE(TextOf(*dialog, "relative").isEmpty());
  EXPECT_EQ(dialog->findChild<QProgressBar*>(QStringLiteral("progress"))->value(), 1000);

  // The result saves as the command line writes it, with the figures shown.
  auto* save = dialog->findChild<QAction*>(QStringLiteral("saveResultAction"));
  ASSERT_TRUE(WaitFor([&] { return save->isEnabled(); }));
  const QString path =
      QString::fromStdString(testing::TempDir()) + QStringLiteral("dravon_dialog_result.json");
  QString error;
  ASSERT_TRUE(dialog->SaveResultTo(path, &error)) << error.toStdString();
  QFile saved(path);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const auto json = nlohmann::json::parse(saved.readAll().toStdString());
  saved.remove();
  EXPECT_EQ(json["program"], "dravon");
  EXPECT_EQ(json["format"], 1);
  EXPECT_EQ(QString::number(json["knps"].get<qlonglong>()), TextOf(*dialog, "kps"));
  EXPECT_EQ(json["nodes"], s.nodes);
  // Two processors give a box that starts at 2, and the test leaves it so.
  EXPECT_EQ(json["threads"], 2);
  EXPECT_EQ(json["outcome"], "completed");
  EXPECT_EQ(json["signature"]["checked"], false);
  EXPECT_TRUE(json["system"]["processor"].contains("name"));
  // A path in a missing directory must make the save return false and give a reason, not fail
  // silently.
  EXPECT_FALSE(dialog->SaveResultTo(QStringLiteral("/nonexistent-dir/result.json"), &error));
  EXPECT_FALSE(error.isEmpty());

  // The old figures and the offer to save them go together at the next start, so a result cannot
  // be saved while another run is under way.
  start->click();
  ASSERT_TRUE(WaitFor([&] { return TextOf(*dialog, "kps").isEmpty(); }));
  EXPECT_FALSE(save->isEnabled());
  start->click();
  ASSERT_TRUE(WaitFor([&] { return Idle(); }));
}

TEST_F(DialogRunTest, CloseDuringARunStopsAndReleasesTheEngine) {
  dialog->SetRunLengthForTesting(60000);
  start->click();
  // Closes straight after the click, with no events processed between, so the run may still be
  // starting. The checks follow without a wait: ClosePressed must have stopped the run and
  // released the engine by the time it returns.
  dialog->ClosePressed();
  EXPECT_EQ(EngineIsRunning(), 0);
  EXPECT_EQ(EngineIsReady(), 0);
  EXPECT_FALSE(dialog->Run().Active());
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_EQ(TextOf(*dialog, "kps"), QString());
  // Destroys the dialog here, so TearDown finds null and does not close it a second time.
  dialog.reset();
}

TEST_F(DialogRunTest, ARefusedRequestIsShownWithTheEnginesCaption) {
  QStringList captions;
  // Replaces the fixture's sink, which drops the caption this test is about.
  dialog->SetMessageSinkForTesting([&](const QString& text, const QString& caption) {
    messages << text;
    captions << caption;
  });
  // The engine reports on the run's thread; the box opens on the dialog's.
  std::thread engineSide([] {
    // Squares count up the files, eight to a file: 25 = 3 * 8 + 1 is d2 and 28 = 3 * 8 + 4 is d5,
    // hence "d2d5" below.
    ReportRefusedMove(InterfaceMove{25, 28, 0, 0});
    ReportRefusedBoard(BoardFault::KingCount);
  });
  // Joined before any events are processed, so a report has to return without waiting for the
  // dialog's thread, or this would hang. The messages arrive during the wait that follows.
  engineSide.join();
  ASSERT_TRUE(WaitFor([&] { return messages.size() == 2; }));
  EXPECT_EQ(messages[0], QStringLiteral("Error: d2d5"));
  EXPECT_TRUE(messages[1].startsWith(QStringLiteral("Error: "))) << messages[1].toStdString();
  EXPECT_EQ(captions, QStringList({QStringLiteral("Dravon"), QStringLiteral("Dravon")}));
}

// Takes the dialog through a finished run, a new start and a stop on its default clock, so the
// elapsed time is checked as at least 600 ms and not as an exact figure.
TEST(BenchmarkDialogTest, StartResultsStartCycleWithAStandInSearch) {
  CountingEngine engine;
  DialogMachine machine = Machine(2);
  machine.engine = engine.Operations();
  BenchmarkDialog dialog(Language::German, machine);
  dialog.SetRunLengthForTesting(600);
  auto* start = dialog.findChild<QPushButton*>(QStringLiteral("startStop"));
  start->click();
  ASSERT_TRUE(WaitFor([&] { return TextOf(dialog, "status") == QStringLiteral("Test beendet"); }));
  // The final status can appear before the run has wound down; the next click has to wait until
  // the button means Start again.
  ASSERT_TRUE(WaitFor([&] { return !dialog.Run().Active() && start->text() == QStringLiteral("Start"); }));
  const RunSnapshot s = dialog.Run().Snapshot();
  EXPECT_GE(s.elapsedMs, 600u);
  EXPECT_EQ(TextOf(dialog, "kps"), QString::number(static_cast<qlonglong>(s.nodes / s.elapsedMs)));
  EXPECT_FALSE(TextOf(dialog, "relative").isEmpty());
  EXPECT_EQ(dialog.findChild<QProgressBar*>(QStringLiteral("progress"))->value(), 1000);

  dialog.SetRunLengthForTesting(60000);
  start->click();  // the next run clears the results and starts over
  ASSERT_TRUE(WaitFor([&] { return start->text() == QStringLiteral("Stopp"); }));
  EXPECT_EQ(TextOf(dialog, "kps"), QString());
  EXPECT_EQ(TextOf(dialog, "status"), QStringLiteral("Test läuft..."));
  start->click();
  ASSERT_TRUE(WaitFor([&] { return !dialog.Run().Active() && start->text() == QStringLiteral("Start"); }));
  EXPECT_EQ(TextOf(dialog, "status"), QStringLiteral("Test gestoppt"));
  EXPECT_EQ(TextOf(dialog, "kps"), QString());
  dialog.ClosePressed();
  // ClosePressed must reach the engine's shutdown, the one operation here that clears this flag.
  EXPECT_FALSE(engine.ready);
}

TEST(BenchmarkDialogTest, AboutButtonAndMenuItemOpenTheSameBox) {
  BenchmarkDialog dialog(Language::English, Machine(2));
  QStringList captions;
  // The About box is modal, so the click that opens it does not return until the box is closed.
  // The zero timer is therefore set beforehand and fires inside the box's own event loop, where it
  // notes the title and accepts. It fires once, so it is set again before the second opening.
  auto closeWhenOpen = [&] {
    QTimer::singleShot(0, [&] {
      if (auto* box = qobject_cast<AboutBox*>(QApplication::activeModalWidget())) {
        captions << box->windowTitle();
        box->accept();
      }
    });
  };
  closeWhenOpen();
  dialog.findChild<QPushButton*>(QStringLiteral("about"))->click();
  closeWhenOpen();
  dialog.findChild<QAction*>(QStringLiteral("aboutAction"))->trigger();
  EXPECT_EQ(captions, QStringList({QStringLiteral("About Dravon Chess Benchmark"),
                                   QStringLiteral("About Dravon Chess Benchmark")}));
}

// The exit code stays -1 when the program could not be started or was ended by a signal, so a
// check for 0 or 2 fails in those cases.
struct ProgramOutcome {
  int exitCode = -1;
  std::string out;
};

// `command` is shell text; standard error and input are left out.
ProgramOutcome RunProgram(const std::string& command) {
  ProgramOutcome outcome;
  FILE* pipe = popen((command + " 2>/dev/null </dev/null").c_str(), "r");
  if (!pipe) return outcome;
  char buffer[4096];
  std::size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.out.append(buffer, read);
  // Called after the output was read to its end, so the program is not cut off while writing;
  // pclose then waits for it and gives its status.
  const int status = pclose(pipe);
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

// No X server, no Wayland compositor and no platform chosen.
const std::string NoDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
// Quoted for the shell, so a path with spaces stays one word. Options appended to it must bring
// their own leading space.
const std::string Dialog = std::string("'") + DRAVON_DIALOG_PATH + "'";

TEST(DialogProgramTest, AboutBoxAndBothProgramsShowOneVersion) {
  const ProgramOutcome cli = RunProgram(std::string("'") + DRAVON_CLI_PATH + "' --version");
  ASSERT_EQ(cli.exitCode, 0);
  ASSERT_TRUE(cli.out.starts_with("dravon ") && cli.out.ends_with("\n")) << cli.out;
  // Cuts off the 7 characters of "dravon " and the final newline: "dravon 1.2.3\n" has 13
  // characters, and 13 - 8 leaves the 5 of "1.2.3". The assertion above guarantees at least 8
  // characters, so the subtraction cannot wrap.
  const QString version = QString::fromStdString(cli.out.substr(7, cli.out.size() - 8));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(version).hasMatch())
      << version.toStdString();

  const ProgramOutcome dialog = RunProgram(NoDisplay + Dialog + " --version");
  EXPECT_EQ(dialog.exitCode, 0);
  EXPECT_EQ(QString::fromStdString(dialog.out), QStringLiteral("dravon-chess-benchmark %1\n").arg(version));

  for (const auto& [language, name] : {std::pair{Language::German, "Dravon Schach Benchmark"},
                                       std::pair{Language::Chinese, "Dravon Chess Benchmark"},
                                       std::pair{Language::English, "Dravon Chess Benchmark"}}) {
    AboutBox about(language);
    // The two-argument form of arg() fills both places in one pass, so nothing in the name could
    // be taken for a placeholder.
    EXPECT_EQ(TextOf(about, "aboutVersion"),
              QStringLiteral("%1 Version %2").arg(QString::fromLatin1(name), version));
  }
}

TEST(DialogProgramTest, HelpNeedsNoDisplayAndTheManPageListsEveryOption) {
  const ProgramOutcome help = RunProgram(NoDisplay + Dialog + " --help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.starts_with("usage: dravon-chess-benchmark")) << help.out;

  std::ifstream file(DRAVON_DIALOG_MAN_PAGE);
  std::stringstream text;
  text << file.rdbuf();
  // roff's escaped hyphens read as hyphens.
  const QString page = QString::fromStdString(text.str()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
  QStringList options;
  auto matches =
      QRegularExpression(QStringLiteral("--[a-z][a-z-]*")).globalMatch(QString::fromStdString(help.out));
  while (matches.hasNext()) options << matches.next().captured();
  // These two make sure that the pattern found options at all; with an empty list the loop below
  // would pass without checking anything.
  EXPECT_TRUE(options.contains(QStringLiteral("--lang")));
  EXPECT_TRUE(options.contains(QStringLiteral("--version")));
  for (const QString& option : options) EXPECT_TRUE(page.contains(option)) << option.toStdString();

  // A wrong language fails before Qt starts; an argument Qt does not take either, once it has.
  for (const char* wrong : {" --lang fr", " --lang"})
    EXPECT_EQ(RunProgram(NoDisplay + Dialog + wrong).exitCode, 2) << wrong;
  // The offscreen platform lets Qt start without a display, so exit code 2 comes from the unknown
  // argument and not from a missing screen. env applies the assignment after removing the
  // variable, so the order within the command works.
  EXPECT_EQ(RunProgram(NoDisplay + "QT_QPA_PLATFORM=offscreen " + Dialog + " --bogus").exitCode, 2);
}

}  // namespace
}  // namespace dravon
