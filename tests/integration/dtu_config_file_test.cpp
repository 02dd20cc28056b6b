// DTU configuration files: the value store written out, loaded back and
// applied to the simulated DTU.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "dtu_configurator/dtu_config_file.h"
#include "support/configurator_rig.h"
#include "support/temp_files.h"

namespace {

// Counts '\n' characters, so a last line with no line end is not counted.
int Lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

TEST(DtuConfigText, RightAfterStartEveryRowIsEmpty) {
  CDtuCatalogue catalogue;
  // With nothing stored, every row is printed as its label with an empty value: 448 lines.
  const std::string text = BuildDtuConfigText(catalogue);
  EXPECT_EQ(Lines(text), 448);
  // rfind from position 0 checks that the text starts with the ID row.
  EXPECT_EQ(text.rfind("Modem's ID number  \r\n", 0), 0u);
  EXPECT_NE(text.find("\r\nSystem Time:  \r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\ndevAddr1 :  \r\n"), std::string::npos);
  // 19 is the length of the last row: 13 name characters, " :  " and "\r\n".
  EXPECT_EQ(text.substr(text.size() - 19), "inputFormat30 :  \r\n");
}

TEST(DtuConfigText, LongValuesStopAtTheLimitOnALineEnd) {
  CDtuCatalogue catalogue;
  // Fills every row except the end key with 60 characters, so the full text would pass the size
  // limit.
  for (const CDtuValueRowInfo& row : CDtuCatalogue::ValueRows())
    if (row.key != CDtuCatalogue::kEndKey) catalogue.StoreDeviceValue(row.key, std::string(60, 'v'));
  const std::string text = BuildDtuConfigText(catalogue);
  // The text stays below the 13096 bytes that LoadDtuConfigFile accepts, and it ends on a whole
  // line, so rows are dropped rather than cut.
  EXPECT_LT(text.size() + 1, 13097u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_LT(Lines(text), 448);
}

TEST(DtuConfigFile, SaveAfterAReadThenLoadWritesNothing) {
  CDtuRig rig(true);
  CTempDir dir;
  ASSERT_TRUE(rig.Run(kActionReadAll));
  ASSERT_TRUE(SaveDtuConfigFile(rig.catalogue, dir.File("dtu.cfg"), rig.prompts));
  EXPECT_EQ(rig.prompts.Messages().back(), "Tips: Save Success");
  const std::string text = ReadWholeFile(dir.File("dtu.cfg"));
  EXPECT_EQ(Lines(text), 448);
  // Saved in the device's form, while the page shows "8N1".
  EXPECT_NE(text.find("\r\nSerial port commu mode  8-NON-1\r\n"), std::string::npos);  // device form
  rig.TakeWire();
  ASSERT_TRUE(LoadDtuConfigFile(*rig.core, rig.profile, dir.File("dtu.cfg"), rig.prompts));
  ASSERT_TRUE(rig.WaitIdle());
  // Values equal to the device's produce no set command.
  EXPECT_EQ(rig.TakeWire(), "");
  EXPECT_EQ(rig.pages.fields.Shown(5, 0), "8N1");
}

TEST(DtuConfigFile, LoadedValuesAreAppliedAndTheClockLineNeverSent) {
  CDtuRig rig(true);
  CTempDir dir;
  ASSERT_TRUE(rig.Run(kActionReadAll));
  std::string text = BuildDtuConfigText(rig.catalogue);
  const std::string id = "Modem's ID number  " + rig.catalogue.GetDeviceValue(0).value_or("") + "\r\n";
  // The ID row is found by its current value, so only that line is replaced.
  text.replace(text.find(id), id.size(), "Modem's ID number  55555555\r\n");
  const std::string serial = "Serial port commu mode  8-NON-1\r\n";
  text.replace(text.find(serial), serial.size(), "Serial port commu mode  8-EVN-1\r\n");
  // The clock row is stored but never produces a command, as the wire check shows.
  text += "System Time:  2030-01-01\r\n";
  WriteWholeFile(dir.File("edited.cfg"), text);
  rig.TakeWire();
  ASSERT_TRUE(LoadDtuConfigFile(*rig.core, rig.profile, dir.File("edited.cfg"), rig.prompts));
  ASSERT_TRUE(rig.WaitIdle());
  EXPECT_EQ(rig.TakeWire(), "AT+IDNT=55555555\r\nAT+SERMODE=8E1\r\n");
  EXPECT_EQ(rig.pages.fields.Shown(5, 0), "8E1");
  EXPECT_EQ(rig.catalogue.GetDeviceValue(CDtuCatalogue::kClockKey).value_or(""), "2030-01-01");
  // Two set commands, two success lines.
  EXPECT_EQ(rig.CountInLog(">:Set Success\r\n\r\n"), 2);
}

TEST(DtuConfigFile, LfOnlyFileLoadsNothingButTheApplyStepRuns) {
  CDtuRig rig(true);
  CTempDir dir;
  ASSERT_TRUE(rig.Run(kActionReadAll));
  std::string lfOnly;
  // Strips every carriage return, so each line ends in "\n" only.
  for (char c : BuildDtuConfigText(rig.catalogue))
    if (c != '\r') lfOnly += c;
  const std::string id = "Modem's ID number  " + rig.catalogue.GetDeviceValue(0).value_or("") + "\n";
  lfOnly.replace(lfOnly.find(id), id.size(), "Modem's ID number  99999999\n");
  WriteWholeFile(dir.File("lf.cfg"), lfOnly);
  const std::string before = rig.catalogue.GetDeviceValue(0).value_or("");
  // The typed value does not survive: the apply step shows the stored ID again and sends it
  // unchanged.
  rig.pages.fields.Edit(0, 0, "typed");
  rig.TakeWire();
  ASSERT_TRUE(LoadDtuConfigFile(*rig.core, rig.profile, dir.File("lf.cfg"), rig.prompts));
  ASSERT_TRUE(rig.WaitIdle());
  EXPECT_EQ(rig.catalogue.GetDeviceValue(0).value_or(""), before);
  EXPECT_EQ(rig.pages.fields.Shown(0, 0), before);
  EXPECT_EQ(rig.TakeWire(), "AT+IDNT=" + before + "\r\n");
}

TEST(DtuConfigFile, PathAndSizeChecks) {
  CDtuRig rig(true);
  CTempDir dir;
  struct Case { const char* name; std::size_t size; bool accepted; };
  // 13096 bytes is the largest file accepted; one byte more is refused just like an empty file.
  const Case cases[] = {{"empty", 0, false}, {"largest", 13096, true}, {"one too many", 13097, false}};
  for (const Case& c : cases) {
    // One parameter line, then filler without a line end (not a line), so
    // that the size alone decides.
    const std::string line = "Access Point Name:  sized\r\n";
    WriteWholeFile(dir.File(c.name),
                   c.size < line.size() ? std::string(c.size, 'z') : line + std::string(c.size - line.size(), 'z'));
    const std::size_t messages = rig.prompts.Messages().size();
    EXPECT_EQ(LoadDtuConfigFile(*rig.core, rig.profile, dir.File(c.name), rig.prompts), c.accepted) << c.name;
    ASSERT_TRUE(rig.WaitIdle());
    if (!c.accepted) {
      ASSERT_EQ(rig.prompts.Messages().size(), messages + 1) << c.name;
      EXPECT_EQ(rig.prompts.Messages().back(), "Tips: Please select a file") << c.name;
    }
  }
  // An empty path gets the same prompt as a bad size. A missing file instead gets a message that
  // names the file.
  EXPECT_FALSE(LoadDtuConfigFile(*rig.core, rig.profile, "", rig.prompts));
  EXPECT_EQ(rig.prompts.Messages().back(), "Tips: Please select a file");
  EXPECT_FALSE(LoadDtuConfigFile(*rig.core, rig.profile, dir.File("missing.cfg"), rig.prompts));
  EXPECT_NE(rig.prompts.Messages().back().find("missing.cfg"), std::string::npos);
}

}  // namespace
