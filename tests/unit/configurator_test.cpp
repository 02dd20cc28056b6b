// The configurator's state machine, worker and RTU actions against a scripted
// device that answers inside the write, as a fast device on the line would.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "configurator/configurator.h"
#include "rtu_configurator/rtu_catalogue.h"
#include "rtu_configurator/rtu_profile.h"
#include "support/fake_seams.h"

namespace {

// Scripted byte port: each write is recorded, and any non-empty scripted reply is handed to the
// configurator through OnConfiguratorBytes on the writing thread, before WriteData returns.
class CScriptedDevice : public CBytePort {
 public:
  std::atomic<bool> open{true};
  // Answer for a written text; empty for silence.
  std::function<std::string(const std::string&)> answer = [](const std::string&) { return "\r\nOK\r\n"; };
  // WriteData dereferences this whenever the answer is non-empty, so it must be set before the
  // first answered write; the fixture sets it right after building the configurator and before
  // InitConfigurator.
  CConfigurator* core = nullptr;

  bool IsOpen() const override { return open.load(); }
  int WriteData(const void* bytes, int length) override {
    const std::string text(static_cast<const char*>(bytes), length);
    // The reply is chosen under the lock but delivered after the lock is released, so if handling
    // it writes again on this thread, the non-recursive mutex_ is not already held.
    std::string reply;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      written_ += text;
      reply = answer(text);
    }
    if (!reply.empty()) core->OnConfiguratorBytes(reply.data(), static_cast<int>(reply.size()));
    // Every write is reported as fully sent.
    return length;
  }
  // Returns a copy of all text written since construction or the last ClearWritten, joined with no
  // separator, so a test can compare a whole command sequence as one string.
  std::string Written() {
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
  }
  void ClearWritten() {
    std::lock_guard<std::mutex> lock(mutex_);
    written_.clear();
  }

 private:
  std::mutex mutex_;
  std::string written_;
};

struct ConfiguratorFixture : ::testing::Test {
  CRtuCatalogue catalogue;
  CMemoryPages pages;
  CRecordingView view;
  CScriptedPrompts prompts;
  CScriptedDevice device;
  // Declared after catalogue and pages because it is built from them, and members are constructed
  // in declaration order.
  CRtuProfile profile{catalogue, pages};
  // Held by pointer so SetUp can build it with the Short timing and a test can replace it with one
  // built from another timing.
  std::unique_ptr<CConfigurator> core;

  void SetUp() override {
    core = std::make_unique<CConfigurator>(profile, device, CTimingProfile::Short(), view, prompts);
    // Wired before InitConfigurator so that any reply to a write made during initialisation can
    // reach the configurator.
    device.core = core.get();
    core->InitConfigurator();
  }

  // Waits (bounded) until the worker went back to Idle.
  bool WaitIdle() {
    // Polls up to 2000 times at 5 ms, about 10 s in all, before reporting failure.
    for (int i = 0; i < 2000; ++i) {
      if (core->GetState() == CConfigurator::kIdle) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
};

TEST_F(ConfiguratorFixture, RequestsNeedAnOpenPortAndAnIdleConfigurator) {
  device.open = false;
  core->RequestAction(kActionReadAll);
  EXPECT_EQ(core->GetState(), CConfigurator::kIdle);
  ASSERT_EQ(prompts.Messages().size(), 1u);
  EXPECT_EQ(prompts.Messages()[0], "Tips: Please open port");

  device.open = true;
  // With no reply, the AT+SHOW read runs to its time-out, which keeps the worker busy long enough
  // for the checks below.
  device.answer = [](const std::string&) { return std::string(); };  // silent: the read takes its time-out
  core->RequestAction(kActionReadAll);
  EXPECT_EQ(core->GetState(), CConfigurator::kBusy);
  core->RequestAction(kActionSaveChanged);  // ignored while busy
  // The refused request left no trace: the pending action is still the first one.
  EXPECT_EQ(core->PendingAction(), kActionReadAll);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(core->PendingAction(), 0);
  // Only AT+SHOW went out, which shows that the ignored save sent nothing.
  EXPECT_EQ(device.Written(), "AT+SHOW\r\n");
  EXPECT_NE(view.Log().find("Loading device parameters failure...\r\n\r\n"), std::string::npos);
  EXPECT_EQ(view.Modes().front(), EButtonMode::kBusy);
  EXPECT_EQ(view.Modes().back(), EButtonMode::kIdle);
}

TEST_F(ConfiguratorFixture, RestartPokesAndSplitAnnouncement) {
  core->PokeStep();
  EXPECT_EQ(device.Written(), "");  // no pokes while idle
  core->OnReloadButton();
  EXPECT_EQ(core->GetState(), CConfigurator::kWaitRestart);
  EXPECT_EQ(prompts.restartPrompts.load(), 1);
  EXPECT_EQ(prompts.Messages().back(), "Tips: Please restart device");
  // Once the restart wait has begun, each poke writes one "S", so two pokes give "SS".
  core->PokeStep();
  core->PokeStep();
  EXPECT_EQ(device.Written(), "SS");

  device.ClearWritten();
  device.answer = [](const std::string& text) {
    return text == "AT+SHOW\r\n" ? std::string("Modem Apn: cmnet\r\n\r\nOK\r\n") : std::string("\r\nOK\r\n");
  };
  // The announcement is cut inside its text, so it is only found if the configurator joins the two
  // deliveries.
  const std::string first = "boot...\r\nCONFIGURE PRO";
  const std::string second = "GRAM\r\n";
  core->OnConfiguratorBytes(first.data(), static_cast<int>(first.size()));
  EXPECT_EQ(core->GetState(), CConfigurator::kWaitRestart);
  core->OnConfiguratorBytes(second.data(), static_cast<int>(second.size()));
  EXPECT_EQ(prompts.restartCloses.load(), 1);
  ASSERT_TRUE(WaitIdle());
  // After the announcement, AT is sent before AT+SHOW. The AT+SHOW reply fills field (12, 0) with
  // "cmnet".
  EXPECT_EQ(device.Written(), "AT\r\nAT+SHOW\r\n");
  const std::string log = view.Log();
  const auto entered = log.find(">:Device enter the configuration state successfully\r\n");
  const auto loading = log.find(">:Loading device parameters...\r\n\r\n");
  ASSERT_NE(entered, std::string::npos);
  EXPECT_LT(entered, loading);
  EXPECT_NE(log.find(">:Loading device parameters successfully...\r\n"), std::string::npos);
  EXPECT_EQ(pages.Shown(12, 0), "cmnet");
  EXPECT_EQ(view.CacheNote(), "Note: All cache sizes add no more than ");
}

TEST_F(ConfiguratorFixture, AnnouncementWhileIdleIsIgnored) {
  const std::string text = "CONFIGURE PROGRAM\r\n";
  core->OnConfiguratorBytes(text.data(), static_cast<int>(text.size()));
  EXPECT_EQ(core->GetState(), CConfigurator::kIdle);
  // An idle configurator does not ask for incoming bytes, and the announcement starts nothing, so
  // nothing is written.
  EXPECT_FALSE(core->WantsBytes());
  EXPECT_EQ(device.Written(), "");
}

TEST_F(ConfiguratorFixture, CancelAndPortCloseEndTheWait) {
  core->OnReloadButton();
  // A second press during the restart wait cancels it.
  core->OnReloadButton();  // "Cansel"
  EXPECT_EQ(core->GetState(), CConfigurator::kIdle);
  EXPECT_NE(view.Log().find(">:Cancel restart device..\r\n"), std::string::npos);

  core->OnReloadButton();
  // A port close during the wait also returns to Idle, and a later poke writes nothing.
  core->OnPortClosed();
  device.open = false;
  EXPECT_EQ(core->GetState(), CConfigurator::kIdle);
  core->PokeStep();
  EXPECT_EQ(device.Written(), "");
  EXPECT_EQ(view.Modes().back(), EButtonMode::kIdle);
}

TEST_F(ConfiguratorFixture, FactoryQuestionAnsweredCancelDoesNothing) {
  prompts.confirmAnswer = false;
  // With the port closed, any request would add the open-port tip, so exactly one message shows
  // that the refused confirmation made no request.
  device.open = false;  // a request would complain about the port
  core->OnFactoryButton();
  ASSERT_EQ(prompts.Messages().size(), 1u);
  EXPECT_EQ(prompts.Messages()[0], "Tips? Factory Setting?");
  EXPECT_EQ(core->GetState(), CConfigurator::kIdle);
}

TEST_F(ConfiguratorFixture, ClockWithPortClosedReportsFailure) {
  device.open = false;
  core->SetClockText("2024/05/01,10:20:30,3");
  // Waits up to about 10 s for the worker to take the clock text.
  for (int i = 0; i < 2000 && core->HasClockText(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(WaitIdle());
  for (int i = 0; i < 2000 && prompts.Messages().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(prompts.Messages().size(), 1u);
  EXPECT_EQ(prompts.Messages()[0], "Tips: Set Failure");
  // The catalogue keeps the clock text even though setting it failed.
  EXPECT_EQ(catalogue.GetValue(74, 0), "2024/05/01,10:20:30,3");
  // The clock controls were disabled for the action and then enabled again.
  EXPECT_EQ(view.ClockControls(), (std::vector<bool>{false, true}));
  EXPECT_NE(view.Log().find(">:AT+EXCCLK=2024/05/01,10:20:30,3\r\n"), std::string::npos);
  // The clock action starts without the busy mode.
  for (EButtonMode m : view.Modes()) EXPECT_NE(m, EButtonMode::kBusy);
}

TEST_F(ConfiguratorFixture, SaveWritesOnlyEditsAndRetriesFailures) {
  device.answer = [](const std::string& text) {
    // Only AT+USERNAME= commands are refused with ERROR; every other command gets OK.
    return text.rfind("AT+USERNAME=", 0) == 0 ? std::string("\r\nERROR\r\n") : std::string("\r\nOK\r\n");
  };
  pages.Edit(12, 0, "cmnet");
  pages.Edit(13, 0, "user");
  pages.Edit(14, 0, "");  // an emptied field is not sent
  core->RequestAction(kActionSaveChanged);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(device.Written(), "AT+APN=cmnet\r\nAT+USERNAME=user\r\n");
  EXPECT_EQ(catalogue.GetValue(12, 0), "cmnet");
  EXPECT_EQ(catalogue.GetValue(13, 0), "");  // the device refused: not stored
  // Two of two: the refused send still counts toward the progress.
  EXPECT_EQ(view.Progress().back(), std::make_pair(2, 2));

  device.ClearWritten();
  device.answer = [](const std::string&) { return std::string("\r\nOK\r\n"); };
  core->RequestAction(kActionSaveChanged);
  ASSERT_TRUE(WaitIdle());
  // Edited fields that were stored are not sent again; only the refused one is resent.
  EXPECT_EQ(device.Written(), "AT+USERNAME=user\r\n");  // only the failed one again
}

TEST_F(ConfiguratorFixture, DestroyingMidActionJoinsAtOnce) {
  // The specified profile: AT+SHOW would wait 15 s, three times over.
  core = std::make_unique<CConfigurator>(profile, device, CTimingProfile::Specified(), view, prompts);
  device.core = core.get();
  device.answer = [](const std::string&) { return std::string(); };  // never answers
  core->InitConfigurator();
  core->RequestAction(kActionDirectEntry);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(core->GetState(), CConfigurator::kBusy);
  const auto start = std::chrono::steady_clock::now();
  // The worker is inside a long silent wait here, so returning in under a second means destruction
  // cuts that wait short.
  core.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
