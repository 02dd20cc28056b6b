// The download page of both programs on a real event loop: its controls,
// Load through the file dialog seam, whole downloads through a device
// session into the simulated boot loader, refused starts, Cancel in the
// handshake and in a block, Clear, and the transfer rate beside the bar.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/byte_pattern.h"
#include "support/gui_support.h"
#include "download/page/download_page.h"
#include "download/page/transfer_rate.h"
#include "dtu_configurator/dtu_catalogue.h"
#include "dtu_configurator/dtu_profile.h"
#include "rtu_configurator/rtu_catalogue.h"
#include "rtu_configurator/rtu_profile.h"
#include "session/device_session.h"
#include "sim/devsim.h"
#include "sim/loader_personality.h"
#include "support/configurator_rig.h"
#include "support/fake_seams.h"
#include "support/log_lines.h"
#include "support/temp_files.h"
#include "ui/file_dialogs.h"
#include "ui/prompt_double.h"
#include "ui/qt_ui_queue.h"

namespace {

// One parameter set per program: the factory that builds the page on a file dialog seam, the Qt
// class name the page must report, the session program, the boot loader variant the simulator
// plays, the object name of the "Program Type:" label and the banner the log opens with.
struct CPageCase {
  const char* name;
  // The page keeps the dialogs it is given by reference, so they must outlive it; in CPageRig
  // `dialogs` is declared before `page` and is therefore destroyed after it.
  std::function<std::unique_ptr<CDownloadPage>(CFileDialogs&)> make;
  const char* pageClass;
  const CSessionProgram* program;
  devsim::ELoaderVariant loader;
  const char* labelId;
  const char* banner;
};

// Every DownloadPage test runs once for each of these two entries, and each run is named after the
// entry's `name`.
const CPageCase kCases[] = {
    {"Rtu", [](CFileDialogs& d) { return std::make_unique<CRTUDownDlg>(d); }, "CRTUDownDlg",
     &CSessionProgram::kRtu, devsim::ELoaderVariant::kRtu, "1163",
     "******Download software version\xEF\xBC\x9AV2.0.1******"},
    {"Dtu", [](CFileDialogs& d) { return std::make_unique<CDTUDownDlg>(d); }, "CDTUDownDlg",
     &CSessionProgram::kDtu, devsim::ELoaderVariant::kDtu, "1197",
     "******Download software version\xEF\xBC\x9AV1.1.2******"},
};

// Lets googletest print a parameter as just its name in failure messages instead of the struct's
// bytes.
void PrintTo(const CPageCase& c, std::ostream* os) { *os << c.name; }

// What the main window does: the page first, then the session that takes it
// as its download view, then the engine attached to the page.
class CPageRig {
 public:
  // Members are built in declaration order, not the order written here: `dir` and `dialogs` exist
  // before `c.make(dialogs)` runs, `queue` gets the finished page, and `sim` gets the finished
  // `loader`.
  CPageRig(const CPageCase& c, devsim::CLoaderOptions options, const CTimingProfile& timing)
      : page(c.make(dialogs)),
        loader(c.loader, dir.File("received.bin"), options),
        sim(loader) {
    // The page is shown at a fixed size so the log view has a viewport and its scroll bar gets a
    // range.
    page->resize(700, 400);
    page->show();
    // The program is chosen by comparing addresses: kRtu gets the RTU profile, and any other
    // program gets the DTU profile.
    CConfiguratorProfile& profile = c.program == &CSessionProgram::kRtu
                                        ? static_cast<CConfiguratorProfile&>(rtuProfile)
                                        : static_cast<CConfiguratorProfile&>(dtuProfile);
    // `rest` fills two seats in the seams, and the download seat gets `prompts` while the
    // configurator has its own double, so download prompt records hold only download prompts.
    session = std::make_unique<CDeviceSession>(
        *c.program, profile,
        CSessionSeams{configuratorView, configuratorPrompts, *page, prompts, rest, rest, &dispatch}, timing);
    // The engine is attached only after the session exists; until then the page keeps Download and
    // Clear disabled.
    page->AttachEngine(&session->Download());
    // Kept for MakeRig, which reports `sim.LastError()` when the simulator failed to start.
    started = sim.Start();
    // Should the loader never close the restart prompt, the test fails instead of hanging.
    watchdog.setSingleShot(true);
    // 60 s single shot; on timeout every open prompt is closed, which lets a blocked Download
    // click return.
    watchdog.setInterval(60000);
    QObject::connect(&watchdog, &QTimer::timeout, [this] { prompts.CloseAll(); });
  }
  // Open prompts close first so nothing stays blocked on them; the session is destroyed before the
  // simulator is stopped.
  ~CPageRig() {
    prompts.CloseAll();
    session.reset();
    sim.Stop();
  }

  // Failure is recorded as a non-fatal expectation with the session's reason, and the result is
  // returned so callers can ASSERT on it.
  bool Open() {
    std::string reason;
    const bool ok = session->OpenPort(CLineSettings{sim.DevicePath()}, reason);
    EXPECT_TRUE(ok) << reason;
    return ok;
  }
  // Every call overwrites the same image.bin in the temporary directory; the returned path is what
  // gets queued as the dialog's answer.
  std::string WriteImage(const std::string& bytes) {
    const std::string path = dir.File("image.bin");
    WriteWholeFile(path, bytes);
    return path;
  }

  // findChild searches the page's whole subtree by object name and gives null when nothing
  // matches, which the tests ASSERT against.
  template <typename T>
  T* Control(const char* id) {
    return page->findChild<T*>(QString::fromLatin1(id));
  }
  QComboBox* TypeBox() { return Control<QComboBox>("1012"); }
  QLineEdit* PathBox() { return Control<QLineEdit>("1013"); }
  QPushButton* LoadButton() { return Control<QPushButton>("1014"); }
  QPushButton* DownloadButton() { return Control<QPushButton>("1015"); }
  QProgressBar* Bar() { return Control<QProgressBar>("1016"); }
  QPlainTextEdit* Log() { return Control<QPlainTextEdit>("1017"); }
  QPushButton* ClearButton() { return Control<QPushButton>("1018"); }

  // The Download/Cancel button; a start returns once the restart prompt closed.
  void ClickDownload() {
    // A refused start returns at once, so the watchdog runs only for the duration of the click
    // either way.
    watchdog.start();
    DownloadButton()->click();
    watchdog.stop();
  }
  bool LooksIdle() {
    // Idle look: caption "Download", progress bar hidden, and type box, Load, path box and
    // Download all enabled.
    return DownloadButton()->text() == "Download" && Bar()->isHidden() && TypeBox()->isEnabled() &&
           LoadButton()->isEnabled() && PathBox()->isEnabled() && DownloadButton()->isEnabled();
  }
  bool LooksDownloading() {
    // Downloading look: caption "Cancel" and the bar shown, with the inputs disabled; Download
    // stays enabled because it now acts as Cancel.
    return DownloadButton()->text() == "Cancel" && !Bar()->isHidden() && !TypeBox()->isEnabled() &&
           !LoadButton()->isEnabled() && !PathBox()->isEnabled() && DownloadButton()->isEnabled();
  }
  // The engine is idle and the page has caught up with it.
  bool WaitIdle() {
    // Gives false after 60 s, so callers can ASSERT instead of hanging.
    return Pump([&] { return !session->Download().IsDownloading() && LooksIdle(); }, 60000);
  }
  // The log view's lines once it shows `last` (time prefixes kept).
  std::vector<std::string> LogLinesUpTo(const std::string& last) {
    // The Pump result is ignored: on timeout the lines shown so far are returned, and the caller's
    // comparison fails on them.
    Pump([&] { return Log()->toPlainText().contains(QString::fromStdString(last)); }, 10000);
    std::vector<std::string> lines;
    for (const QString& line : Log()->toPlainText().split('\n')) lines.push_back(line.toStdString());
    return lines;
  }

  CTempDir dir;
  CScriptedFileDialogs dialogs;
  std::unique_ptr<CDownloadPage> page;
  // Built on the page, so `page` must be declared above; `dispatch` and the prompt doubles are
  // built on `queue` in turn.
  CQtUiQueue queue{page.get()};
  CBlockingDispatch dispatch{queue};
  CPromptDouble prompts{dispatch, queue};
  CPromptDouble configuratorPrompts{dispatch, queue};
  CRecordingView configuratorView;
  CQuietScreen rest;  // the terminal page and the main window
  CRtuCatalogue rtuCatalogue;
  CMemoryPages rtuPages;
  CRtuProfile rtuProfile{rtuCatalogue, rtuPages};
  CDtuCatalogue dtuCatalogue;
  CDtuMemoryPages dtuPages;
  CDtuProfile dtuProfile{dtuCatalogue, dtuPages};
  devsim::CLoaderPersonality loader;
  devsim::CDevSim sim;
  QTimer watchdog;
  bool started = false;
  std::unique_ptr<CDeviceSession> session;
};

// Shortens the simulated loader's restart delay to 50 ms so each start does not wait long after
// the restart prompt.
devsim::CLoaderOptions QuickLoader() {
  devsim::CLoaderOptions options;
  options.restartDelayMs = 50;
  return options;
}

// The time prefix removed; lines without one are returned as they are.
std::vector<std::string> Messages(const std::vector<std::string>& lines) {
  // Compiled once; for example "<Time:2026-01-01 00:00:00>:download 1 block ok" becomes "download
  // 1 block ok".
  static const std::regex kPrefix(R"(<Time:\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}>:)");
  std::vector<std::string> messages;
  for (const std::string& line : lines) messages.push_back(std::regex_replace(line, kPrefix, ""));
  return messages;
}

class DownloadPage : public testing::TestWithParam<CPageCase> {
 protected:
  // Defaults to the quick loader and short timings; the Cancel test passes longer acknowledgement
  // waits.
  std::unique_ptr<CPageRig> MakeRig(devsim::CLoaderOptions options = QuickLoader(),
                                    const CTimingProfile& timing = CTimingProfile::Short()) {
    auto rig = std::make_unique<CPageRig>(GetParam(), options, timing);
    // A non-fatal check, so the rig is still returned and the failure message carries the
    // simulator's last error.
    EXPECT_TRUE(rig->started) << rig->sim.LastError();
    return rig;
  }
};

// ---------------------------------------------------------------------------
// Controls.

TEST_P(DownloadPage, ControlsCarryTheirIdsCaptionsAndNames) {
  auto rig = MakeRig();
  CDownloadPage& page = *rig->page;
  // metaObject reports the most derived class that has its own meta-object, so each page type must
  // be that class.
  EXPECT_EQ(page.metaObject()->className(), std::string(GetParam().pageClass));

  QLabel* label = rig->Control<QLabel>(GetParam().labelId);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "Program Type:");
  ASSERT_NE(rig->TypeBox(), nullptr);
  EXPECT_EQ(label->buddy(), rig->TypeBox());
  EXPECT_TRUE(rig->TypeBox()->isEditable());
  ASSERT_EQ(rig->TypeBox()->count(), 1);
  EXPECT_EQ(rig->TypeBox()->currentText(), "APP");

  ASSERT_NE(rig->LoadButton(), nullptr);
  ASSERT_NE(rig->PathBox(), nullptr);
  ASSERT_NE(rig->DownloadButton(), nullptr);
  ASSERT_NE(rig->ClearButton(), nullptr);
  ASSERT_NE(rig->Bar(), nullptr);
  ASSERT_NE(rig->Log(), nullptr);
  EXPECT_EQ(rig->LoadButton()->text(), "Load");
  EXPECT_EQ(rig->ClearButton()->text(), "Clear");
  EXPECT_TRUE(rig->LooksIdle());
  // These three controls have no caption label, so each must carry an accessible name; a failure
  // names the control by its object name.
  for (QWidget* uncaptioned : {static_cast<QWidget*>(rig->PathBox()), static_cast<QWidget*>(rig->Bar()),
                               static_cast<QWidget*>(rig->Log())}) {
    EXPECT_FALSE(uncaptioned->accessibleName().isEmpty()) << uncaptioned->objectName().toStdString();
  }
  EXPECT_TRUE(rig->Log()->isReadOnly());

  // The log starts with the program's banner.
  EXPECT_EQ(rig->LogLinesUpTo(GetParam().banner), (std::vector<std::string>{GetParam().banner}));
}

TEST_P(DownloadPage, DownloadAndClearWaitForAnEngine) {
  CScriptedFileDialogs dialogs;
  auto page = GetParam().make(dialogs);
  auto* download = page->findChild<QPushButton*>("1015");
  auto* clear = page->findChild<QPushButton*>("1018");
  ASSERT_NE(download, nullptr);
  ASSERT_NE(clear, nullptr);
  EXPECT_FALSE(download->isEnabled());
  EXPECT_FALSE(clear->isEnabled());
}

TEST_P(DownloadPage, LoadPutsTheChosenPathIntoThePathBox) {
  auto rig = MakeRig();
  // Only one answer is queued, so the second Load click meets a dialog with nothing to give,
  // playing a cancelled dialog.
  rig->dialogs.Queue("/tmp/firmware/rtu_v3.bin");
  rig->LoadButton()->click();
  EXPECT_EQ(rig->PathBox()->text(), "/tmp/firmware/rtu_v3.bin");
  ASSERT_EQ(rig->dialogs.Asked().size(), 1u);
  EXPECT_EQ(rig->dialogs.Asked()[0].filter, "*.bin");
  EXPECT_EQ(rig->dialogs.Asked()[0].defaultSuffix, "bin");
  EXPECT_EQ(rig->dialogs.Asked()[0].defaultName, "");

  // Cancelling the dialog keeps the path.
  rig->LoadButton()->click();
  EXPECT_EQ(rig->PathBox()->text(), "/tmp/firmware/rtu_v3.bin");
  EXPECT_EQ(rig->dialogs.Asked().size(), 2u);
}

// ---------------------------------------------------------------------------
// Whole downloads.

// Cleared first, so the log shows this download's lines only; the image is
// long enough for the log to scroll.
TEST_P(DownloadPage, WholeImageArrivesAndThePageReturnsIdle) {
  auto rig = MakeRig();
  ASSERT_TRUE(rig->Open());
  // 30 × 4096 + 100 = 122980 bytes, which goes out as 30 full blocks and one of 100 bytes: 31
  // blocks, the bar range and block line count checked below.
  const std::string image = Pattern(30 * 4096 + 100);
  rig->dialogs.Queue(rig->WriteImage(image));
  rig->LoadButton()->click();
  // Clear runs after Load, so even the banner is removed from the view.
  rig->ClearButton()->click();
  ASSERT_TRUE(Pump([&] { return rig->Log()->toPlainText().isEmpty(); }));

  QSignalSpy locks(rig->page.get(), &CDownloadPage::navigationLocked);
  bool lookedDownloading = false;
  int rangeWhenLocked = -1;
  // Captured at the moment the lock is signalled, so the downloading look and the bar range must
  // already be in place by then.
  QObject::connect(rig->page.get(), &CDownloadPage::navigationLocked, [&](bool locked) {
    if (!locked) return;
    lookedDownloading = rig->LooksDownloading();
    rangeWhenLocked = rig->Bar()->maximum();
  });
  std::vector<int> positions;
  QObject::connect(rig->Bar(), &QProgressBar::valueChanged, [&](int value) { positions.push_back(value); });

  rig->ClickDownload();
  ASSERT_TRUE(rig->WaitIdle());

  EXPECT_EQ(rig->loader.ImagesCompleted(), 1);
  const std::string received = rig->loader.LastImage();
  EXPECT_EQ(received.size(), image.size());
  EXPECT_TRUE(received == image);
  EXPECT_EQ(rig->prompts.Records(), std::vector<std::string>{"Tips: Please restart device"});
  EXPECT_EQ(rig->prompts.RestartClosedByTicket(), 1);

  EXPECT_TRUE(lookedDownloading);
  EXPECT_EQ(rangeWhenLocked, 31);
  EXPECT_EQ(rig->Bar()->maximum(), 31);
  std::vector<int> expectedPositions;
  for (int block = 1; block <= 31; ++block) expectedPositions.push_back(block);
  expectedPositions.push_back(0);
  while (!positions.empty() && positions.front() == 0) positions.erase(positions.begin());
  EXPECT_EQ(positions, expectedPositions);
  ASSERT_EQ(locks.count(), 2);
  EXPECT_TRUE(locks[0][0].toBool());
  EXPECT_FALSE(locks[1][0].toBool());

  const std::vector<std::string> lines = rig->LogLinesUpTo("download success ok");
  // The engine's opening line, with its two inner spaces and trailing space as written.
  std::vector<std::string> expected{"begin download  now "};
  for (int block = 1; block <= 31; ++block) expected.push_back("download " + std::to_string(block) + " block ok");
  expected.push_back("download success ok");
  EXPECT_EQ(Messages(lines), expected);
  // rfind from position 0 is a starts-with check: every line keeps its time prefix in the view.
  for (const std::string& line : lines) EXPECT_EQ(line.rfind("<Time:", 0), 0u) << line;
  QScrollBar* scroll = rig->Log()->verticalScrollBar();
  // A positive maximum proves the log scrolls, and value equal to maximum proves the view follows
  // the newest line.
  EXPECT_GT(scroll->maximum(), 0);
  EXPECT_EQ(scroll->value(), scroll->maximum());
}

TEST_P(DownloadPage, RefusedStartsSayWhyAndChangeNothing) {
  struct CRefusal {
    const char* name;
    bool open;
    std::optional<std::string> file;  // nothing: no file chosen
    const char* record;
  };
  // A 1 MiB file is refused with the same words as an empty one; with the port closed, the port
  // tip comes first even though a file was chosen.
  const CRefusal refusals[] = {
      {"port closed", false, std::string(100, 'x'), "Tips: Please open port"},
      {"no file chosen", true, std::nullopt, "Tips: Please select file"},
      {"empty file", true, std::string(), "File length error: Please select file"},
      {"file of 1 MiB", true, std::string(1048576, 'x'), "File length error: Please select file"},
  };
  for (const CRefusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    // A fresh rig per refusal, so prompt records and log lines never carry over from the one
    // before.
    auto rig = MakeRig();
    if (refusal.open) {
      ASSERT_TRUE(rig->Open());
    }
    if (refusal.file) {
      rig->dialogs.Queue(rig->WriteImage(*refusal.file));
      rig->LoadButton()->click();
    }
    QSignalSpy locks(rig->page.get(), &CDownloadPage::navigationLocked);
    rig->ClickDownload();
    EXPECT_EQ(rig->prompts.Records(), std::vector<std::string>{refusal.record});
    EXPECT_FALSE(rig->session->Download().IsDownloading());
    // Lets any queued page updates land before the look is checked; no lock was ever signalled.
    QApplication::processEvents();
    EXPECT_TRUE(rig->LooksIdle());
    EXPECT_EQ(locks.count(), 0);
    // The engine's log keeps the CRLF ending, while the view shows the banner line without it.
    EXPECT_EQ(rig->session->Download().LogText(), std::string(GetParam().banner) + "\r\n");
    EXPECT_EQ(Messages(rig->LogLinesUpTo(GetParam().banner)), std::vector<std::string>{GetParam().banner});
  }
}

// ---------------------------------------------------------------------------
// Cancel.

struct CCancelCase {
  const char* name;
  // Runs before the click, because the click blocks until the restart prompt closes.
  std::function<void(CPageRig&)> prepare;     // before Download
  // Runs after the click returned and must give true once the download has reached the point where
  // Cancel is pressed.
  std::function<bool(CPageRig&)> reachPoint;  // after the prompt returned
};

const CCancelCase kCancelPoints[] = {
    {"DuringTheHandshake",
     // The device is never restarted: the user presses OK and the pokes go on.
     [](CPageRig& rig) {
       // Parented to the page, so it is freed with the page even if the restart prompt never
       // opens; it polls every 5 ms, presses OK once, then deletes itself.
       auto* ok = new QTimer(rig.page.get());
       QObject::connect(ok, &QTimer::timeout, [&rig, ok] {
         if (!rig.prompts.RestartPromptOpen()) return;
         rig.prompts.PressOk();
         ok->deleteLater();
       });
       ok->start(5);
     },
     [](CPageRig& rig) { return rig.sim.WaitForHostBytes("PPP", 10000); }},
    {"DuringABlock",
     // The loader keeps block 1 unanswered; Cancel ends the acknowledgement wait.
     [](CPageRig& rig) { rig.loader.SetBlockFault(1, devsim::EBlockFault::kSilent); },
     [](CPageRig& rig) { return Pump([&] { return rig.loader.FramesReceived() == 1; }); }},
};

TEST_P(DownloadPage, CancelReturnsToTheIdleLook) {
  for (const CCancelCase& point : kCancelPoints) {
    SCOPED_TRACE(point.name);
    devsim::CLoaderOptions options = QuickLoader();
    // Restart pokes are turned off only for the handshake point, matching its prepare step, where
    // the device is never restarted.
    if (std::string(point.name) == "DuringTheHandshake") options.restartPokes = 0;
    // Acknowledgement waits that outlast the test, so only Cancel can end the block.
    CTimingProfile timing = CTimingProfile::Short();
    timing.ackWaitMs = 60000;
    // Both the RTU and the DTU waits are raised, since either program may run.
    timing.dtuAckWaitMs = 60000;
    auto rig = MakeRig(options, timing);
    ASSERT_TRUE(rig->Open());
    // Exactly 3 × 4096 bytes, so a few blocks remain when the download stops at block 1.
    rig->dialogs.Queue(rig->WriteImage(Pattern(3 * 4096)));
    rig->LoadButton()->click();
    QSignalSpy locks(rig->page.get(), &CDownloadPage::navigationLocked);
    point.prepare(*rig);

    rig->ClickDownload();
    ASSERT_TRUE(point.reachPoint(*rig));
    ASSERT_TRUE(Pump([&] { return rig->LooksDownloading(); }));
    EXPECT_TRUE(rig->session->Download().IsDownloading());

    // The same button is now Cancel; the engine stops within the click, as the checks right after
    // it show.
    rig->DownloadButton()->click();
    EXPECT_FALSE(rig->session->Download().IsDownloading());
    EXPECT_EQ(rig->session->Download().State(), 0);
    ASSERT_TRUE(rig->WaitIdle());
    EXPECT_EQ(rig->Bar()->value(), 0);
    // One lock at the start and one unlock at Cancel.
    ASSERT_EQ(locks.count(), 2);
    EXPECT_FALSE(locks[1][0].toBool());
    EXPECT_EQ(rig->loader.ImagesCompleted(), 0);
    // No block line: a stopped wait ends without one.
    EXPECT_EQ(LogMessages(rig->session->Download().LogText()), std::vector<std::string>{"begin download  now \r\n"});
    EXPECT_EQ(Messages(rig->LogLinesUpTo("begin download  now ")),
              (std::vector<std::string>{GetParam().banner, "begin download  now "}));
  }
}

// Instances are named Programs/DownloadPage.<test>/Rtu and .../Dtu.
INSTANTIATE_TEST_SUITE_P(Programs, DownloadPage, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The log view.

// Lines are fed as the engine's log hands them over. The view follows the
// newest line, also while the page is not on screen, unless the user
// scrolled up to read.
TEST(DownloadPageLog, FollowsTheNewestLineUnlessScrolledUp) {
  // Run once with the page on screen and once with it never shown.
  for (bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "page shown" : "page hidden");
    CScriptedFileDialogs dialogs;
    CRTUDownDlg page(dialogs);
    page.resize(700, 400);
    if (shown) page.show();
    auto* log = page.findChild<QPlainTextEdit*>("1017");
    ASSERT_NE(log, nullptr);
    QScrollBar* scroll = log->verticalScrollBar();
    // Feeds lines `from` to `to` through the page's log slot, then waits up to 5 s for the last of
    // them to appear; 1 to 100 gives 100 blocks, so the trailing CRLF adds no empty line.
    auto feed = [&](int from, int to) {
      for (int i = from; i <= to; ++i) page.OnLogAppended("<Time:2026-01-01 00:00:00>:download " + std::to_string(i) + " block ok\r\n");
      const QString last = QString("download %1 block ok").arg(to);
      return Pump([&] { return log->toPlainText().endsWith(last); }, 5000);
    };
    ASSERT_TRUE(feed(1, 100));
    EXPECT_EQ(log->blockCount(), 100);
    EXPECT_GT(scroll->maximum(), 0);
    EXPECT_EQ(scroll->value(), scroll->maximum());

    // The user scrolls to the top; ten more lines must leave the view there.
    scroll->setValue(0);
    ASSERT_TRUE(feed(101, 110));
    EXPECT_EQ(scroll->value(), 0);

    page.OnLogCleared();
    ASSERT_TRUE(Pump([&] { return log->toPlainText().isEmpty(); }, 5000));
  }
}

// ---------------------------------------------------------------------------
// Rate and time left.

TEST(DownloadPageRate, ShownOnceTwoPositionsArrivedAndGoneWhenIdle) {
  CScriptedFileDialogs dialogs;
  CRTUDownDlg page(dialogs);
  page.show();
  auto* rate = page.findChild<QLabel*>("transferRate");
  auto* left = page.findChild<QLabel*>("timeLeft");
  ASSERT_NE(rate, nullptr);
  ASSERT_NE(left, nullptr);
  EXPECT_FALSE(rate->accessibleName().isEmpty());
  EXPECT_FALSE(left->accessibleName().isEmpty());

  // A range of 100 blocks and one position; the 300 ms wait shows that a single position, however
  // old, gives no rate or time left.
  page.SetProgressRange(100);
  page.ShowDownloadingLook(true);
  page.SetProgressPosition(1);
  ASSERT_TRUE(Pump([&] { return page.findChild<QProgressBar*>("1016")->value() == 1; }));
  QElapsedTimer sinceFirst;
  sinceFirst.start();
  // No rate from a single position.
  ASSERT_TRUE(Pump([&] { return sinceFirst.elapsed() >= 300; }));
  EXPECT_EQ(rate->text(), "");
  EXPECT_EQ(left->text(), "");

  page.SetProgressPosition(2);
  ASSERT_TRUE(Pump([&] { return !rate->text().isEmpty(); }, 5000));
  // The rate shows one decimal in KB/s, and the time left shows minutes and two-digit seconds.
  EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d KB/s$").match(rate->text()).hasMatch()) << rate->text().toStdString();
  EXPECT_TRUE(QRegularExpression("^\\d+:\\d\\d left$").match(left->text()).hasMatch()) << left->text().toStdString();
  EXPECT_TRUE(rate->isVisible());

  // Leaving the downloading look hides both labels and empties them.
  page.ShowDownloadingLook(false);
  ASSERT_TRUE(Pump([&] { return rate->isHidden(); }, 5000));
  EXPECT_TRUE(left->isHidden());
  EXPECT_EQ(rate->text(), "");
  EXPECT_EQ(left->text(), "");
}

TEST(TransferRate, FromPositionsOverTime) {
  struct CStep {
    int64_t ms;
    // A position of -1 is never added, so that step only asks for the rate and time left at that
    // moment.
    int position;  // -1: no new position, only a look at the time
    std::optional<double> blocksPerSecond;
    // Of 100 blocks; for example at 500 ms with position 2 after position 1 at 0: 1 block in 0.5 s
    // is 2.0 blocks/s, and (100 − 2) / 2 = 49 s.
    std::optional<int64_t> leftMs;  // of 100 blocks
  };
  struct CCase {
    const char* name;
    std::vector<CStep> steps;
  };
  // At 1250 ms with no new position the rate stays 2.0 and the left time counts down from 1000
  // ms's 48500 to 48250; a position going back to 1 discards the older ones; at 7000 ms position 0
  // has left the window, giving (3 − 2) / 6 s; 4 at 7500 gives 2 / 6.5 s and 96 × 3.25 s = 312 s;
  // a 100-block total reached at 10 blocks/s stays at 0, never −200.
  const CCase cases[] = {
      {"nothing before the second position",
       {{0, -1, std::nullopt, std::nullopt}, {1000, 1, std::nullopt, std::nullopt}}},
      {"steady two blocks a second",
       {{0, 1, std::nullopt, std::nullopt},
        {500, 2, 2.0, 49000},
        {1000, 3, 2.0, 48500},
        {1250, -1, 2.0, 48250}}},
      {"a position that goes back starts afresh",
       {{0, 1, std::nullopt, std::nullopt}, {500, 2, 2.0, 49000}, {600, 1, std::nullopt, std::nullopt},
        {1600, 3, 2.0, 48500}}},
      {"a stall of a whole window hides the rate", {{0, 1, {}, {}}, {500, 2, 2.0, 49000}, {5600, -1, {}, {}}}},
      {"old positions leave the window",
       {{0, 1, {}, {}}, {1000, 2, 1.0, 98000}, {7000, 3, 1.0 / 6, 582000}, {7500, 4, 2.0 / 6.5, 312000}}},
      {"never below zero left", {{0, 99, {}, {}}, {100, 100, 10.0, 0}, {300, -1, 10.0, 0}}},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.name);
    CTransferRate meter;
    for (const CStep& step : c.steps) {
      SCOPED_TRACE(step.ms);
      // Only real positions are added; every step then queries both values at its own time.
      if (step.position >= 0) meter.AddPosition(step.ms, step.position);
      const std::optional<double> rate = meter.BlocksPerSecond(step.ms);
      ASSERT_EQ(rate.has_value(), step.blocksPerSecond.has_value());
      if (rate) {
        EXPECT_NEAR(*rate, *step.blocksPerSecond, 1e-9);
      }
      EXPECT_EQ(meter.MillisecondsLeft(step.ms, 100), step.leftMs);
    }
  }
}

TEST(TransferRate, Texts) {
  const std::pair<double, const char*> rates[] = {
      {512.0, "512 B/s"}, {1024.0, "1.0 KB/s"}, {11468.8, "11.2 KB/s"}, {409600.0, "400.0 KB/s"}};
  // Below 1024 the rate is whole bytes per second; above it, KB with one decimal: 11468.8 / 1024 =
  // 11.2.
  for (const auto& [bytes, text] : rates) EXPECT_EQ(FormatRate(bytes), text);
  const std::pair<int64_t, const char*> times[] = {{0, "0:00 left"},       {1, "0:01 left"},
                                                   {42000, "0:42 left"},   {725000, "12:05 left"},
                                                   {3723000, "1:02:03 left"}};
  // A single millisecond already shows "0:01", so partial seconds round up; 725000 ms is 725 s =
  // 12:05, and from an hour on hours lead: 3723 s = 1:02:03.
  for (const auto& [ms, text] : times) EXPECT_EQ(FormatTimeLeft(ms), text);
}

}  // namespace
