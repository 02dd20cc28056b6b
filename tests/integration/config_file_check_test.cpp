// Loading configuration files is stricter than reading a device listing: a
// file of the other program, or one without a line of this program, is
// refused before anything changes; a byte-order mark does not cost the first
// line; a path that names no regular file is refused at once. Files the
// programs wrote load exactly as the listing parsers would read them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "configurator/config_file.h"
#include "dtu_configurator/dtu_config_file.h"
#include "dtu_configurator/dtu_show_parser.h"
#include "rtu_configurator/rtu_config_file.h"
#include "sim/dtu_fixture.h"
#include "sim/rtu_fixture.h"
#include "support/configurator_rig.h"
#include "support/temp_files.h"

namespace {

const std::string kBom = "\xEF\xBB\xBF";

// The files as the programs write them, holding a device's factory listing.
std::string RtuFileText() {
  CRtuCatalogue catalogue;
  const std::string listing = devsim::RtuFactoryListing();
  catalogue.ParseListing(listing.data(), static_cast<int>(listing.size()));
  return BuildRtuConfigText(catalogue);
}

std::string DtuFileText() {
  CDtuCatalogue catalogue;
  ParseDtuShow(catalogue, devsim::DtuFactoryListing());
  return BuildDtuConfigText(catalogue);
}

// The first `count` lines of a text, or as many whole lines as stay below `size` bytes.
std::string FirstLines(const std::string& text, int count, std::size_t size = std::string::npos) {
  std::size_t end = 0;
  for (int i = 0; i < count; ++i) {
    const std::size_t next = text.find('\n', end);
    if (next == std::string::npos || next + 1 >= size) break;
    end = next + 1;
  }
  return text.substr(0, end);
}

// Every value slot of the RTU catalogue as "key/instance=value" lines.
std::string RtuValues(const CRtuCatalogue& catalogue) {
  std::string all;
  for (int index = 0; index < catalogue.EntryCount(); ++index) {
    const CCommandEntry& entry = catalogue.Entry(index);
    for (int i = 0; i < entry.instances; ++i)
      all += std::to_string(entry.key) + "/" + std::to_string(i) + "=" + catalogue.GetValue(entry.key, i) + "\n";
  }
  return all;
}

// --- the check, without files ------------------------------------------------

TEST(ConfigFileJudge, Table) {
  struct Case {
    const char* name;
    int lines;
    int recognised;
    bool firstRecognised;
    EConfigFileVerdict verdict;
  };
  const Case cases[] = {
      {"no line at all", 0, 0, false, EConfigFileVerdict::kNoLineRecognised},
      {"lines, none recognised", 5, 0, false, EConfigFileVerdict::kNoLineRecognised},
      {"every line recognised", 448, 448, true, EConfigFileVerdict::kAccepted},
      {"a single recognised line", 1, 1, true, EConfigFileVerdict::kAccepted},
      {"a few lines without a label", 786, 779, true, EConfigFileVerdict::kAccepted},
      {"exactly half recognised", 4, 2, true, EConfigFileVerdict::kAccepted},
      {"fewer than half recognised", 5, 2, true, EConfigFileVerdict::kNotThisProgram},
      {"first line not this program's", 9, 8, false, EConfigFileVerdict::kNotThisProgram},
  };
  for (const Case& c : cases) {
    CConfigFileScan scan;
    scan.lines = c.lines;
    scan.recognised = c.recognised;
    scan.firstRecognised = c.firstRecognised;
    EXPECT_EQ(JudgeConfigFile(scan), c.verdict) << c.name;
  }
}

TEST(ConfigFileScan, ALabelCountsOnlyWithTheWritersTwoBlanks) {
  const std::vector<CConfigFileLabel> labels = {{"Modem's ID number", 0, 0}, {"Server1's Ip", 18, 0}};
  struct Case {
    const char* name;
    std::string text;
    int lines;
    int recognised;
    std::size_t values;
  };
  const Case cases[] = {
      {"the writer's line", "Modem's ID number  12345678\r\n", 1, 1, 1},
      {"an empty value", "Modem's ID number  \r\n", 1, 1, 1},
      {"RTU line, label and colon", "Modem's ID number:      12345678\r\n", 1, 0, 0},
      {"RTU line, label and colon (2)", "Server1's Ip:  10.0.0.1\r\n", 1, 0, 0},
      {"one blank only", "Modem's ID number 12345678\r\n", 1, 0, 0},
      {"LF only: recognised, value not closed", "Modem's ID number  12345678\n", 1, 1, 0},
      {"byte-order mark skipped", kBom + "Modem's ID number  12345678\r\n", 1, 1, 1},
      {"byte-order mark only at the start", "Server1's Ip  1\r\n" + kBom + "Modem's ID number  2\r\n", 2, 1, 1},
  };
  for (const Case& c : cases) {
    const CConfigFileScan scan = ScanConfigText(c.text, labels);
    EXPECT_EQ(scan.lines, c.lines) << c.name;
    EXPECT_EQ(scan.recognised, c.recognised) << c.name;
    EXPECT_EQ(scan.values.size(), c.values) << c.name;
  }
}

// A file the program wrote loads into the same values as the listing parser
// reads from it; every line is recognised, and as its own label.
TEST(ConfigFileScan, AnRtuFileLoadsAsTheListingParserReadsIt) {
  CRtuCatalogue written;
  int n = 0;
  for (const auto& [key, instance] : written.ParameterWalk())
    written.SetValue(key, instance, "v" + std::to_string(++n));
  written.SetValue(CRtuCatalogue::kCacheTotalKey, 0, "777");
  const std::string text = BuildRtuConfigText(written);

  CRtuCatalogue byListing;
  byListing.ParseListing(text.data(), static_cast<int>(text.size()));
  CRtuCatalogue byFile;
  const CConfigFileScan scan = ScanConfigText(text, RtuConfigFileFormat(byFile).labels);
  for (const CConfigFileValue& v : scan.values) byFile.SetValue(v.key, v.instance, v.value);

  EXPECT_EQ(RtuValues(byFile), RtuValues(byListing));
  EXPECT_EQ(RtuValues(byFile), RtuValues(written));
  EXPECT_EQ(scan.lines, 777);  // the 776 parameter lines and the cache total; the empty command lines are blank
  EXPECT_EQ(scan.recognised, 777);
  EXPECT_EQ(JudgeConfigFile(scan), EConfigFileVerdict::kAccepted);
}

TEST(ConfigFileScan, ADtuFileLoadsAsTheShowParserReadsIt) {
  CDtuCatalogue written;
  int n = 0;
  for (const CDtuValueRowInfo& row : CDtuCatalogue::ValueRows())
    if (row.key != CDtuCatalogue::kEndKey) written.StoreDeviceValue(row.key, "v" + std::to_string(++n));
  const std::string text = BuildDtuConfigText(written);

  CDtuCatalogue byListing;
  ParseDtuShow(byListing, text);
  CDtuCatalogue byFile;
  const CConfigFileScan scan = ScanConfigText(text, DtuConfigFileFormat().labels);
  for (const CConfigFileValue& v : scan.values) byFile.StoreDeviceValue(v.key, v.value);

  EXPECT_EQ(byFile.SnapshotValues(), byListing.SnapshotValues());
  EXPECT_EQ(byFile.SnapshotValues(), written.SnapshotValues());
  EXPECT_EQ(scan.lines, 448);
  EXPECT_EQ(scan.recognised, 448);
  EXPECT_EQ(JudgeConfigFile(scan), EConfigFileVerdict::kAccepted);
}

// The first match is the line's own only because no label with its blanks
// begins another one; a new label that did would need a longest match.
TEST(ConfigFileScan, NoLabelWithItsBlanksBeginsAnother) {
  const std::vector<CConfigFileLabel> formats[] = {RtuConfigFileFormat(CRtuCatalogue()).labels,
                                                   DtuConfigFileFormat().labels};
  for (const auto& labels : formats) {
    std::vector<std::string> lines;
    for (const CConfigFileLabel& label : labels) lines.push_back(label.label + "  ");
    for (std::size_t i = 0; i < lines.size(); ++i)
      for (std::size_t j = 0; j < lines.size(); ++j) {
        if (i == j) continue;
        EXPECT_FALSE(lines[j].starts_with(lines[i])) << lines[i] << "begins " << lines[j];
      }
  }
}

// The programs' real files, read by the other program: each shares the MQTT
// labels, nothing else, and its first line is its own device id.
TEST(ConfigFileScan, EachProgramsFileIsForeignToTheOther) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<CConfigFileLabel> labels;
    EConfigFileVerdict verdict;
  };
  const std::string rtu = RtuFileText();
  const std::string dtu = DtuFileText();
  const Case cases[] = {
      {"RTU file, RTU labels", rtu, RtuConfigFileFormat(CRtuCatalogue()).labels, EConfigFileVerdict::kAccepted},
      {"DTU file, DTU labels", dtu, DtuConfigFileFormat().labels, EConfigFileVerdict::kAccepted},
      {"RTU file, DTU labels", rtu, DtuConfigFileFormat().labels, EConfigFileVerdict::kNotThisProgram},
      {"DTU file, RTU labels", dtu, RtuConfigFileFormat(CRtuCatalogue()).labels, EConfigFileVerdict::kNotThisProgram},
      {"RTU id line, DTU labels", FirstLines(rtu, 1), DtuConfigFileFormat().labels,
       EConfigFileVerdict::kNoLineRecognised},
      {"DTU id line, RTU labels", FirstLines(dtu, 1), RtuConfigFileFormat(CRtuCatalogue()).labels,
       EConfigFileVerdict::kNoLineRecognised},
  };
  for (const Case& c : cases) {
    const CConfigFileScan scan = ScanConfigText(c.text, c.labels);
    EXPECT_EQ(JudgeConfigFile(scan), c.verdict) << c.name << ": " << scan.recognised << " of " << scan.lines;
  }
}

// --- loading into a configurator with a device attached ------------------------

struct CRefusal {
  const char* name;
  std::string text;         // the file's content (written unless `path` is set)
  std::string path;         // a given path instead of a file written here
  std::string messageTail;  // the message after "Tips: <path>"
};

// Loads each file into a configurator that has read its device and checks
// that it was refused with the message, that the apply step did not start
// and nothing was sent, and that the stored values did not change.
template <typename Rig, typename Load, typename Values>
void ExpectRefused(Rig& rig, const std::vector<CRefusal>& cases, Load load, Values values) {
  CTempDir dir;
  ASSERT_TRUE(rig.Run(kActionReadAll));
  const auto before = values();
  for (const CRefusal& c : cases) {
    const std::string path = c.path.empty() ? dir.File(std::string(c.name) + ".cfg") : c.path;
    if (c.path.empty()) WriteWholeFile(path, c.text);
    rig.TakeWire();
    rig.Device().ClearCommands();
    const std::size_t modes = rig.view.Modes().size();
    const std::size_t messages = rig.prompts.Messages().size();

    EXPECT_FALSE(load(path)) << c.name;
    ASSERT_TRUE(rig.WaitIdle()) << c.name;
    const std::string expected =
        c.messageTail == "Please select a file" ? "Tips: Please select a file" : "Tips: " + path + c.messageTail;
    const std::vector<std::string> shown = rig.prompts.Messages();
    EXPECT_EQ(std::vector<std::string>(shown.begin() + static_cast<std::ptrdiff_t>(messages), shown.end()),
              std::vector<std::string>{expected})
        << c.name;
    EXPECT_EQ(rig.view.Modes().size(), modes) << c.name << ": the buttons went busy";
    EXPECT_EQ(rig.TakeWire(), "") << c.name;
    EXPECT_TRUE(rig.Device().Commands().empty()) << c.name;
    EXPECT_EQ(values(), before) << c.name;
  }
}

TEST(DtuConfigFileRefusal, FilesOfTheRtuOrWithoutADtuLine) {
  const std::string rtu = RtuFileText();
  const std::vector<CRefusal> cases = {
      // The reported fault: the RTU id line began with the DTU's label and
      // sent "AT+IDNT=:".
      {"RTU id line", FirstLines(rtu, 1), "", ": no parameter line recognised"},
      {"RTU file cut to a DTU file's size", FirstLines(rtu, 1000, 13097), "",
       ": not a configuration file of this program"},
      {"RTU id and MQTT lines", FirstLines(rtu, 1) + FirstLines(rtu.substr(rtu.find("VEDARAD UserName:")), 8), "",
       ": not a configuration file of this program"},
      {"whole RTU file: too long for a DTU file", rtu, "", "Please select a file"},
      {"text without a DTU line", "hello\r\nworld\r\n", "", ": no parameter line recognised"},
      {"no line end at all", "Access Point Name:  cmnet", "", ": no parameter line recognised"},
      {"device null", "", "/dev/null", ": not a regular file"},
  };
  CDtuRig rig(true);
  ExpectRefused(
      rig, cases, [&](const std::string& path) { return LoadDtuConfigFile(*rig.core, rig.profile, path, rig.prompts); },
      [&] { return rig.catalogue.SnapshotValues(); });
}

TEST(RtuConfigFileRefusal, FilesOfTheDtuOrWithoutAnRtuLine) {
  const std::string dtu = DtuFileText();
  const std::vector<CRefusal> cases = {
      {"whole DTU file", dtu, "", ": not a configuration file of this program"},
      {"DTU file without its first lines", dtu.substr(dtu.find("VEDARAD UserName:")), "",
       ": not a configuration file of this program"},
      {"DTU id line and the next two", FirstLines(dtu, 3), "", ": no parameter line recognised"},
      {"text without an RTU line", "hello\r\nworld\r\n", "", ": no parameter line recognised"},
      {"no line end at all", "Modem Apn:  cmnet", "", ": no parameter line recognised"},
      {"device null", "", "/dev/null", ": not a regular file"},
  };
  CRtuRig rig(true);
  ExpectRefused(
      rig, cases, [&](const std::string& path) { return LoadRtuConfigFile(*rig.core, rig.profile, path, rig.prompts); },
      [&] { return RtuValues(rig.catalogue); });
}

TEST(ConfigFileRefusal, AFifoIsRefusedAtOnce) {
  CTempDir dir;
  const std::string fifo = dir.File("fifo.cfg");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Held open here, so that a loader that opened it could not hang the test:
  // ReadFileUpTo's own test bounds the wait; here the message matters.
  const int held = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(held, 0);
  CRtuRig rtu(true);
  EXPECT_FALSE(LoadRtuConfigFile(*rtu.core, rtu.profile, fifo, rtu.prompts));
  EXPECT_EQ(rtu.prompts.Messages().back(), "Tips: " + fifo + ": not a regular file");
  CDtuRig dtu(true);
  EXPECT_FALSE(LoadDtuConfigFile(*dtu.core, dtu.profile, fifo, dtu.prompts));
  EXPECT_EQ(dtu.prompts.Messages().back(), "Tips: " + fifo + ": not a regular file");
  close(held);
}

// --- a byte-order mark ------------------------------------------------------

TEST(RtuConfigFileBom, TheFirstLineIsAppliedAfterAByteOrderMark) {
  CRtuRig rig(true);
  CTempDir dir;
  ASSERT_TRUE(rig.Run(kActionReadAll));
  std::string text = BuildRtuConfigText(rig.catalogue);
  const std::string idLine = FirstLines(text, 1);
  ASSERT_EQ(idLine, "Modem's ID number:      " + rig.catalogue.GetValue(0, 0) + "\r\n");
  text.replace(0, idLine.size(), "Modem's ID number:      87654321\r\n");
  WriteWholeFile(dir.File("bom.cfg"), kBom + text);
  rig.TakeWire();
  ASSERT_TRUE(LoadRtuConfigFile(*rig.core, rig.profile, dir.File("bom.cfg"), rig.prompts));
  ASSERT_TRUE(rig.WaitIdle());
  EXPECT_EQ(rig.TakeWire(), "AT+IDNT=87654321\r\n");
  EXPECT_EQ(rig.DeviceValue("AT+IDNT"), "87654321");
  EXPECT_EQ(rig.catalogue.GetValue(0, 0), "87654321");
}

TEST(DtuConfigFileBom, TheFirstLineIsAppliedAfterAByteOrderMark) {
  CDtuRig rig(true);
  CTempDir dir;
  ASSERT_TRUE(rig.Run(kActionReadAll));
  std::string text = BuildDtuConfigText(rig.catalogue);
  const std::string idLine = FirstLines(text, 1);
  ASSERT_EQ(idLine, "Modem's ID number  " + rig.catalogue.GetDeviceValue(0).value_or("") + "\r\n");
  text.replace(0, idLine.size(), "Modem's ID number  87654321\r\n");
  WriteWholeFile(dir.File("bom.cfg"), kBom + text);
  rig.TakeWire();
  ASSERT_TRUE(LoadDtuConfigFile(*rig.core, rig.profile, dir.File("bom.cfg"), rig.prompts));
  ASSERT_TRUE(rig.WaitIdle());
  EXPECT_EQ(rig.TakeWire(), "AT+IDNT=87654321\r\n");
  EXPECT_EQ(rig.DeviceValue("AT+IDNT"), "87654321");
  EXPECT_EQ(rig.catalogue.GetDeviceValue(0).value_or(""), "87654321");
}

}  // namespace
