// The device session over a real pseudo-terminal: which tool gets the bytes,
// what closing the port does to each tool, a device that goes away, opening
// errors with their reasons, an idle port that costs nothing, and an
// ordered stop that never waits for the UI.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "dtu_configurator/dtu_catalogue.h"
#include "dtu_configurator/dtu_profile.h"
#include "rtu_configurator/rtu_catalogue.h"
#include "rtu_configurator/rtu_profile.h"
#include "session/device_session.h"
#include "sim/at_device.h"
#include "sim/devsim.h"
#include "sim/dtu_personality.h"
#include "sim/rtu_fixture.h"
#include "support/configurator_rig.h"
#include "support/pty_master.h"
#include "support/temp_files.h"
#include "support/ui_doubles.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

template <typename Predicate>
bool WaitUntil(Predicate done, std::chrono::milliseconds patience = 10s) {
  const auto end = Clock::now() + patience;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// An RTU program's session with UI doubles that answer late, as a UI thread does.
class CSessionRig {
 public:
  CSessionRig() {
    session = std::make_unique<CDeviceSession>(
        CSessionProgram::kRtu, profile,
        CSessionSeams{views, prompts, views, prompts, views, views, &dispatch}, CTimingProfile::Short());
  }
  ~CSessionRig() {
    prompts.AnswerAll();
    session.reset();
    ui.Quit();
  }

  bool Open(const std::string& path) {
    std::string reason;
    const bool ok = session->OpenPort(CLineSettings{path}, reason);
    EXPECT_TRUE(ok) << reason;
    return ok;
  }
  CConfigurator& Core() { return session->Configurator(); }
  bool WaitIdle() {
    return WaitUntil([&] { return Core().GetState() == CConfigurator::kIdle; });
  }
  // The download button, pressed on the UI thread (it opens the modal restart prompt).
  void PressDownload(const std::string& path, const char* type = "APP") {
    ui.Post([this, path, type] { session->Download().PressDownloadButton(path, type); });
  }
  // Destroys the session and says how long that took.
  std::chrono::milliseconds Destroy() {
    const auto start = Clock::now();
    session.reset();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  }

  CTestUiThread ui;
  CBlockingDispatch dispatch{ui};
  CUiPrompts prompts{ui, dispatch};
  CPostedViews views{ui};
  CDispatchedPages pages{dispatch};
  CRtuCatalogue catalogue;
  CRtuProfile profile{catalogue, pages};
  std::unique_ptr<CDeviceSession> session;
};

std::string MakeImage(const CTempDir& dir, std::size_t size) {
  const std::string path = dir.File("image.bin");
  WriteWholeFile(path, std::string(size, '\x5A'));
  return path;
}

class DeviceSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.IsReady());
    ASSERT_TRUE(rig.Open(pty.Path()));
  }
  CPtyMaster pty;
  CSessionRig rig;
  CTempDir dir;
};

// ---------------------------------------------------------------------------
// Routing.

TEST_F(DeviceSession, TerminalGetsBytesOnlyWhileReceiving) {
  ASSERT_TRUE(pty.Write("dropped"));
  std::this_thread::sleep_for(50ms);  // give a misrouted chunk the time to land
  EXPECT_EQ(rig.session->Terminal().Receive().Fill(), 0);

  rig.session->Terminal().Receive().StartReceive();
  ASSERT_TRUE(pty.Write(std::string("A\0B", 3)));
  ASSERT_TRUE(WaitUntil([&] { return rig.session->Terminal().Receive().Fill() == 3; }));
  EXPECT_EQ(rig.session->Terminal().Receive().Snapshot(), std::string("A\0B", 3));
  EXPECT_GT(rig.views.TerminalNotes(), 0);
}

TEST_F(DeviceSession, ConfiguratorTakesBytesBeforeTheTerminal) {
  rig.session->Terminal().Receive().StartReceive();
  rig.Core().RequestAction(kActionVersion);
  ASSERT_TRUE(pty.ReadUntil("AT+VER\r\n"));
  ASSERT_TRUE(pty.Write("\r\nV1.0\r\n\r\nOK\r\n"));
  ASSERT_TRUE(rig.WaitIdle());
  EXPECT_NE(rig.Core().Exchange().LogText().find("V1.0"), std::string::npos);
  EXPECT_EQ(rig.session->Terminal().Receive().Fill(), 0);
  // Idle again: the terminal has the port's input back.
  ASSERT_TRUE(pty.Write("after"));
  EXPECT_TRUE(WaitUntil([&] { return rig.session->Terminal().Receive().Fill() == 5; }));
}

TEST_F(DeviceSession, GreetingDuringAReadGoesToTheDownload) {
  rig.Core().RequestAction(kActionReadAll);
  ASSERT_TRUE(pty.ReadUntil("AT+SHOW\r\n"));
  rig.PressDownload(MakeImage(dir, 100));
  ASSERT_TRUE(WaitUntil([&] { return rig.session->Download().IsDownloading(); }));
  ASSERT_TRUE(pty.Write("P"));
  // The loader's greeting is answered (0x06) and the first frame follows (0x02).
  ASSERT_TRUE(pty.ReadUntil(std::string("\x06\x02", 2)));
  EXPECT_EQ(rig.Core().Exchange().ReplyText().find('P'), std::string::npos);
  // The restart prompt's close is posted by the receive loop: wait for it.
  EXPECT_TRUE(WaitUntil([&] { return rig.prompts.ClosedBoxes() == 1; }));
}

// ---------------------------------------------------------------------------
// Closing the port.

struct CCloseCase {
  const char* name;
  std::function<void(CSessionRig&, CPtyMaster&, const std::string& image)> start;
};

class DeviceSessionClose : public DeviceSession, public ::testing::WithParamInterface<CCloseCase> {};

const CCloseCase kBusyStates[] = {
    {"MidRead",
     [](CSessionRig& rig, CPtyMaster& pty, const std::string&) {
       rig.Core().RequestAction(kActionReadAll);
       ASSERT_TRUE(pty.ReadUntil("AT+SHOW\r\n"));
     }},
    {"MidSave",
     [](CSessionRig& rig, CPtyMaster& pty, const std::string&) {
       rig.pages.Model().Edit(0, 0, "internet");
       rig.pages.Model().Edit(1, 0, "user");
       rig.Core().RequestAction(kActionSaveChanged);
       ASSERT_TRUE(pty.ReadUntil("=internet\r\n"));  // the first command is out, unanswered
     }},
    {"MidDownload",
     [](CSessionRig& rig, CPtyMaster& pty, const std::string& image) {
       rig.PressDownload(image);
       ASSERT_TRUE(WaitUntil([&] { return rig.session->Download().IsDownloading(); }));
       ASSERT_TRUE(pty.Write("P"));
       ASSERT_TRUE(pty.ReadUntil(std::string("\x06\x02", 2)));
     }},
    {"WaitingForRestart",
     [](CSessionRig& rig, CPtyMaster& pty, const std::string&) {
       rig.ui.Post([&rig] { rig.Core().OnReloadButton(); });
       ASSERT_TRUE(pty.ReadUntil("SS"));  // pokes from the session's poke thread
       // The user closed the box; the device has not restarted yet.
       rig.prompts.PressOk();
       ASSERT_TRUE(WaitUntil([&] { return rig.prompts.ClosedBoxes() == 1; }));
       rig.ui.Flush();
       ASSERT_EQ(rig.Core().GetState(), CConfigurator::kWaitRestart);
     }},
    {"TerminalReceiving",
     [](CSessionRig& rig, CPtyMaster& pty, const std::string&) {
       rig.session->Terminal().Receive().StartReceive();
       ASSERT_TRUE(pty.Write("x"));
       ASSERT_TRUE(WaitUntil([&] { return rig.session->Terminal().Receive().Fill() == 1; }));
     }},
};

TEST_P(DeviceSessionClose, EveryToolBackToIdle) {
  GetParam().start(rig, pty, MakeImage(dir, 3 * 4096));
  if (HasFatalFailure()) return;
  rig.ui.RunAndWait([&] { rig.session->ClosePort(); });
  EXPECT_FALSE(rig.session->IsOpen());
  EXPECT_TRUE(rig.WaitIdle());
  EXPECT_FALSE(rig.session->Download().IsDownloading());
  EXPECT_EQ(rig.session->Download().State(), kDownloadIdle);
  EXPECT_FALSE(rig.session->Terminal().Receive().IsReceiving());
  rig.ui.Flush();
  EXPECT_EQ(rig.views.PortCloses(), std::vector<std::string>{""});
  // Closing again does nothing and reports nothing.
  rig.session->ClosePort();
  rig.ui.Flush();
  EXPECT_EQ(rig.views.PortCloses().size(), 1u);
}

TEST_P(DeviceSessionClose, DestroyReturnsWithinOneSecond) {
  GetParam().start(rig, pty, MakeImage(dir, 3 * 4096));
  if (HasFatalFailure()) return;
  EXPECT_LT(rig.Destroy(), 1000ms);
}

INSTANTIATE_TEST_SUITE_P(States, DeviceSessionClose, ::testing::ValuesIn(kBusyStates),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceSession, HangUpMidDownloadClosesThePortAndSaysWhyOnce) {
  rig.PressDownload(MakeImage(dir, 3 * 4096));
  ASSERT_TRUE(WaitUntil([&] { return rig.session->Download().IsDownloading(); }));
  ASSERT_TRUE(pty.Write("P"));
  ASSERT_TRUE(pty.ReadUntil(std::string("\x06\x02", 2)));
  pty.Close();  // the adapter is pulled
  ASSERT_TRUE(WaitUntil([&] { return !rig.session->IsOpen(); }));
  EXPECT_TRUE(WaitUntil([&] { return !rig.session->Download().IsDownloading(); }));
  std::this_thread::sleep_for(50ms);  // a second report would come now
  rig.ui.Flush();
  const auto closes = rig.views.PortCloses();
  ASSERT_EQ(closes.size(), 1u);
  // Whichever of the reader and the writer saw it first says why.
  EXPECT_TRUE(closes[0] == "Input/output error" || closes[0] == "the other side closed the line") << closes[0];
}

// ---------------------------------------------------------------------------
// Blocked seams: destruction must not wait for them.

TEST(DeviceSessionStop, DestroyWhileAPageReadWaitsForTheUi) {
  devsim::CAtDeviceOptions options;
  options.startInConfigMode = true;
  devsim::CAtDevice device(devsim::RtuFixture(), options);
  devsim::CDevSim sim(device);
  ASSERT_TRUE(sim.Start());
  CSessionRig rig;
  ASSERT_TRUE(rig.Open(sim.DevicePath()));
  rig.ui.Hold();  // the UI answers nothing from now on
  rig.Core().RequestAction(kActionReadAll);
  ASSERT_TRUE(sim.WaitForHostBytes("AT+SHOW\r\n", 10000));
  // The listing arrives and the worker turns to the pages, which do not answer.
  ASSERT_TRUE(WaitUntil([&] { return rig.Core().Exchange().LogText().find("successfully") != std::string::npos; }));
  EXPECT_LT(rig.Destroy(), 1000ms);
  rig.ui.Release();
  sim.Stop();
}

TEST(DeviceSessionStop, DestroyWhileTheWorkerWaitsForAMessageBox) {
  CPtyMaster pty;
  CSessionRig rig;
  ASSERT_TRUE(rig.Open(pty.Path()));
  rig.Core().SetClockText("2024/05/01,10:20:30,3");
  ASSERT_TRUE(pty.ReadUntil("AT+EXCCLK=2024/05/01,10:20:30,3\r\n"));
  ASSERT_TRUE(pty.Write("\r\nOK\r\n"));
  // "Set Success" opens on the UI and stays open: nobody answers it.
  ASSERT_TRUE(WaitUntil([&] { return !rig.prompts.Records().empty(); }));
  EXPECT_EQ(rig.prompts.Records().back(), "Tips: Set Success");
  EXPECT_LT(rig.Destroy(), 1000ms);
}

// ---------------------------------------------------------------------------
// A whole Reload through the session: the poke thread wakes the device, the
// announcement closes the very prompt that is open, the pages fill.

TEST(DeviceSessionReload, RestartPromptClosedByTheAnnouncementAndPagesFilled) {
  devsim::CAtDeviceOptions options;
  options.restartDelayMs = 20;
  devsim::CAtDevice device(devsim::RtuFixture(), options);
  devsim::CDevSim sim(device);
  ASSERT_TRUE(sim.Start());
  CSessionRig rig;
  ASSERT_TRUE(rig.Open(sim.DevicePath()));
  rig.ui.Post([&] { rig.Core().OnReloadButton(); });
  ASSERT_TRUE(WaitUntil([&] { return rig.prompts.ClosedBoxes() == 1; }));
  ASSERT_TRUE(rig.WaitIdle());
  EXPECT_EQ(rig.prompts.Shown(), 1);
  EXPECT_EQ(rig.prompts.CloseCalls(), 1);
  std::string id;
  ASSERT_TRUE(device.GetValue("AT+IDNT", id));
  rig.ui.Flush();
  EXPECT_EQ(rig.pages.Model().Shown(0, 0), id);
  rig.session.reset();
  sim.Stop();
}

// The DTU program on the same session class: its texts, sizes and profile.
TEST(DeviceSessionReload, DtuProgramReadsThroughTheSameSession) {
  devsim::CDtuDevice dtu(RigDeviceOptions(false));
  devsim::CDevSim sim(dtu);
  ASSERT_TRUE(sim.Start());
  CTestUiThread ui;
  CBlockingDispatch dispatch(ui);
  CUiPrompts prompts(ui, dispatch);
  CPostedViews views(ui);
  CDtuCatalogue catalogue;
  CDtuMemoryPages pages;
  CDtuProfile profile(catalogue, pages);
  auto session = std::make_unique<CDeviceSession>(
      CSessionProgram::kDtu, profile, CSessionSeams{views, prompts, views, prompts, views, views, &dispatch},
      CTimingProfile::Short());
  std::string reason;
  ASSERT_TRUE(session->OpenPort(CLineSettings{sim.DevicePath()}, reason)) << reason;
  EXPECT_EQ(session->Serial().LargestRead(), 13095);
  ui.Post([&] { session->Configurator().OnReloadButton(); });
  ASSERT_TRUE(WaitUntil([&] { return prompts.ClosedBoxes() == 1; }));
  ASSERT_TRUE(WaitUntil([&] { return session->Configurator().GetState() == CConfigurator::kIdle; }));
  EXPECT_NE(sim.HostBytes().find("AT+INFOLANG=0\r\n"), std::string::npos);
  std::string apn;
  ASSERT_TRUE(dtu.Device().GetValue("AT+APN", apn));
  EXPECT_EQ(catalogue.GetValue(32), apn);  // "Access Point Name:"
  EXPECT_EQ(pages.fields.Shown(32, 0), apn);
  EXPECT_NE(session->Configurator().Exchange().LogText().find("Loading DTU parameters successfully...\r\n"),
            std::string::npos);
  session.reset();
  ui.Quit();
  sim.Stop();
}

// ---------------------------------------------------------------------------
// Opening.

TEST(DeviceSessionOpen, RefusalsSayWhy) {
  CTempDir dir;
  WriteWholeFile(dir.File("plain"), "x");
  CPtyMaster pty;
  CSessionRig holder;
  ASSERT_TRUE(holder.Open(pty.Path()));
  struct {
    std::string port;
    std::string reason;
  } cases[] = {
      {dir.File("missing"), "No such file or directory"},
      {dir.File("plain"), "not a serial line"},
      {"/dev/null", "not a serial line"},
      {pty.Path(), "Device or resource busy"},
      {"COM0", "not a serial port name"},
  };
  CSessionRig rig;
  for (const auto& c : cases) {
    std::string reason;
    EXPECT_FALSE(rig.session->OpenPort(CLineSettings{c.port}, reason)) << c.port;
    EXPECT_EQ(reason, c.reason) << c.port;
    EXPECT_FALSE(rig.session->IsOpen());
  }
  if (geteuid() != 0) {  // root opens anything
    ASSERT_EQ(chmod(dir.File("plain").c_str(), 0), 0);
    std::string reason;
    EXPECT_FALSE(rig.session->OpenPort(CLineSettings{dir.File("plain")}, reason));
    EXPECT_EQ(reason, "Permission denied");
  }
}

// ---------------------------------------------------------------------------
// Idle: with the port open and nothing arriving, the session's threads sleep.

TEST_F(DeviceSession, IdlePortWakesNobody) {
  std::this_thread::sleep_for(50ms);
  const uint64_t loopBefore = rig.session->ReceiveWakeCount();
  const uint64_t pokesBefore = rig.session->PokeWakeCount();
  std::this_thread::sleep_for(300ms);
  // A loop that ticked every millisecond would have woken about 300 times.
  EXPECT_LE(rig.session->ReceiveWakeCount() - loopBefore, 2u);
  EXPECT_EQ(rig.session->PokeWakeCount(), pokesBefore);
  // A byte still reaches its tool at once.
  rig.session->Terminal().Receive().StartReceive();
  ASSERT_TRUE(pty.Write("z"));
  EXPECT_TRUE(WaitUntil([&] { return rig.session->Terminal().Receive().Fill() == 1; }));
}

}  // namespace
