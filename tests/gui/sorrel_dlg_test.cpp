// The configurator window on a real event loop and a real session against
// the simulated RTU: Reload with the restart prompt that closes itself, the
// button modes, refusals, the log window toggle and the file buttons.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <memory>
#include <string>

#include "support/gui_support.h"
#include "rtu_configurator/rtu_catalogue.h"
#include "rtu_configurator/rtu_config_file.h"
#include "rtu_configurator/rtu_profile.h"
#include "session/device_session.h"
#include "shell/rtu/rtu_config_buttons.h"
#include "shell/rtu/sorrel_dlg.h"
#include "sim/at_device.h"
#include "sim/devsim.h"
#include "sim/rtu_fixture.h"
#include "support/fake_seams.h"
#include "support/temp_files.h"
#include "ui/prompt_double.h"
#include "ui/qt_ui_queue.h"

namespace {

// The log window's part: mirrors the log on the UI thread.
class CLogMirror : public CLogSink {
 public:
  // Tests read text only after pumping, so the posted updates have time to land on the UI thread.
  explicit CLogMirror(QObject* context) : context_(context) {}
  void OnLogCleared() override { PostToUi(context_, [this] { text.clear(); }); }
  void OnLogAppended(const std::string& line) override { PostToUi(context_, [this, line] { text += line; }); }
  std::string text;

 private:
  QObject* context_;
};

class SorrelDlg : public ::testing::Test {
 protected:
  // The device restarts after 20 ms; restartPokes comes from a member, so a subclass can change it
  // before calling this SetUp.
  void SetUp() override {
    devsim::CAtDeviceOptions options;
    options.restartDelayMs = 20;
    options.restartPokes = restartPokes_;
    device_ = std::make_unique<devsim::CAtDevice>(devsim::RtuFixture(), options);
    sim_ = std::make_unique<devsim::CDevSim>(*device_);
    ASSERT_TRUE(sim_->Start());
    session_ = std::make_unique<CDeviceSession>(
        CSessionProgram::kRtu, profile_, CSessionSeams{dlg_, prompts_, screen_, prompts_, screen_, screen_, &dispatch_},
        CTimingProfile::Short());
    // Attach needs the session's configurator, so it comes after the session; the file buttons are
    // built on the same catalogue_ and profile_.
    dlg_.Attach(&session_->Configurator(), &dialogs_,
                MakeRtuConfigFileButtons(catalogue_, profile_, session_->Configurator(), prompts_), &logWindow_, &log_);
    std::string reason;
    // The port is opened straight through the session, which fills reason when the open fails.
    ASSERT_TRUE(session_->OpenPort(CLineSettings{sim_->DevicePath()}, reason)) << reason;
    dlg_.show();
  }
  void TearDown() override {
    prompts_.CloseAll();
    session_.reset();
    if (sim_) sim_->Stop();
  }

  // Pumps until the configurator reports kIdle; false if the pump gives up.
  bool WaitIdle() {
    return Pump([&] { return session_->Configurator().GetState() == CConfigurator::kIdle; });
  }
  QPushButton* Button(int id) { return dlg_.Button(id); }

  // Set to 0 by SorrelDlgNoRestart before SetUp reads it.
  int restartPokes_ = 3;
  QWidget logWindow_;
  CSorrelDlg dlg_;
  // Posts to dlg_, so queued work runs on the UI thread and stops when the dialog is gone.
  CQtUiQueue queue_{&dlg_};
  CBlockingDispatch dispatch_{queue_};
  CPromptDouble prompts_{dispatch_, queue_};
  CScriptedFileDialogs dialogs_;
  CLogMirror log_{&dlg_};
  CQuietScreen screen_;
  CMemoryPages pages_;
  CRtuCatalogue catalogue_;
  CRtuProfile profile_{catalogue_, pages_};
  std::unique_ptr<devsim::CAtDevice> device_;
  std::unique_ptr<devsim::CDevSim> sim_;
  std::unique_ptr<CDeviceSession> session_;
  CTempDir dir_;
};

TEST_F(SorrelDlg, ReloadClosesItsPromptByItselfAndReads) {
  QSignalSpy locks(&dlg_, &CSorrelDlg::navigationLocked);
  bool waitingLook = false;
  // The click blocks inside the prompt, so this zero-delay timer runs within that prompt's loop
  // and checks the waiting mode: 1030 relabelled "Cansel" and enabled, 1031 and 1045 disabled.
  QTimer::singleShot(0, [&] {
    // Inside the restart prompt: the waiting mode.
    waitingLook = Pump([&] { return Button(1030)->text() == "Cansel"; }, 2000) && Button(1030)->isEnabled() &&
                  !Button(1031)->isEnabled() && !Button(1045)->isEnabled();
  });
  Button(1030)->click();  // returns when the prompt closed
  EXPECT_EQ(prompts_.RestartClosedByTicket(), 1);
  EXPECT_TRUE(waitingLook);
  ASSERT_TRUE(WaitIdle());
  ASSERT_TRUE(Pump([&] { return Button(1030)->text() == "Reload" && Button(1031)->isEnabled(); }));
  ASSERT_TRUE(Pump([&] { return log_.text.find("Loading device parameters successfully...\r\n") != std::string::npos; }));
  EXPECT_NE(log_.text.find(">:Please restart device...\r\n"), std::string::npos);
  EXPECT_NE(log_.text.find(">:Device enter the configuration state successfully\r\n"), std::string::npos);
  EXPECT_EQ(prompts_.Records().front(), "Tips: Please restart device");
  // Navigation is locked when the work starts and unlocked at the end, so there are at least two
  // signals: the first true, the last false.
  ASSERT_GE(locks.count(), 2);
  EXPECT_TRUE(locks.first().at(0).toBool());
  EXPECT_FALSE(locks.last().at(0).toBool());
  std::string id;
  ASSERT_TRUE(device_->GetValue("AT+IDNT", id));
  // The value the device holds for AT+IDNT reached the page for key 0.
  EXPECT_EQ(pages_.Shown(0, 0), id);
}

class SorrelDlgNoRestart : public SorrelDlg {
 protected:
  void SetUp() override {
    restartPokes_ = 0;  // the device never restarts by itself
    SorrelDlg::SetUp();
  }
};

TEST_F(SorrelDlgNoRestart, ClosingThePortWhileWaitingReturnsToIdle) {
  // Closes the port while the prompt waits, waits for Reload to come back, then presses OK so the
  // blocked click can return.
  QTimer::singleShot(50, [&] {
    session_->ClosePort();
    Pump([&] { return Button(1030)->text() == "Reload"; }, 2000);
    prompts_.PressOk();
  });
  Button(1030)->click();
  EXPECT_EQ(session_->Configurator().GetState(), CConfigurator::kIdle);
  EXPECT_TRUE(Pump([&] { return Button(1030)->text() == "Reload" && Button(1031)->isEnabled(); }));
}

TEST_F(SorrelDlgNoRestart, CanselEndsTheWait) {
  // The user closes the prompt after 50 ms; the button stays in its "Cansel" mode until it is
  // clicked again.
  QTimer::singleShot(50, [&] { prompts_.PressOk(); });  // the user closes the prompt
  Button(1030)->click();
  ASSERT_TRUE(Pump([&] { return Button(1030)->text() == "Cansel"; }));
  Button(1030)->click();
  ASSERT_TRUE(Pump([&] { return Button(1030)->text() == "Reload"; }));
  EXPECT_NE(log_.text.find(">:Cancel restart device..\r\n"), std::string::npos);
}

TEST_F(SorrelDlg, RefusalsAndIgnoredRequests) {
  // A request while busy is ignored: only the first read goes out.
  device_->Restart();
  ASSERT_TRUE(Pump([&] { return device_->InConfigMode(); }));
  // A 200 ms reply delay keeps the load busy long enough for the save request to arrive while it
  // runs.
  sim_->SetReplyDelayMs(200);
  Button(1032)->click();  // Load
  EXPECT_TRUE(Pump([&] { return !Button(1031)->isEnabled() && !Button(1030)->isEnabled(); }));
  session_->Configurator().RequestAction(kActionSaveChanged);
  ASSERT_TRUE(WaitIdle());
  ASSERT_TRUE(Pump([&] { return Button(1036)->isEnabled(); }));  // the idle mode arrives posted
  // The ignored save wrote nothing; AT+IDNT= never reached the device.
  EXPECT_EQ(sim_->HostBytes().find("AT+IDNT="), std::string::npos);
  sim_->SetReplyDelayMs(0);

  // Factory Setting answered Cancel: nothing sent, nothing said.
  prompts_.SetConfirmAnswer(false);
  sim_->ClearHostBytes();
  Button(1036)->click();
  // The last record is the confirmation question itself; no tip follows it.
  EXPECT_EQ(prompts_.LastRecord(), "Tips? Factory Setting?");
  EXPECT_EQ(session_->Configurator().GetState(), CConfigurator::kIdle);

  // With the port closed a request says so.
  session_->ClosePort();
  Button(1031)->click();
  EXPECT_EQ(prompts_.LastRecord(), "Tips: Please open port");
  Button(1030)->click();
  EXPECT_EQ(prompts_.LastRecord(), "Tips: Please open port");
  // Since ClearHostBytes, not a single byte reached the device.
  EXPECT_EQ(sim_->HostBytes(), "");
}

TEST_F(SorrelDlg, LogToggleShowsAndHidesTheLogWindow) {
  EXPECT_TRUE(logWindow_.isVisible());
  // The log window starts visible, and "<<" means a click will hide it.
  EXPECT_EQ(Button(1041)->text(), "<<");
  Button(1041)->click();
  EXPECT_EQ(Button(1041)->text(), ">>");
  EXPECT_FALSE(logWindow_.isVisible());
  // Becoming visible again keeps the user's choice.
  dlg_.hide();
  dlg_.show();
  // Showing the dialog again leaves the log window hidden.
  EXPECT_FALSE(logWindow_.isVisible());
  Button(1041)->click();
  EXPECT_TRUE(logWindow_.isVisible());
}

TEST_F(SorrelDlg, ConfigFileButtonsSaveAndRefuse) {
  catalogue_.SetValue(12, 0, "cmnet");
  const std::string saved = dir_.File("RTU.cfg");
  // The queued path becomes the scripted dialog's answer to the next file request.
  dialogs_.Queue(saved);
  Button(1039)->click();
  // The saved file holds exactly the text built from the catalogue, including the APN set above.
  EXPECT_EQ(ReadWholeFile(saved), BuildRtuConfigText(catalogue_));
  EXPECT_EQ(prompts_.LastRecord(), "Tips: Save Success");
  ASSERT_EQ(dialogs_.Asked().size(), 1u);
  EXPECT_EQ(dialogs_.Asked()[0].defaultName, "RTU");
  EXPECT_EQ(dialogs_.Asked()[0].defaultSuffix, "cfg");
  EXPECT_EQ(dialogs_.Asked()[0].filter, "配置文件(*.cfg);;所有文件(*.*)");

  // A cancelled dialog does nothing; a file that is not the program's is refused.
  Button(1045)->click();
  EXPECT_EQ(session_->Configurator().GetState(), CConfigurator::kIdle);
  WriteWholeFile(dir_.File("other.cfg"), "hello\r\nworld\r\n");
  dialogs_.Queue(dir_.File("other.cfg"));
  Button(1045)->click();
  // The refusal names the file and gives the reason, and the configurator stays idle.
  EXPECT_EQ(prompts_.LastRecord(), "Tips: " + dir_.File("other.cfg") + ": no parameter line recognised");
  EXPECT_EQ(session_->Configurator().GetState(), CConfigurator::kIdle);
}

TEST_F(SorrelDlg, ProgressShowsDoneOfTotalWhileAnActionSends) {
  // One of three done shows as "1 of 3".
  dlg_.ShowProgress(1, 3);
  auto* bar = dlg_.findChild<QProgressBar*>();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(Pump([&] { return bar->isVisible(); }));
  EXPECT_EQ(bar->text(), "1 of 3");
  // Switching to idle mode hides the bar.
  dlg_.ApplyButtonMode(EButtonMode::kIdle);
  EXPECT_TRUE(Pump([&] { return !bar->isVisible(); }));
}

}  // namespace
