// The RTU configurator's actions end to end: real serial channel, receive
// loop and worker against the simulated RTU over a pseudo-terminal.
#include <gtest/gtest.h>

#include <string>

#include "support/configurator_rig.h"

namespace {

// Counts overlapping matches, since each search resumes one past the last match: "SS" occurs twice
// in "SSS".
int Count(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (auto p = haystack.find(needle); p != std::string::npos; p = haystack.find(needle, p + 1)) ++n;
  return n;
}

TEST(RtuConfigurator, ReloadEntersAndEveryListedValueReachesThePages) {
  CRtuRig rig;
  ASSERT_TRUE(rig.ReloadAndRead());
  const std::string wire = rig.TakeWire();
  // Pokes until the restart, then one probe and one listing.
  EXPECT_EQ(wire.find_first_not_of('S'), wire.find("AT\r\n"));
  // At least three pokes precede the probe.
  EXPECT_GE(Count(wire, "S"), 3);
  EXPECT_EQ(wire.substr(wire.find("AT\r\n")), "AT\r\nAT+SHOW\r\n");
  EXPECT_EQ(rig.prompts.restartCloses.load(), 1);

  // For every key and instance the catalogue walks, the page and the catalogue must both hold the
  // simulator's factory value. The simulator numbers instances from one, hence instance + 1.
  for (const auto& [key, instance] : rig.catalogue.ParameterWalk()) {
    const CCommandEntry& entry = *rig.catalogue.FindEntry(key);
    const auto expected = devsim::RtuFactoryValue(entry.command, instance + 1);
    ASSERT_TRUE(expected.has_value()) << entry.command << " " << instance + 1;
    EXPECT_EQ(rig.pages.Shown(key, instance), *expected) << entry.command << " " << instance + 1;
    EXPECT_EQ(rig.catalogue.GetValue(key, instance), *expected) << entry.command << " " << instance + 1;
  }
  // The cache note carries the total the device lists.
  EXPECT_EQ(rig.view.CacheNote(), "Note: All cache sizes add no more than " + devsim::RtuTotalCacheLength());
  EXPECT_EQ(rig.CountInLog(">:Loading device parameters successfully...\r\n"), 1);
  // The view's last mode is idle once the read has ended.
  EXPECT_EQ(rig.view.Modes().back(), EButtonMode::kIdle);
}

TEST(RtuConfigurator, ProbeAnsweredAtTheThirdAttempt) {
  CRtuRig rig(/*startInConfigMode=*/false);
  // With the first two probes unanswered, three probes go out before the listing, and the values
  // still reach the pages.
  rig.device->SetFault("AT", devsim::EAtFault::kAnswerFromAttempt, 3);
  ASSERT_TRUE(rig.ReloadAndRead());
  const std::string wire = rig.TakeWire();
  const std::string afterPokes = wire.substr(wire.find("AT\r\n"));
  EXPECT_EQ(afterPokes, "AT\r\nAT\r\nAT\r\nAT+SHOW\r\n");
  EXPECT_EQ(rig.pages.Shown(12, 0), *devsim::RtuFactoryValue("AT+APN", 1));
}

TEST(RtuConfigurator, DirectEntryReadsARunningDevice) {
  CRtuRig rig;
  ASSERT_TRUE(rig.Run(kActionDirectEntry));
  // The direct entry sends "---" with no line end, then one listing, and no probe.
  EXPECT_EQ(rig.TakeWire(), "---AT+SHOW\r\n");
  EXPECT_EQ(rig.pages.Shown(8, 9), *devsim::RtuFactoryValue("AT+MULTISER", 10));
  // The log shows the sequence with a line end although none was sent.
  EXPECT_EQ(rig.CountInLog(">:---\r\n"), 1);
}

TEST(RtuConfigurator, SaveSendsOnlyWhatTheUserChanged) {
  CRtuRig rig(true);
  // The device reports a code the page's list cannot show.
  rig.device->SetValue("AT+NETMODE", "9");
  // The page list for key 17 offers only 0, 1 and 2, so the device's 9 selects nothing.
  rig.pages.MakeList(17, {"0", "1", "2"});
  ASSERT_TRUE(rig.Run(kActionReadAll));
  EXPECT_EQ(rig.pages.Shown(17, 0), "");  // nothing selected
  rig.TakeWire();

  ASSERT_TRUE(rig.Run(kActionSaveChanged));
  EXPECT_EQ(rig.TakeWire(), "");  // no edit, nothing sent
  EXPECT_EQ(rig.CountInLog("Set "), 0);

  rig.pages.Edit(12, 0, "internet.example");
  ASSERT_TRUE(rig.Run(kActionSaveChanged));
  EXPECT_EQ(rig.TakeWire(), "AT+APN=internet.example\r\n");
  EXPECT_EQ(rig.CountInLog(">:Set Success\r\n\r\n"), 1);
  EXPECT_EQ(rig.DeviceValue("AT+APN"), "internet.example");
  // The empty selection was not taken as an edit: the device keeps 9 even after a save that did
  // send something.
  EXPECT_EQ(rig.DeviceValue("AT+NETMODE"), "9");
}

TEST(RtuConfigurator, FailedWriteIsSentAgainByTheNextSave) {
  CRtuRig rig(true);
  ASSERT_TRUE(rig.Run(kActionReadAll));
  rig.TakeWire();
  // A refused write is logged as a failure and not stored. The next save compares the page with
  // the old value and sends the edit again.
  rig.device->SetFault("AT+APN", devsim::EAtFault::kError);
  rig.pages.Edit(12, 0, "refused");
  ASSERT_TRUE(rig.Run(kActionSaveChanged));
  EXPECT_EQ(rig.TakeWire(), "AT+APN=refused\r\n");
  EXPECT_EQ(rig.CountInLog(">:Set Failure\r\n\r\n"), 1);

  rig.device->ClearFaults();
  ASSERT_TRUE(rig.Run(kActionSaveChanged));
  EXPECT_EQ(rig.TakeWire(), "AT+APN=refused\r\n");
  EXPECT_EQ(rig.DeviceValue("AT+APN"), "refused");
}

TEST(RtuConfigurator, FactoryResetReadsTheDeviceAgain) {
  CRtuRig rig(true);
  rig.device->SetValue("AT+APN", "custom");
  ASSERT_TRUE(rig.Run(kActionReadAll));
  EXPECT_EQ(rig.pages.Shown(12, 0), "custom");
  rig.TakeWire();
  rig.core->OnFactoryButton();  // the scripted prompt answers OK
  ASSERT_TRUE(rig.WaitIdle());
  // The reset is followed by a fresh listing, which puts the factory APN back on the page.
  EXPECT_EQ(rig.TakeWire(), "AT+FACTORY\r\nAT+SHOW\r\n");
  EXPECT_EQ(rig.pages.Shown(12, 0), *devsim::RtuFactoryValue("AT+APN", 1));
}

TEST(RtuConfigurator, FactoryResetWithFailingReadsRetriesThreeTimes) {
  CRtuRig rig(true);
  rig.device->SetFault("AT+SHOW", devsim::EAtFault::kError);
  ASSERT_TRUE(rig.Run(kActionFactoryReset));
  // Every listing after the reset fails; the listing is tried three times in all, and each failure
  // is logged.
  EXPECT_EQ(rig.TakeWire(), "AT+FACTORY\r\nAT+SHOW\r\nAT+SHOW\r\nAT+SHOW\r\n");
  EXPECT_EQ(rig.CountInLog(">:Loading device parameters failure...\r\n\r\n"), 3);
}

TEST(RtuConfigurator, ClockIsSetByTheWorker) {
  CRtuRig rig(true);
  rig.core->SetClockText("2024/05/01,10:20:30,3");
  // The clock command goes out without a requested action; the test waits up to 10000 ms for its
  // bytes.
  ASSERT_TRUE(rig.sim->WaitForHostBytes("AT+EXCCLK=2024/05/01,10:20:30,3\r\n", 10000));
  ASSERT_TRUE(rig.WaitIdle());
  // The success tip may arrive after the worker is idle, so messages are polled for up to 1000 × 5
  // ms = 5 s.
  for (int i = 0; i < 1000 && rig.prompts.Messages().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_FALSE(rig.prompts.Messages().empty());
  EXPECT_EQ(rig.prompts.Messages().back(), "Tips: Set Success");
  EXPECT_FALSE(rig.core->HasClockText());
  EXPECT_EQ(rig.TakeWire(), "AT+EXCCLK=2024/05/01,10:20:30,3\r\n");
}

TEST(RtuConfigurator, QueriesLogTheDevicesAnswerEvenAnError) {
  CRtuRig rig(true);
  // A query logs its command line and the device's answer line.
  ASSERT_TRUE(rig.Run(kActionSignal));
  EXPECT_EQ(rig.CountInLog(">:AT+CSQ\r\n"), 1);
  EXPECT_EQ(rig.CountInLog("+CSQ: "), 1);
  rig.device->SetFault("AT+VER", devsim::EAtFault::kError);
  ASSERT_TRUE(rig.Run(kActionVersion));
  // Even the refused version query logs its command with a time stamp, then the error text.
  EXPECT_EQ(rig.CountInLog(">:AT+VER\r\n<Time:"), 1);
  EXPECT_EQ(rig.CountInLog(">:\r\nERROR\r\n"), 1);
  // A silent device: the command is logged, no answer line follows.
  rig.device->SetFault("AT+RESET", devsim::EAtFault::kSilent);
  ASSERT_TRUE(rig.Run(kActionRestart));
  // Each of the three queries was sent once, in order.
  EXPECT_EQ(rig.TakeWire(), "AT+CSQ\r\nAT+VER\r\nAT+RESET\r\n");
  EXPECT_TRUE(rig.view.Log().size() >= 10 && rig.view.Log().substr(rig.view.Log().size() - 10) == "AT+RESET\r\n");
}

TEST(RtuConfigurator, ClosingThePortMidSaveFailsTheRestAtOnce) {
  CRtuRig rig(true);
  ASSERT_TRUE(rig.Run(kActionReadAll));
  // "AT+*" silences every AT+ command, so each write waits for a reply that never comes.
  rig.device->SetFault("AT+*", devsim::EAtFault::kSilent);
  const int edits = 20;
  // Twenty edits on key 44, instances 0 to 19, make twenty pending writes.
  for (int i = 0; i < edits; ++i) rig.pages.Edit(44, i, "77");
  rig.TakeWire();
  rig.core->RequestAction(kActionSaveChanged);
  // Once the first write is on the wire, the port is closed and the configurator told. Its state
  // must be idle at once, not after the remaining waits.
  ASSERT_TRUE(rig.sim->WaitForHostBytes("AT+SENSORDEVADDR01=77\r\n", 10000));
  rig.serial->ClosePort();
  rig.core->OnPortClosed();
  EXPECT_EQ(rig.core->GetState(), CConfigurator::kIdle);
  // The worker finishes on its own; every remaining write failed without waiting.
  for (int i = 0; i < 2000 && rig.CountInLog(">:Set Failure\r\n\r\n") < edits; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Every edit still ends in exactly one logged failure.
  EXPECT_EQ(rig.CountInLog(">:Set Failure\r\n\r\n"), edits);
  // Fewer than twenty writes reached the device: those after the close failed without being sent.
  EXPECT_LT(Count(rig.TakeWire(), "AT+SENSORDEVADDR"), edits);
  // Nothing was taken by the device, so every edit is still pending.
  EXPECT_EQ(rig.catalogue.GetValue(44, 0), *devsim::RtuFactoryValue("AT+SENSORDEVADDR", 1));
}

}  // namespace

// The pause a device is owed after answering the listing comes after the
// pages show it, not before: the user sees the values at once, and the
// next command still waits out the pause.
TEST(RtuConfiguratorPacing, PagesShowTheListingBeforeThePauseAfterIt) {
  CTimingProfile timing = CTimingProfile::Short();
  // The pause is 5000 ms, while the page check polls for at most 400 × 5 ms = 2 s. Filled pages
  // therefore prove they came before the pause ended.
  timing.pauseAfterAnswerMs = 5000;
  CRtuRig rig(true, timing);
  rig.core->RequestAction(kActionReadAll);
  bool filled = false;
  for (int i = 0; i < 400 && !filled; ++i) {
    filled = rig.pages.Writes() > 0;
    if (!filled) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(filled) << "the pages waited for the pause";
  // The state is still busy, so the pause is still being waited out after the pages were filled.
  EXPECT_EQ(rig.core->GetState(), CConfigurator::kBusy) << "the pause was skipped";
  // The APN field already shows the listed value.
  EXPECT_EQ(rig.pages.ReadPageField(12, 0), "cmnet");
}
