// Both whole programs on their simulated device with its boot loader:
// closing one in the middle of a read, a download, a message box the worker
// waits for, the restart prompt, or while the terminal receives ends every
// thread at once, without a hang or a crash.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <memory>
#include <string>

#include "shell/dtu/mistral_app.h"
#include "shell/rtu/quarto_app.h"
#include "sim/at_device.h"
#include "sim/device_with_loader.h"
#include "sim/devsim.h"
#include "sim/dtu_personality.h"
#include "sim/loader_personality.h"
#include "sim/rtu_fixture.h"
#include "support/gui_support.h"
#include "support/program_options.h"
#include "support/temp_files.h"
#include "ui/prompt_double.h"

namespace {

devsim::CAtDeviceOptions ConfigMode() {
  devsim::CAtDeviceOptions options;
  options.startInConfigMode = true;
  options.restartDelayMs = 20;
  return options;
}

// What the tests need to know of each program.
struct CQuartoProgram {
  using App = CQuartoApp;
  using Options = CQuartoOptions;
  static constexpr devsim::ELoaderVariant kLoader = devsim::ELoaderVariant::kRtu;
  struct CFirmware {
    devsim::CAtDevice at{devsim::RtuFixture(), ConfigMode()};
    devsim::CPersonality& Personality() { return at; }
    devsim::CAtDevice& At() { return at; }
  };
  static QPushButton* Reload(App& app) { return app.Configurator().Button(CSorrelDlg::kReloadId); }
  static QPushButton* ClockSet(App& app) { return app.Pages().Basic().Clock().SetButton(); }
};

struct CMistralProgram {
  using App = CMistralApp;
  using Options = CMistralOptions;
  static constexpr devsim::ELoaderVariant kLoader = devsim::ELoaderVariant::kDtu;
  struct CFirmware {
    devsim::CDtuDevice dtu{ConfigMode()};
    devsim::CPersonality& Personality() { return dtu; }
    devsim::CAtDevice& At() { return dtu.Device(); }
  };
  static QPushButton* Reload(App& app) { return app.Configurator().Button(CLindenDlg::kReloadId); }
  static QPushButton* ClockSet(App& app) { return app.Configurator().Pages().Basic().Clock().SetButton(); }
};

devsim::CLoaderOptions LoaderOptions() {
  devsim::CLoaderOptions options;
  options.restartDelayMs = 20;
  return options;
}

template <typename TProgram>
class ProgramClosing : public ::testing::Test {
 protected:
  using App = typename TProgram::App;

  void SetUp() override {
    ASSERT_TRUE(sim_.Start());
    program_ = std::make_unique<App>(TestProgramOptions<typename TProgram::Options>(prompts_, &dialogs_));
    ASSERT_TRUE(program_->Start({sim_.DevicePath()}));
    ASSERT_TRUE(program_->Session().IsOpen());
  }
  void TearDown() override {
    program_.reset();
    sim_.Stop();
  }
  qint64 TimedShutdown() { return ::TimedShutdown(*program_); }

  CTempDir dir_;
  typename TProgram::CFirmware firmware_;
  devsim::CLoaderPersonality loader_{TProgram::kLoader, dir_.File("received.bin"), LoaderOptions()};
  devsim::CDeviceWithLoader device_{firmware_.Personality(), loader_};
  devsim::CDevSim sim_{device_};
  CScriptedFileDialogs dialogs_;
  CPromptDouble* prompts_ = nullptr;
  std::unique_ptr<App> program_;
};

using Programs = ::testing::Types<CQuartoProgram, CMistralProgram>;
TYPED_TEST_SUITE(ProgramClosing, Programs);

TYPED_TEST(ProgramClosing, MidReadEndsAtOnce) {
  this->sim_.SetReplyDelayMs(3000);  // the listing is on its way for a long while
  this->program_->Session().Configurator().RequestAction(kActionReadAll);
  ASSERT_TRUE(this->sim_.WaitForHostBytes("AT+SHOW\r\n", 5000));
  EXPECT_LT(this->TimedShutdown(), 2000);
}

TYPED_TEST(ProgramClosing, MidDownloadEndsAtOnce) {
  WriteWholeFile(this->dir_.File("image.bin"), std::string(200000, '\x5A'));
  this->sim_.SetBaud(115200);  // about 17 s on the line: surely mid-image when closed
  this->dialogs_.Queue(this->dir_.File("image.bin"));
  auto& page = this->program_->DownloadPage();
  QPushButton* load = page.template findChild<QPushButton*>("1014");
  QPushButton* download = page.template findChild<QPushButton*>("1015");
  ASSERT_NE(load, nullptr);
  ASSERT_NE(download, nullptr);
  load->click();
  download->click();  // returns once the loader greeted and closed the prompt
  ASSERT_TRUE(Pump([&] { return this->loader_.FramesReceived() >= 1; }));
  EXPECT_EQ(this->prompts_->RestartClosedByTicket(), 1);
  EXPECT_LT(this->TimedShutdown(), 2000);
  EXPECT_EQ(this->loader_.ImagesCompleted(), 0);
}

TYPED_TEST(ProgramClosing, WhileTheWorkerWaitsForAMessageBoxEndsAtOnce) {
  this->prompts_->HoldMessages(true);
  qint64 took = -1;
  std::string box;
  // Runs inside the open box's nested loop, as a quit request would.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (took >= 0 || this->prompts_->MessagesOpen() != 1) return;
    box = this->prompts_->LastRecord();
    took = this->TimedShutdown();
  });
  watch.start(10);
  // "Set" on the basic page: the clock step reports in a box from the worker.
  TypeParam::ClockSet(*this->program_)->click();
  ASSERT_TRUE(Pump([&] { return took >= 0 && this->prompts_->MessagesOpen() == 0; }));
  EXPECT_EQ(box, "Tips: Set Success");
  EXPECT_LT(took, 2000);
}

TYPED_TEST(ProgramClosing, WhileTheRestartPromptIsOpenEndsAtOnce) {
  this->firmware_.At().SetRestartPokes(0);  // nobody restarts the device: the prompt stays
  qint64 took = -1;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (took < 0 && this->prompts_->RestartPromptOpen()) took = this->TimedShutdown();
  });
  watch.start(10);
  TypeParam::Reload(*this->program_)->click();  // returns once the prompt is gone
  ASSERT_TRUE(Pump([&] { return took >= 0 && !this->prompts_->RestartPromptOpen(); }));
  EXPECT_LT(took, 2000);
}

TYPED_TEST(ProgramClosing, WhileTheTerminalReceivesEndsAtOnce) {
  this->program_->Session().Terminal().Receive().StartReceive();
  for (int i = 0; i < 50; ++i) this->sim_.Inject(std::string(2000, static_cast<char>('A' + i % 26)));
  ASSERT_TRUE(Pump([&] { return this->program_->Session().Terminal().Receive().Fill() > 10000; }));
  EXPECT_LT(this->TimedShutdown(), 2000);
}

}  // namespace
