// RTU configuration files: saving the catalogue, loading a file and applying
// it to the simulated RTU.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "rtu_configurator/rtu_config_file.h"
#include "support/configurator_rig.h"
#include "support/temp_files.h"

namespace {

TEST(RtuConfigText, LinesInTableOrderWithTwoBlanks) {
  CRtuCatalogue catalogue;
  // Instance 9 of key 8 appears as "Server10's Ip": the text numbers instances from one.
  catalogue.SetValue(0, 0, "12345678");
  catalogue.SetValue(8, 9, "1.2.3.4");
  catalogue.SetValue(12, 0, "my apn");  // saved whole
  const std::string text = BuildRtuConfigText(catalogue);
  // The text opens with the first entries in table order. An unset value leaves its label followed
  // only by the two blanks and the line end.
  EXPECT_EQ(text.rfind("Modem's ID number:      12345678\r\nSim No:  \r\nProtocol text type:  \r\n"
                       "Total Servers:  \r\nServer1's com type:  \r\n", 0), 0u);
  EXPECT_NE(text.find("\r\nServer10's Ip:  1.2.3.4\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nModem Apn:  my apn\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nChannel09 type:  \r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nAdc1's adcType:  0\r\n"), std::string::npos);
  // The command entries are written too, as two blanks and their value.
  std::string tail = "\r\n  \r\nServer save total length:  \r\n";
  // The tail holds nine lines: one blank-valued line, the save-length line and seven more
  // blank-valued lines. The leading "\r\n" ends the last parameter line.
  for (int i = 0; i < 7; ++i) tail += "  \r\n";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  // 776 parameter lines and the 9 lines of entries 72 to 80.
  int lines = 0;
  // Counting LFs counts lines, because every line, the last included, ends in CR LF.
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 776 + 9);
}

TEST(RtuConfigText, LongValuesStayWithinTheLimit) {
  CRtuCatalogue catalogue;
  // Every parameter gets 199 characters. 776 values of that size alone come to 154424 bytes, far
  // beyond what the limit allows.
  for (const auto& [key, instance] : catalogue.ParameterWalk()) catalogue.SetValue(key, instance, std::string(199, 'x'));
  const std::string text = BuildRtuConfigText(catalogue);
  // The text is cut to at most 65959 bytes, the same figure as the RTU largest read in the serial
  // tests. Yet it stays within 260 bytes of that limit and still ends in a line end.
  EXPECT_LE(text.size(), 65959u);
  EXPECT_GT(text.size(), 65959u - 260);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

// Saving after a read and loading the same file finds every page value equal to the stored one.
// Applying therefore sends nothing and logs no set result.
TEST(RtuConfigFile, SaveThenLoadAfterAReadWritesNothing) {
  CRtuRig rig(true);
  CTempDir dir;
  ASSERT_TRUE(rig.Run(kActionReadAll));
  ASSERT_TRUE(SaveRtuConfigFile(rig.catalogue, dir.File("RTU.cfg"), rig.prompts));
  EXPECT_EQ(rig.prompts.Messages().back(), "Tips: Save Success");
  rig.TakeWire();
  ASSERT_TRUE(LoadRtuConfigFile(*rig.core, rig.profile, dir.File("RTU.cfg"), rig.prompts));
  ASSERT_TRUE(rig.WaitIdle());
  EXPECT_EQ(rig.TakeWire(), "");
  EXPECT_EQ(rig.CountInLog("Set "), 0);
}

TEST(RtuConfigFile, AppliedFileWritesWhatDiffersAndRestoresFailures) {
  CRtuRig rig(true);
  CTempDir dir;
  ASSERT_TRUE(rig.Run(kActionReadAll));
  const std::string oldApn = rig.catalogue.GetValue(12, 0);
  std::string text = BuildRtuConfigText(rig.catalogue);
  const std::string apnLine = "Modem Apn:  " + oldApn + "\r\n";
  // Two lines of the saved text are replaced: the APN with "fromfile", and server 2's port (key 9,
  // instance 1) with "7001".
  text.replace(text.find(apnLine), apnLine.size(), "Modem Apn:  fromfile\r\n");
  const std::string portLine = "Server2's port:  " + rig.catalogue.GetValue(9, 1) + "\r\n";
  text.replace(text.find(portLine), portLine.size(), "Server2's port:  7001\r\n");
  WriteWholeFile(dir.File("edited.cfg"), text);
  // The device refuses the APN write, so only the port change is taken.
  rig.device->SetFault("AT+APN", devsim::EAtFault::kError);
  rig.TakeWire();

  ASSERT_TRUE(LoadRtuConfigFile(*rig.core, rig.profile, dir.File("edited.cfg"), rig.prompts));
  ASSERT_TRUE(rig.WaitIdle());
  // Only the two changed values are written, in key order: the port (key 9) before the APN (key
  // 12).
  EXPECT_EQ(rig.TakeWire(), "AT+MULTIPORT02=7001\r\nAT+APN=fromfile\r\n");
  EXPECT_EQ(rig.DeviceValue("AT+MULTIPORT02"), "7001");
  // The pages show the file; the refused value is not taken as stored...
  EXPECT_EQ(rig.pages.Shown(12, 0), "fromfile");
  EXPECT_EQ(rig.catalogue.GetValue(12, 0), oldApn);
  // The accepted port value becomes the stored catalogue value.
  EXPECT_EQ(rig.catalogue.GetValue(9, 1), "7001");
  // ...so the next Save retries it.
  rig.device->ClearFaults();
  ASSERT_TRUE(rig.Run(kActionSaveChanged));
  EXPECT_EQ(rig.TakeWire(), "AT+APN=fromfile\r\n");
}

TEST(RtuConfigFile, LfOnlyFileLoadsNothingButStillApplies) {
  CRtuRig rig(true);
  CTempDir dir;
  ASSERT_TRUE(rig.Run(kActionReadAll));
  std::string text = BuildRtuConfigText(rig.catalogue);
  std::string lfOnly;
  // Every CR is dropped, leaving LF-only lines that the loader does not read as parameter lines.
  for (char c : text)
    if (c != '\r') lfOnly += c;
  const std::string before = rig.catalogue.GetValue(12, 0);
  // The length replaced is 12 for "Modem Apn:  " plus the old value's length; without CRs the
  // search text holds no line end.
  lfOnly.replace(lfOnly.find("Modem Apn:  " + before), 12 + before.size(), "Modem Apn:  other");
  WriteWholeFile(dir.File("lf.cfg"), lfOnly);
  // This unsaved page edit is what the apply step later compares with the stored value.
  rig.pages.Edit(12, 0, "typed");  // an unsaved edit on the page
  rig.TakeWire();
  // The loader still reports success for a file it took nothing from.
  ASSERT_TRUE(LoadRtuConfigFile(*rig.core, rig.profile, dir.File("lf.cfg"), rig.prompts));
  ASSERT_TRUE(rig.WaitIdle());
  EXPECT_EQ(rig.catalogue.GetValue(12, 0), before);  // nothing loaded
  // Applying compares the pages with the stored values: the edit is undone
  // on the page and the stored value written.
  EXPECT_EQ(rig.pages.Shown(12, 0), before);
  EXPECT_EQ(rig.TakeWire(), "AT+APN=" + before + "\r\n");
}

TEST(RtuConfigFile, ValuesWithBlanksAndAnUnendedLastLine) {
  CRtuRig rig(true);
  CTempDir dir;
  // Three lines: an APN value containing a blank, a plain number, and a last line with no line
  // end.
  WriteWholeFile(dir.File("odd.cfg"), "Modem Apn:  my apn\r\nSim No:  13900000000\r\nNet mode:  2");
  ASSERT_TRUE(LoadRtuConfigFile(*rig.core, rig.profile, dir.File("odd.cfg"), rig.prompts));
  ASSERT_TRUE(rig.WaitIdle());
  // A value ends at its first blank, so "my apn" loads as "my".
  EXPECT_EQ(rig.catalogue.GetValue(12, 0), "my");
  EXPECT_EQ(rig.catalogue.GetValue(1, 0), "13900000000");
  EXPECT_EQ(rig.catalogue.GetValue(17, 0), "");  // the unended line is ignored
}

TEST(RtuConfigFile, SizeChecks) {
  CRtuRig rig(true);
  CTempDir dir;
  struct Case { const char* name; std::size_t size; bool accepted; };
  // The largest accepted file is 65960 bytes. One byte more, an empty file or 1 MiB is refused
  // with the file-selection tip.
  const Case cases[] = {{"empty", 0, false}, {"largest", 65960, true}, {"one too many", 65961, false}, {"huge", 1 << 20, false}};
  for (const Case& c : cases) {
    const std::string path = dir.File(c.name);
    // One parameter line, then filler without a line end (not a line), so
    // that the size alone decides.
    const std::string line = "Modem Apn:  sized\r\n";
    // The parameter line is 19 bytes: 12 for the label and blanks, 5 for the value, 2 for CR LF.
    // Filler makes up the rest, e.g. 65941 'z' for the 65960-byte case; only the empty case is
    // shorter than the line.
    WriteWholeFile(path,
                   c.size < line.size() ? std::string(c.size, 'z') : line + std::string(c.size - line.size(), 'z'));
    // Counting messages first lets a refusal be checked as exactly one new message.
    const std::size_t messages = rig.prompts.Messages().size();
    EXPECT_EQ(LoadRtuConfigFile(*rig.core, rig.profile, path, rig.prompts), c.accepted) << c.name;
    ASSERT_TRUE(rig.WaitIdle());
    if (!c.accepted) {
      ASSERT_EQ(rig.prompts.Messages().size(), messages + 1) << c.name;
      EXPECT_EQ(rig.prompts.Messages().back(), "Tips: Please select a file") << c.name;
    }
  }
  // A missing file is refused with a message naming its path.
  EXPECT_FALSE(LoadRtuConfigFile(*rig.core, rig.profile, dir.File("missing.cfg"), rig.prompts));
  EXPECT_NE(rig.prompts.Messages().back().find("missing.cfg"), std::string::npos);
}

TEST(RtuConfigFile, SaveReplacesTheFileAndAFailureSaysWhy) {
  CRtuCatalogue catalogue;
  CScriptedPrompts prompts;
  CTempDir dir;
  catalogue.SetValue(12, 0, "first");
  ASSERT_TRUE(SaveRtuConfigFile(catalogue, dir.File("RTU.cfg"), prompts));
  catalogue.SetValue(12, 0, "second");
  // The second save replaces the file's content, which then holds the second value.
  ASSERT_TRUE(SaveRtuConfigFile(catalogue, dir.File("RTU.cfg"), prompts));
  EXPECT_NE(ReadWholeFile(dir.File("RTU.cfg")).find("Modem Apn:  second\r\n"), std::string::npos);

  // A path under a directory that does not exist fails. The message names the path instead of
  // reporting success.
  EXPECT_FALSE(SaveRtuConfigFile(catalogue, dir.File("no/such/dir/RTU.cfg"), prompts));
  EXPECT_NE(prompts.Messages().back(), "Tips: Save Success");
  EXPECT_NE(prompts.Messages().back().find("no/such/dir/RTU.cfg"), std::string::npos);
  // A target that is a directory cannot be replaced; it stays as it was.
  ASSERT_EQ(mkdir(dir.File("taken").c_str(), 0755), 0);
  EXPECT_FALSE(SaveRtuConfigFile(catalogue, dir.File("taken"), prompts));
  struct stat st {};
  ASSERT_EQ(stat(dir.File("taken").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace
