// The save and file-apply steps both programs share, run by each program
// against its simulated device: what they have in common, and where the
// programs' data makes them differ.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dtu_configurator/dtu_config_file.h"
#include "support/configurator_rig.h"
#include "support/temp_files.h"

namespace {

std::unique_ptr<CConfiguratorRig> MakeRig(bool dtu) {
  if (dtu) return std::make_unique<CDtuRig>(/*startInConfigMode=*/true);
  return std::make_unique<CRtuRig>(/*startInConfigMode=*/true);
}

// The parameter fields of either program's in-memory pages.
CMemoryPages& Fields(CConfiguratorRig& rig) {
  if (auto* dtu = dynamic_cast<CDtuRig*>(&rig)) return dtu->pages.fields;
  return static_cast<CRtuRig&>(rig).pages;
}

struct CEdit {
  int key;
  const char* text;
};

TEST(SaveStep, ReportsProgressForEveryWriteAndRetriesOnlyTheRefusedOne) {
  struct Case {
    const char* program;
    bool dtu;
    CEdit accepted;
    CEdit refused;
    const char* refusedCommand;
    const char* firstWire;
    const char* retryWire;
  };
  const Case cases[] = {
      {"RTU", false, {12, "internet.example"}, {13, "user"}, "AT+USERNAME",
       "AT+APN=internet.example\r\nAT+USERNAME=user\r\n", "AT+USERNAME=user\r\n"},
      {"DTU", true, {0, "11112222"}, {1, "13900000000"}, "AT+PHON",
       "AT+IDNT=11112222\r\nAT+PHON=13900000000\r\n", "AT+PHON=13900000000\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    auto rig = MakeRig(c.dtu);
    ASSERT_TRUE(rig->Run(kActionReadAll));
    rig->TakeWire();
    rig->Device().SetFault(c.refusedCommand, devsim::EAtFault::kError);
    Fields(*rig).Edit(c.accepted.key, 0, c.accepted.text);
    Fields(*rig).Edit(c.refused.key, 0, c.refused.text);
    ASSERT_TRUE(rig->Run(kActionSaveChanged));
    EXPECT_EQ(rig->TakeWire(), c.firstWire);
    EXPECT_EQ(rig->CountInLog(">:Set Success\r\n\r\n"), 1);
    EXPECT_EQ(rig->CountInLog(">:Set Failure\r\n\r\n"), 1);
    EXPECT_EQ(rig->view.Progress(), (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));

    rig->Device().ClearFaults();
    ASSERT_TRUE(rig->Run(kActionSaveChanged));
    EXPECT_EQ(rig->TakeWire(), c.retryWire);
    EXPECT_EQ(rig->CountInLog(">:Set Success\r\n\r\n"), 2);
  }
}

TEST(SaveStep, AnEmptiedFieldIsLeftOutByTheRtuAndSentByTheDtu) {
  struct Case {
    const char* program;
    bool dtu;
    int key;
    const char* wire;
  };
  const Case cases[] = {
      {"RTU", false, 12, ""},
      {"DTU", true, 0, "AT+IDNT=\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    auto rig = MakeRig(c.dtu);
    ASSERT_TRUE(rig->Run(kActionReadAll));
    rig->TakeWire();
    Fields(*rig).Edit(c.key, 0, "");
    ASSERT_TRUE(rig->Run(kActionSaveChanged));
    EXPECT_EQ(rig->TakeWire(), c.wire);
  }
}

// The DTU stores a saved serial format in device form; a refused write must
// put the device form back, not the page form, or the next configuration
// file would carry "8N1" where the device prints "8-NON-1".
TEST(DtuRefusedWrite, PutsTheSerialFormatBackInDeviceForm) {
  CDtuRig rig(true);
  CTempDir dir;
  ASSERT_TRUE(rig.Run(kActionReadAll));
  ASSERT_EQ(rig.catalogue.GetDeviceValue(5).value_or(""), "8-NON-1");
  rig.Device().SetFault("AT+SERMODE", devsim::EAtFault::kError);
  rig.TakeWire();

  rig.pages.fields.Edit(5, 0, "8E1");
  ASSERT_TRUE(rig.Run(kActionSaveChanged));
  EXPECT_EQ(rig.TakeWire(), "AT+SERMODE=8E1\r\n");
  EXPECT_EQ(rig.catalogue.GetDeviceValue(5).value_or(""), "8-NON-1");
  std::string text = BuildDtuConfigText(rig.catalogue);
  const std::string serial = "\r\nSerial port commu mode  8-NON-1\r\n";
  const std::size_t at = text.find(serial);
  ASSERT_NE(at, std::string::npos);

  // A file apply the device refuses: the page shows the file's value, the
  // store holds what the device kept.
  text.replace(at, serial.size(), "\r\nSerial port commu mode  8-ODD-1\r\n");
  WriteWholeFile(dir.File("odd.cfg"), text);
  ASSERT_TRUE(LoadDtuConfigFile(*rig.core, rig.profile, dir.File("odd.cfg"), rig.prompts));
  ASSERT_TRUE(rig.WaitIdle());
  EXPECT_EQ(rig.TakeWire(), "AT+SERMODE=8O1\r\n");
  EXPECT_EQ(rig.pages.fields.Shown(5, 0), "8O1");
  EXPECT_EQ(rig.catalogue.GetDeviceValue(5).value_or(""), "8-NON-1");

  // The page still differs from the store, so the next Save sends it.
  rig.Device().ClearFaults();
  ASSERT_TRUE(rig.Run(kActionSaveChanged));
  EXPECT_EQ(rig.TakeWire(), "AT+SERMODE=8O1\r\n");
  EXPECT_EQ(rig.catalogue.GetDeviceValue(5).value_or(""), "8-ODD-1");
  EXPECT_EQ(rig.DeviceValue("AT+SERMODE"), "8-ODD-1");
}

}  // namespace
