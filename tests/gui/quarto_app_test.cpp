// The whole RTU program on the simulated RTU with its boot loader: closing
// it in the middle of a read, a download, a message box the worker waits
// for, or while the terminal receives ends every thread at once, without a
// hang or a crash.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "support/gui_support.h"
#include "support/program_options.h"
#include "shell/rtu/quarto_app.h"
#include "sim/at_device.h"
#include "sim/device_with_loader.h"
#include "sim/devsim.h"
#include "sim/loader_personality.h"
#include "sim/rtu_fixture.h"
#include "support/temp_files.h"
#include "ui/prompt_double.h"

namespace {

devsim::CAtDeviceOptions FirmwareOptions() {
  devsim::CAtDeviceOptions options;
  options.startInConfigMode = true;
  return options;
}

devsim::CLoaderOptions LoaderOptions() {
  devsim::CLoaderOptions options;
  options.restartDelayMs = 20;
  return options;
}

class QuartoApp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.Start());
    program_ = std::make_unique<CQuartoApp>(TestProgramOptions<CQuartoOptions>(prompts_, &dialogs_));
    ASSERT_TRUE(program_->Start({sim_.DevicePath()}));
    ASSERT_TRUE(program_->Session().IsOpen());
  }
  void TearDown() override {
    program_.reset();
    sim_.Stop();
  }
  // Shuts the program down and says how long that took (ms).
  qint64 TimedShutdown() {
    QElapsedTimer timer;
    timer.start();
    program_->Window().close();
    program_->Shutdown();
    return timer.elapsed();
  }

  CTempDir dir_;
  devsim::CAtDevice firmware_{devsim::RtuFixture(), FirmwareOptions()};
  devsim::CLoaderPersonality loader_{devsim::ELoaderVariant::kRtu, dir_.File("received.bin"), LoaderOptions()};
  devsim::CDeviceWithLoader device_{firmware_, loader_};
  devsim::CDevSim sim_{device_};
  CScriptedFileDialogs dialogs_;
  CPromptDouble* prompts_ = nullptr;
  std::unique_ptr<CQuartoApp> program_;
};

TEST_F(QuartoApp, ClosingMidReadEndsAtOnce) {
  sim_.SetReplyDelayMs(3000);  // the listing is on its way for a long while
  program_->Session().Configurator().RequestAction(kActionReadAll);
  ASSERT_TRUE(sim_.WaitForHostBytes("AT+SHOW\r\n", 5000));
  EXPECT_LT(TimedShutdown(), 2000);
}

TEST_F(QuartoApp, ClosingMidDownloadEndsAtOnce) {
  WriteWholeFile(dir_.File("image.bin"), std::string(200000, '\x5A'));
  sim_.SetBaud(115200);  // about 17 s on the line: surely mid-image when closed
  dialogs_.Queue(dir_.File("image.bin"));
  CRTUDownDlg& page = program_->DownloadPage();
  QPushButton* load = page.findChild<QPushButton*>("1014");
  QPushButton* download = page.findChild<QPushButton*>("1015");
  ASSERT_NE(load, nullptr);
  ASSERT_NE(download, nullptr);
  load->click();
  download->click();  // returns once the loader greeted and closed the prompt
  ASSERT_TRUE(Pump([&] { return loader_.FramesReceived() >= 1; }));
  EXPECT_EQ(prompts_->RestartClosedByTicket(), 1);
  EXPECT_LT(TimedShutdown(), 2000);
  EXPECT_EQ(loader_.ImagesCompleted(), 0);
}

TEST_F(QuartoApp, ClosingWhileTheWorkerWaitsForAMessageBoxEndsAtOnce) {
  prompts_->HoldMessages(true);
  qint64 took = -1;
  std::string box;
  // Runs inside the open box's nested loop, as a quit request would.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (took >= 0 || prompts_->MessagesOpen() != 1) return;
    box = prompts_->LastRecord();
    took = TimedShutdown();
  });
  watch.start(10);
  program_->Session().Configurator().SetClockText("2024/05/01,10:20:30,3");
  ASSERT_TRUE(Pump([&] { return took >= 0 && prompts_->MessagesOpen() == 0; }));
  EXPECT_EQ(box, "Tips: Set Success");
  EXPECT_LT(took, 2000);
}

TEST_F(QuartoApp, ClosingWhileTheTerminalReceivesEndsAtOnce) {
  program_->Session().Terminal().Receive().StartReceive();
  for (int i = 0; i < 50; ++i) sim_.Inject(std::string(2000, static_cast<char>('A' + i % 26)));
  ASSERT_TRUE(Pump([&] { return program_->Session().Terminal().Receive().Fill() > 10000; }));
  EXPECT_LT(TimedShutdown(), 2000);
}

TEST_F(QuartoApp, ClosingWhileTheRestartPromptIsOpenEndsAtOnce) {
  firmware_.SetRestartPokes(0);  // nobody restarts the device: the prompt stays
  qint64 took = -1;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (took < 0 && prompts_->RestartPromptOpen()) took = TimedShutdown();
  });
  watch.start(10);
  program_->Configurator().Button(CSorrelDlg::kReloadId)->click();  // returns once the prompt is gone
  ASSERT_TRUE(Pump([&] { return took >= 0 && !prompts_->RestartPromptOpen(); }));
  EXPECT_LT(took, 2000);
}

}  // namespace
