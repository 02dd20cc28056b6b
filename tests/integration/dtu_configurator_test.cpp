// The DTU configurator end to end: the shared configurator machinery with the
// DTU profile against the simulated DTU over a pseudo-terminal.
#include <gtest/gtest.h>

#include <string>

#include "sim/dtu_fixture.h"
#include "support/configurator_rig.h"

namespace {

// "AT+SETDEVADDR010=" -> "AT+SETDEVADDR010": how the device names it.
std::string DeviceCommand(int key) {
  // The simulator's factory values are looked up by the bare device name, so one trailing '=' is
  // dropped; an empty command comes back empty without touching back().
  std::string command = CDtuCatalogue().FindEntry(key)->command;
  if (!command.empty() && command.back() == '=') command.pop_back();
  return command;
}

TEST(DtuConfigurator, ReloadEntersAndTheWholeStoreArrives) {
  CDtuRig rig;
  ASSERT_TRUE(rig.ReloadAndRead());
  const std::string wire = rig.TakeWire();
  // find locates the first bare probe, so bytes sent before it are left out of the comparison.
  // From there exactly one probe, the language command and one listing must follow.
  EXPECT_EQ(wire.substr(wire.find("AT\r\n")), "AT\r\nAT+INFOLANG=0\r\nAT+SHOW\r\n");
  // The restart prompt must have been closed exactly once by the time ReloadAndRead returns.
  EXPECT_EQ(rig.prompts.restartCloses.load(), 1);
  const std::string log = rig.view.Log();
  // rfind with position 0 can only match at the start, so this checks that the log begins with the
  // version banner.
  EXPECT_EQ(log.rfind("*****Configuration tool software version: V1.2.5******\r\n", 0), 0u);
  // The entry message must be logged before the loading message.
  EXPECT_LT(log.find(">:DTU enter the configuration state successfully\r\n"),
            log.find(">:Loading DTU parameters...\r\n\r\n"));
  EXPECT_NE(log.find(">:Loading DTU parameters successfully...\r\n"), std::string::npos);

  // Every value row except the end marker must hold the simulator's factory value. value_or("?")
  // turns a missing value into a readable mismatch instead of dereferencing an empty optional.
  for (const CDtuValueRowInfo& row : CDtuCatalogue::ValueRows()) {
    if (row.key == CDtuCatalogue::kEndKey) continue;
    const std::string command = DeviceCommand(row.key);
    const auto expected = devsim::DtuFactoryValue(command);
    ASSERT_TRUE(expected.has_value()) << command;
    EXPECT_EQ(rig.catalogue.GetDeviceValue(row.key).value_or("?"), *expected) << command;
    // Only rows with page fields are compared with the pages, first field only, against GetValue.
    // For key 5 that is the short form "8N1" checked below, not the device form.
    if (!CDtuCatalogue::FieldsOf(row.key).empty()) {
      EXPECT_EQ(rig.pages.fields.Shown(row.key, 0), rig.catalogue.GetValue(row.key).value_or("?")) << command;
    }
  }
  // The serial format is shown in its page form.
  EXPECT_EQ(rig.pages.fields.Shown(5, 0), "8N1");
}

// Runs once with a DTU rig and once with an RTU rig. onClose copies the log at the moment the
// restart prompt closes. The entry message must be absent from that copy for the DTU and present
// for the RTU.
TEST(DtuConfigurator, PromptClosesBeforeTheEntryIsLoggedUnlikeTheRtu) {
  for (bool dtu : {true, false}) {
    std::unique_ptr<CConfiguratorRig> rig;
    if (dtu)
      rig = std::make_unique<CDtuRig>();
    else
      rig = std::make_unique<CRtuRig>();
    std::string logAtClose;
    rig->prompts.onClose = [&] { logAtClose = rig->view.Log(); };
    ASSERT_TRUE(rig->ReloadAndRead());
    // The prompt may close after ReloadAndRead returns, so the count is polled for up to 2000 × 5
    // ms = 10 s.
    for (int i = 0; i < 2000 && rig->prompts.restartCloses.load() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(rig->prompts.restartCloses.load(), 1);  // also orders logAtClose before this read
    const bool loggedFirst = logAtClose.find("enter the configuration state successfully") != std::string::npos;
    EXPECT_EQ(loggedFirst, !dtu) << (dtu ? "DTU" : "RTU");
  }
}

TEST(DtuConfigurator, LateHandshake) {
  // Counts attempts: an answer must never miss its wait on a busy machine.
  CTimingProfile timing = CTimingProfile::Short();
  // With a 1000 ms floor on every wait, the number of probes on the wire depends only on the fault
  // and not on machine load.
  timing.minTimeoutMs = 1000;
  CDtuRig rig(false, timing);
  // The device ignores the first two probes and answers the third, so three probes precede the
  // language command.
  rig.Device().SetFault("AT", devsim::EAtFault::kAnswerFromAttempt, 3);
  ASSERT_TRUE(rig.ReloadAndRead());
  const std::string wire = rig.TakeWire();
  EXPECT_EQ(wire.substr(wire.find("AT\r\n")), "AT\r\nAT\r\nAT\r\nAT+INFOLANG=0\r\nAT+SHOW\r\n");
}

TEST(DtuConfigurator, SaveSendsExactlyTheEditsAndMqttServerWins) {
  CDtuRig rig(true);
  // The first read fills the catalogue. TakeWire then discards its traffic, so each later check
  // sees only what one save sent.
  ASSERT_TRUE(rig.Run(kActionReadAll));
  rig.TakeWire();

  rig.profile.OnSaveButton(*rig.core);
  ASSERT_TRUE(rig.WaitIdle());
  EXPECT_EQ(rig.TakeWire(), "");  // nothing edited, nothing sent

  // Editing the first field of row 0 makes the next save send exactly that one command, log one
  // success and leave the new value on the simulated device.
  rig.pages.fields.Edit(0, 0, "87654321");
  rig.profile.OnSaveButton(*rig.core);
  ASSERT_TRUE(rig.WaitIdle());
  EXPECT_EQ(rig.TakeWire(), "AT+IDNT=87654321\r\n");
  EXPECT_EQ(rig.CountInLog(">:Set Success\r\n\r\n"), 1);
  EXPECT_EQ(rig.DeviceValue("AT+IDNT"), "87654321");

  // The network page's server fields are overwritten by the MQTT page's.
  rig.pages.fields.Edit(14, 0, "typed.on.network.page");
  // Row 14 is edited on both the network page and the MQTT page. Only the MQTT values for 14 and
  // 15 are sent; the text typed on the network page never reaches the wire.
  rig.pages.EditMqtt(14, "mqtt.example.com");
  rig.pages.EditMqtt(15, "1883");
  rig.profile.OnSaveButton(*rig.core);
  ASSERT_TRUE(rig.WaitIdle());
  EXPECT_EQ(rig.TakeWire(), "AT+IPAD=mqtt.example.com\r\nAT+PORT=1883\r\n");
}

TEST(DtuConfigurator, SerialFormatTravelsInBothForms) {
  CDtuRig rig(true);
  ASSERT_TRUE(rig.Run(kActionReadAll));
  rig.TakeWire();
  // The page takes the short form, and the write sends it as typed. The catalogue and the device
  // then hold the long form "8-EVN-1".
  rig.pages.fields.Edit(5, 0, "8E1");
  ASSERT_TRUE(rig.Run(kActionSaveChanged));
  EXPECT_EQ(rig.TakeWire(), "AT+SERMODE=8E1\r\n");
  EXPECT_EQ(rig.catalogue.GetDeviceValue(5).value_or(""), "8-EVN-1");
  EXPECT_EQ(rig.DeviceValue("AT+SERMODE"), "8-EVN-1");
  // Read back, it shows in page form again and nothing differs.
  ASSERT_TRUE(rig.Run(kActionReadAll));
  // After the read-back the field shows the short form again, so the following save finds no
  // difference.
  EXPECT_EQ(rig.pages.fields.Shown(5, 0), "8E1");
  rig.TakeWire();
  ASSERT_TRUE(rig.Run(kActionSaveChanged));
  EXPECT_EQ(rig.TakeWire(), "");
}

TEST(DtuConfigurator, FailedWriteIsRetriedAndExfunIsNeverWritten) {
  CDtuRig rig(true);
  ASSERT_TRUE(rig.Run(kActionReadAll));
  rig.catalogue.StoreDeviceValue(CDtuCatalogue::kExfunKey, "7");  // differs from the device, has no field
  // The device refuses the identity write. The failure is logged once and the value is not stored,
  // so once the fault is cleared the next save sends it again. The changed extra-function value is
  // never sent either time.
  rig.Device().SetFault("AT+IDNT", devsim::EAtFault::kError);
  rig.pages.fields.Edit(0, 0, "refused");
  rig.TakeWire();
  ASSERT_TRUE(rig.Run(kActionSaveChanged));
  EXPECT_EQ(rig.TakeWire(), "AT+IDNT=refused\r\n");
  EXPECT_EQ(rig.CountInLog(">:Set Failure\r\n\r\n"), 1);
  rig.Device().ClearFaults();
  ASSERT_TRUE(rig.Run(kActionSaveChanged));
  EXPECT_EQ(rig.TakeWire(), "AT+IDNT=refused\r\n");
}

TEST(DtuConfigurator, ClockStepLogsNothing) {
  CDtuRig rig(true);
  const std::string before = rig.view.Log();
  // Setting the clock text makes the worker send one clock command. Success appears only as a
  // prompt message, the log stays unchanged, the pending text is consumed and the catalogue keeps
  // the clock value.
  rig.core->SetClockText("2024-05-01 10:20:30");
  EXPECT_EQ(rig.WaitMessage(1), "Tips: Set Success");
  ASSERT_TRUE(rig.WaitIdle());
  EXPECT_EQ(rig.TakeWire(), "AT+EXCCLK=2024-05-01 10:20:30\r\n");
  EXPECT_EQ(rig.view.Log(), before);
  EXPECT_FALSE(rig.core->HasClockText());
  EXPECT_EQ(rig.catalogue.GetValue(CDtuCatalogue::kClockKey).value_or(""), "2024-05-01 10:20:30");
}

TEST(DtuConfigurator, FactoryResetWithoutQuestionReadsAgain) {
  CDtuRig rig(true);
  // The DTU reset asks no question: no prompt message appears. The reset is followed by one
  // listing, and the pages show the factory identity again.
  rig.core->OnFactoryButton();
  ASSERT_TRUE(rig.WaitIdle());
  EXPECT_TRUE(rig.prompts.Messages().empty());
  EXPECT_EQ(rig.TakeWire(), "AT+FACTORY\r\nAT+SHOW\r\n");
  EXPECT_EQ(rig.pages.fields.Shown(0, 0), *devsim::DtuFactoryValue("AT+IDNT"));
}

TEST(DtuConfigurator, ReadTimeOutLeavesThePagesAlone) {
  CDtuRig rig(true);
  // With the listing unanswered the action still completes, the failure is logged once and no page
  // field is written.
  rig.Device().SetFault("AT+SHOW", devsim::EAtFault::kSilent);
  ASSERT_TRUE(rig.Run(kActionReadAll));
  EXPECT_EQ(rig.CountInLog(">:Loading DTU parameters failure...\r\n\r\n"), 1);
  EXPECT_EQ(rig.pages.fields.Writes(), 0);
}

TEST(DtuConfigurator, PortClosedMessage) {
  CDtuRig rig(true);
  // Closing the port under the configurator makes the requested read end in the open-port tip as
  // the first message.
  rig.serial->ClosePort();
  rig.core->RequestAction(kActionReadAll);
  EXPECT_EQ(rig.WaitMessage(1), "Tips: Please open the serial port");
}

}  // namespace
