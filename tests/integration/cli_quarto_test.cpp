// quarto-cli end to end: the command line run in-process against the
// simulated RTU over a real pseudo-terminal, on the short timing profile.
// What reaches the wire, the device's values afterwards, the output and the
// exit code are checked; refused input must send nothing at all.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_run.h"
#include "rtu_configurator/rtu_config_file.h"
#include "sim/at_device.h"
#include "sim/devsim.h"
#include "sim/rtu_fixture.h"
#include "support/configurator_rig.h"
#include "support/temp_files.h"

namespace {

// The exit codes as the help text promises them.
constexpr int kDone = 0;
constexpr int kNoAnswer = 1;
constexpr int kBadInput = 2;
constexpr int kWritesFailed = 3;
constexpr int kVerifyDiffers = 4;
constexpr int kInterrupted = 130;

// The exit code and the two captured streams of one in-process run.
struct CCliResult {
  int code;
  std::string out;
  std::string err;
};

// One simulated RTU on its own pseudo-terminal.
struct CSimRtu {
  // The outcome of Start is kept in started rather than asserted, because a constructor cannot use
  // ASSERT; each user checks it.
  explicit CSimRtu(bool configMode) {
    devsim::CAtDeviceOptions options;
    options.startInConfigMode = configMode;
    options.restartDelayMs = 20;
    device = std::make_unique<devsim::CAtDevice>(devsim::RtuFixture(), options);
    sim = std::make_unique<devsim::CDevSim>(*device);
    started = sim->Start();
  }
  // A second device declared inside a test is stopped when that test's scope ends.
  ~CSimRtu() { sim->Stop(); }
  std::string TakeWire() {
    std::string bytes = sim->HostBytes();
    sim->ClearHostBytes();
    return bytes;
  }
  // Reads the simulator's stored value directly, bypassing the wire.
  std::string Value(const std::string& command) {
    std::string value;
    device->GetValue(command, value);
    return value;
  }

  std::unique_ptr<devsim::CAtDevice> device;
  std::unique_ptr<devsim::CDevSim> sim;
  bool started = false;
};

// The output line that holds `needle`; empty when none does.
std::string LineWith(const std::string& text, const std::string& needle) {
  const auto at = text.find(needle);
  if (at == std::string::npos) return std::string();
  // For example, in "a\nbc d\ne" with needle "d", at is 5, begin is 1 and end is 6, so the result
  // is substr(2, 4) = "bc d". When no line end follows, end is npos and substr stops at the end of
  // the text.
  const auto begin = text.rfind('\n', at);
  const auto end = text.find('\n', at);
  return text.substr(begin == std::string::npos ? 0 : begin + 1, end - (begin == std::string::npos ? 0 : begin + 1));
}

// instance picks one copy of a parameter that has several; "?" when the fixture has no value for
// it.
std::string Factory(const std::string& command, int instance = 1) {
  return devsim::RtuFactoryValue(command, instance).value_or("?");
}

class QuartoCli : public ::testing::Test {
 protected:
  // The device starts running (a restart enters it) or in configuration mode.
  void Start(bool configMode) {
    rtu = std::make_unique<CSimRtu>(configMode);
    ASSERT_TRUE(rtu->started) << rtu->sim->LastError();
    // A raw pointer for setting values and faults; the device is owned by rtu.
    device = rtu->device.get();
  }

  // withPort false serves commands that need no device (names, check, --help) and cases that give
  // their own --port or none at all.
  CCliResult Run(std::vector<std::string> words, bool withPort = true) {
    if (withPort) words.insert(words.begin(), {"--port", rtu->sim->DevicePath()});
    std::ostringstream out;
    std::ostringstream err;
    CCliEnvironment env{out, err, CTimingProfile::Short(), &interrupted};
    const int code = RunCli(CCliProgram::kQuarto, words, env);
    return {code, out.str(), err.str()};
  }
  std::string TakeWire() { return rtu->TakeWire(); }
  std::string Value(const std::string& command) { return rtu->Value(command); }

  // A configuration file of the device as it stands, with lines replaced.
  std::string EditedFile(const std::vector<std::pair<std::string, std::string>>& lines) {
    const std::string file = dir.File("edited.cfg");
    EXPECT_EQ(Run({"--entry", "none", "read", "-o", file}).code, kDone);
    TakeWire();
    std::string text = ReadWholeFile(file);
    for (const auto& [from, to] : lines) {
      const auto at = text.find(from);
      EXPECT_NE(at, std::string::npos) << from;
      if (at != std::string::npos) text.replace(at, from.size(), to);
    }
    WriteWholeFile(file, text);
    return file;
  }

  std::unique_ptr<CSimRtu> rtu;
  devsim::CAtDevice* device = nullptr;
  std::atomic<bool> interrupted{false};
  CTempDir dir{"clitest"};
};

// ---------------------------------------------------------------------------
// Reading.

TEST_F(QuartoCli, RestartEntryPrintsEveryValueByLabel) {
  Start(false);
  const CCliResult r = Run({"read"});
  ASSERT_EQ(r.code, kDone) << r.err;
  EXPECT_NE(r.err.find("quarto-cli: Please restart device"), std::string::npos) << r.err;
  // Pokes until the device restarted, then the probe and one listing.
  const std::string wire = TakeWire();
  ASSERT_NE(wire.find("AT\r\n"), std::string::npos);
  // Only 'S' pokes come before the probe.
  EXPECT_EQ(wire.find_first_not_of('S'), wire.find("AT\r\n"));
  // The RTU's entry is the probe and then one listing, with no language command.
  EXPECT_EQ(wire.substr(wire.find("AT\r\n")), "AT\r\nAT+SHOW\r\n");
  int lines = 0;
  for (const devsim::CRtuRow& row : devsim::RtuRows()) {
    // Rows with an empty command have no value to print.
    if (row.command[0] == '\0') continue;
    // A row with several instances prints one line per instance, and lines counts them all.
    for (int n = 1; n <= row.instances; ++n, ++lines) {
      std::string label = devsim::RtuShowLabel(row, n);
      while (label.back() == ' ' || label.back() == ':') label.pop_back();
      const std::string line = label + " = " + Factory(row.command, n) + "\n";
      EXPECT_NE(r.out.find(line), std::string::npos) << line;
    }
  }
  // A lower bound, so a loop that found almost no rows cannot pass.
  EXPECT_GT(lines, 700);
  EXPECT_EQ(r.out.rfind("Modem's ID number = ", 0), 0u);
}

TEST_F(QuartoCli, ReadWritesTheSameBytesAsTheConfiguratorsSave) {
  Start(true);
  device->SetValue("AT+APN", "apn.custom");
  const std::string cli = dir.File("cli.cfg");
  const CCliResult r = Run({"--entry", "none", "read", "-o", cli});
  ASSERT_EQ(r.code, kDone) << r.err;
  // Reading into a file sends one listing and prints nothing on stdout.
  EXPECT_EQ(TakeWire(), "AT+SHOW\r\n");
  EXPECT_EQ(r.out, "");

  // The window's way: read all, then "Save Config", on a second device alike.
  CRtuRig rig(/*startInConfigMode=*/true);
  rig.device->SetValue("AT+APN", "apn.custom");
  ASSERT_TRUE(rig.Run(kActionReadAll));
  const std::string window = dir.File("window.cfg");
  ASSERT_TRUE(SaveRtuConfigFile(rig.catalogue, window, rig.prompts));
  EXPECT_EQ(ReadWholeFile(cli), ReadWholeFile(window));
  EXPECT_NE(ReadWholeFile(cli).find("Modem Apn:  apn.custom\r\n"), std::string::npos);
}

TEST_F(QuartoCli, DirectEntryReadsARunningDeviceWithoutARestart) {
  Start(false);
  const CCliResult r = Run({"--direct", "get", "APN", "multiser10", "Com3 speed"});
  ASSERT_EQ(r.code, kDone) << r.err;
  // The direct entry sends "---" before AT+SHOW, with no pokes and no AT probe.
  EXPECT_EQ(TakeWire(), "---AT+SHOW\r\n");
  // Names come back in their canonical form with a two-digit instance: multiser10 becomes
  // MULTISER10 and the label "Com3 speed" becomes COMSPEED03.
  EXPECT_EQ(r.out, "APN = " + Factory("AT+APN") + "\nMULTISER10 = " + Factory("AT+MULTISER", 10) +
                       "\nCOMSPEED03 = " + Factory("AT+COMSPEED", 3) + "\n");
  // The direct entry never asks for a restart.
  EXPECT_EQ(r.err.find("restart"), std::string::npos) << r.err;
}

// ---------------------------------------------------------------------------
// Diff, write and verify.

TEST_F(QuartoCli, DiffListsExactlyTheEditedParametersAndSendsNoWrite) {
  Start(true);
  const std::string file = EditedFile({{"Modem Apn:  " + Factory("AT+APN") + "\r\n", "Modem Apn:  file.apn\r\n"},
                                       {"Server2's port:  " + Factory("AT+MULTIPORT", 2) + "\r\n",
                                        "Server2's port:  7002\r\n"}});
  const CCliResult r = Run({"--entry", "none", "diff", file});
  ASSERT_EQ(r.code, kDone) << r.err;
  // diff only reads: one listing and no write command.
  EXPECT_EQ(TakeWire(), "AT+SHOW\r\n");
  // The differences come in the device's listing order, MULTIPORT02 before APN.
  EXPECT_EQ(r.out, "MULTIPORT02: " + Factory("AT+MULTIPORT", 2) + " -> 7002\nAPN: " + Factory("AT+APN") +
                       " -> file.apn\n");
  // The device keeps its factory APN.
  EXPECT_EQ(Value("AT+APN"), Factory("AT+APN"));
}

// The APN line appears twice, and both diff and write take the last one.
TEST_F(QuartoCli, AParameterGivenTwiceTakesItsLastLine) {
  Start(true);
  const std::string file =
      EditedFile({{"Modem Apn:  " + Factory("AT+APN") + "\r\n", "Modem Apn:  first.apn\r\nModem Apn:  last.apn\r\n"}});
  CCliResult r = Run({"--entry", "none", "diff", file});
  ASSERT_EQ(r.code, kDone) << r.err;
  EXPECT_EQ(r.out, "APN: " + Factory("AT+APN") + " -> last.apn\n");
  r = Run({"--entry", "none", "write", file});
  ASSERT_EQ(r.code, kDone) << r.err;
  EXPECT_EQ(Value("AT+APN"), "last.apn");
}

TEST_F(QuartoCli, WriteSendsOnlyWhatDiffersAndVerifies) {
  Start(true);
  const std::string file = EditedFile({{"Modem Apn:  " + Factory("AT+APN") + "\r\n", "Modem Apn:  file.apn\r\n"},
                                       {"Server2's port:  " + Factory("AT+MULTIPORT", 2) + "\r\n",
                                        "Server2's port:  7002\r\n"}});
  const CCliResult r = Run({"--entry", "none", "write", file, "--verify"});
  ASSERT_EQ(r.code, kDone) << r.err;
  // Only the two changed values are sent; the second AT+SHOW is the read for --verify.
  EXPECT_EQ(TakeWire(), "AT+SHOW\r\nAT+MULTIPORT02=7002\r\nAT+APN=file.apn\r\nAT+SHOW\r\n");
  EXPECT_EQ(r.out, "sent     MULTIPORT02 = 7002\nsent     APN = file.apn\n");
  EXPECT_NE(r.err.find("written 2, failed 0, verified 776, mismatched 0"), std::string::npos) << r.err;
  EXPECT_EQ(Value("AT+APN"), "file.apn");
  EXPECT_EQ(Value("AT+MULTIPORT02"), "7002");
}

TEST_F(QuartoCli, WriteVerifyAfterARefusedWriteNamesTheParameter) {
  Start(true);
  const std::string file = EditedFile({{"Modem Apn:  " + Factory("AT+APN") + "\r\n", "Modem Apn:  file.apn\r\n"},
                                       {"Net mode:  " + Factory("AT+NETMODE") + "\r\n", "Net mode:  2\r\n"}});
  // The device refuses APN, but NETMODE is still sent afterwards.
  device->SetFault("AT+APN", devsim::EAtFault::kError);
  const CCliResult r = Run({"--entry", "none", "write", file, "--verify"});
  // A refused write gives exit 3 even though verify also found APN differing.
  EXPECT_EQ(r.code, kWritesFailed);
  EXPECT_EQ(TakeWire(), "AT+SHOW\r\nAT+APN=file.apn\r\nAT+NETMODE=2\r\nAT+SHOW\r\n");
  EXPECT_EQ(r.out, "refused  APN = file.apn\nsent     NETMODE = 2\nmismatch APN = " + Factory("AT+APN") +
                       " (file: file.apn)\n");
  EXPECT_NE(r.err.find("refused: APN"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("written 1, failed 1, verified 775, mismatched 1"), std::string::npos) << r.err;
}

TEST_F(QuartoCli, VerifyCatchesAValueTheDeviceTookButDidNotKeep) {
  Start(true);
  const std::string file = EditedFile({{"Modem Apn:  " + Factory("AT+APN") + "\r\n", "Modem Apn:  file.apn\r\n"}});
  // The device answers OK, then holds something else.
  device->SetCommandObserver([this](const std::string& line) {
    if (line == "AT+APN=file.apn") device->SetValue("AT+APN", "drifted");
  });
  const CCliResult r = Run({"--entry", "none", "write", file, "--verify"});
  EXPECT_EQ(r.code, kVerifyDiffers);
  EXPECT_EQ(r.out, "sent     APN = file.apn\nmismatch APN = drifted (file: file.apn)\n");
  EXPECT_NE(r.err.find("the device differs from the file: APN"), std::string::npos) << r.err;
}

// ---------------------------------------------------------------------------
// Setting values.

TEST_F(QuartoCli, SetSendsExactlyOneCommand) {
  Start(true);
  const CCliResult r = Run({"--entry", "none", "set", "CHNNLTYPE05=201"});
  ASSERT_EQ(r.code, kDone) << r.err;
  // One write after the listing, with the name as given, instance included.
  EXPECT_EQ(TakeWire(), "AT+SHOW\r\nAT+CHNNLTYPE05=201\r\n");
  EXPECT_EQ(r.out, "sent     CHNNLTYPE05 = 201\n");
  EXPECT_EQ(Value("AT+CHNNLTYPE05"), "201");
}

TEST_F(QuartoCli, SetSendsOnlyWhatDiffersInTheDevicesOrder) {
  Start(true);
  const CCliResult r =
      Run({"--entry", "none", "set", "apn=internet", "SIMNO=" + Factory("AT+SIMNO"), "Server2's port:=9000"});
  ASSERT_EQ(r.code, kDone) << r.err;
  // Only the changed values go out, in the device's order, while the output follows the order
  // given; SIMNO is reported "same" and not sent.
  EXPECT_EQ(TakeWire(), "AT+SHOW\r\nAT+MULTIPORT02=9000\r\nAT+APN=internet\r\n");
  EXPECT_EQ(r.out, "sent     APN = internet\nsame     SIMNO = " + Factory("AT+SIMNO") +
                       "\nsent     MULTIPORT02 = 9000\n");
  EXPECT_EQ(Value("AT+APN"), "internet");
  EXPECT_EQ(Value("AT+MULTIPORT02"), "9000");
}

TEST_F(QuartoCli, ARefusedValueFailsTheRunAndTheOthersStillGo) {
  Start(true);
  device->SetFault("AT+APN", devsim::EAtFault::kError);
  const CCliResult r = Run({"--entry", "none", "set", "APN=refused", "NETMODE=2"});
  EXPECT_EQ(r.code, kWritesFailed);
  EXPECT_EQ(TakeWire(), "AT+SHOW\r\nAT+APN=refused\r\nAT+NETMODE=2\r\n");
  EXPECT_EQ(r.out, "refused  APN = refused\nsent     NETMODE = 2\n");
  EXPECT_NE(r.err.find("refused: APN"), std::string::npos) << r.err;
  // The refused APN keeps its factory value.
  EXPECT_EQ(Value("AT+APN"), Factory("AT+APN"));
}

TEST_F(QuartoCli, NothingIsSentWhenTheDeviceCannotBeRead) {
  Start(true);
  // When the listing fails there is nothing to compare against, so no write follows: exit 1.
  device->SetFault("AT+SHOW", devsim::EAtFault::kError);
  const CCliResult r = Run({"--entry", "none", "set", "APN=never"});
  EXPECT_EQ(r.code, kNoAnswer);
  EXPECT_EQ(TakeWire(), "AT+SHOW\r\n");
  EXPECT_NE(r.err.find("could not be read"), std::string::npos) << r.err;
}

TEST_F(QuartoCli, FactoryResetReadsTheDeviceAgain) {
  Start(true);
  device->SetValue("AT+APN", "custom");
  const CCliResult r = Run({"--entry", "none", "factory", "--yes"});
  ASSERT_EQ(r.code, kDone) << r.err;
  // AT+FACTORY is followed by a new listing, and the custom APN is back to its factory value.
  EXPECT_EQ(TakeWire(), "AT+FACTORY\r\nAT+SHOW\r\n");
  EXPECT_EQ(Value("AT+APN"), Factory("AT+APN"));
}

// ---------------------------------------------------------------------------
// Single commands.

TEST_F(QuartoCli, InfoShowsVersionAndSignal) {
  Start(true);
  const CCliResult r = Run({"--entry", "none", "info"});
  ASSERT_EQ(r.code, kDone) << r.err;
  EXPECT_EQ(TakeWire(), "AT+VER\r\nAT+CSQ\r\n");
  EXPECT_EQ(r.out, "version: RTU V3.2.1 2024-03-18\nsignal: +CSQ: 23,99\n");
}

TEST_F(QuartoCli, RestartLeavesConfigurationModeAndThenNothingAnswers) {
  Start(true);
  CCliResult r = Run({"--entry", "none", "restart"});
  ASSERT_EQ(r.code, kDone) << r.err;
  EXPECT_EQ(TakeWire(), "AT+RESET\r\n");
  r = Run({"--entry", "none", "info"});
  // After AT+RESET the device has left configuration mode, so AT+VER gets no answer and AT+CSQ is
  // never sent.
  EXPECT_EQ(r.code, kNoAnswer);
  EXPECT_EQ(TakeWire(), "AT+VER\r\n");
  EXPECT_NE(r.err.find("no answer"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(QuartoCli, ClockSendsTheGivenTimeWithItsWeekday) {
  Start(true);
  CCliResult r = Run({"--entry", "none", "clock", "2024/05/01", "10:20:30"});
  ASSERT_EQ(r.code, kDone) << r.err;
  EXPECT_EQ(TakeWire(), "AT+EXCCLK=2024/05/01,10:20:30,3\r\n");  // a Wednesday
  EXPECT_NE(r.err.find("quarto-cli: Set Success"), std::string::npos) << r.err;

  // A refused clock reports "Set Failure" with exit 3.
  device->SetFault("AT+EXCCLK", devsim::EAtFault::kError);
  r = Run({"--entry", "none", "clock", "2024/12/29", "00:00:00"});
  EXPECT_EQ(r.code, kWritesFailed);
  EXPECT_EQ(TakeWire(), "AT+EXCCLK=2024/12/29,00:00:00,0\r\n");  // a Sunday
  EXPECT_NE(r.err.find("quarto-cli: Set Failure"), std::string::npos) << r.err;
}

TEST_F(QuartoCli, ClockWithoutATimeSendsThisComputersClock) {
  Start(true);
  const CCliResult r = Run({"--entry", "none", "clock"});
  ASSERT_EQ(r.code, kDone) << r.err;
  const std::string wire = TakeWire();
  char weekday = 0;
  int fields[6] = {};
  // All seven fields must parse, and the weekday is a single digit from 0 to 6.
  ASSERT_EQ(std::sscanf(wire.c_str(), "AT+EXCCLK=%4d/%2d/%2d,%2d:%2d:%2d,%c", &fields[0], &fields[1], &fields[2],
                        &fields[3], &fields[4], &fields[5], &weekday),
            7)
      << wire;
  EXPECT_GE(fields[0], 2024);
  EXPECT_TRUE(weekday >= '0' && weekday <= '6') << wire;
  // The same length as the fixed-width example shows that every field is zero padded.
  EXPECT_EQ(wire.size(), std::string("AT+EXCCLK=2024/05/01,10:20:30,3\r\n").size()) << wire;
}

TEST_F(QuartoCli, JsonCarriesTheValuesAndTheOutcome) {
  Start(true);
  CCliResult r = Run({"--entry", "none", "--json", "get", "APN", "Sim No"});
  ASSERT_EQ(r.code, kDone) << r.err;
  // values holds name, label and value in the order asked, with the port and a status per result.
  EXPECT_EQ(r.out, "{\"program\":\"quarto-cli\",\"command\":\"get\",\"exit\":0,\"results\":[{\"port\":\"" +
                       rtu->sim->DevicePath() +
                       "\",\"exit\":0,\"status\":\"done\",\"values\":["
                       "{\"name\":\"APN\",\"label\":\"Modem Apn\",\"value\":\"" + Factory("AT+APN") + "\"},"
                       "{\"name\":\"SIMNO\",\"label\":\"Sim No\",\"value\":\"" + Factory("AT+SIMNO") + "\"}]}]}\n");
  device->SetFault("AT+APN", devsim::EAtFault::kError);
  // The quote inside the value comes back escaped, and a refused set reports the device's value
  // next to the one given.
  r = Run({"--entry", "none", "--json", "set", "APN=a\"b"});
  EXPECT_EQ(r.code, kWritesFailed);
  EXPECT_NE(r.out.find("\"exit\":3,\"results\":"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"name\":\"APN\",\"label\":\"Modem Apn\",\"device\":\"" + Factory("AT+APN") +
                       "\",\"value\":\"a\\\"b\",\"result\":\"refused\"}"),
            std::string::npos)
      << r.out;
  // The written and failed counts come out as JSON strings.
  EXPECT_NE(r.out.find("\"written\":\"0\",\"failed\":\"1\""), std::string::npos) << r.out;
}

// ---------------------------------------------------------------------------
// Several ports at once.

TEST_F(QuartoCli, TwoDevicesAreWrittenInParallel) {
  Start(true);
  CSimRtu second(true);
  ASSERT_TRUE(second.started);
  const std::string file = EditedFile({{"Modem Apn:  " + Factory("AT+APN") + "\r\n", "Modem Apn:  site.apn\r\n"}});
  const std::string first = rtu->sim->DevicePath();
  const std::string other = second.sim->DevicePath();
  // Run puts the fixture's port first and this --port adds the second, so both devices get the
  // same write.
  const CCliResult r = Run({"--entry", "none", "--port", other, "write", file});
  ASSERT_EQ(r.code, kDone) << r.err;
  EXPECT_EQ(TakeWire(), "AT+SHOW\r\nAT+APN=site.apn\r\n");
  EXPECT_EQ(second.TakeWire(), "AT+SHOW\r\nAT+APN=site.apn\r\n");
  EXPECT_EQ(Value("AT+APN"), "site.apn");
  EXPECT_EQ(second.Value("AT+APN"), "site.apn");
  EXPECT_NE(r.out.find(first + ": sent     APN = site.apn\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(other + ": sent     APN = site.apn\n"), std::string::npos) << r.out;
  // The summary table closes the output, one row per port in the order given.
  const std::string width(std::max(first.size(), other.size()) - first.size(), ' ');
  EXPECT_NE(r.out.find("EXIT  RESULT\n" + first + width + "  0     done\n" + other), std::string::npos) << r.out;
}

TEST_F(QuartoCli, OnePortFailingGivesItsCodeAndTheOtherStillFinishes) {
  Start(true);
  CSimRtu second(true);
  ASSERT_TRUE(second.started);
  second.device->SetFault("AT+APN", devsim::EAtFault::kError);
  // Only the second device refuses APN; the first is still written, and the overall exit is that
  // device's 3.
  const CCliResult r = Run({"--entry", "none", "--port", second.sim->DevicePath(), "set", "APN=x"});
  EXPECT_EQ(r.code, kWritesFailed);
  EXPECT_EQ(Value("AT+APN"), "x");
  // The summary row with code 3 must belong to the second port, and the "done" row to the first.
  const std::string row = LineWith(r.out, "  3     refused: APN");
  EXPECT_EQ(row.rfind(second.sim->DevicePath() + " ", 0), 0u) << r.out;
  EXPECT_EQ(LineWith(r.out, "  0     done").rfind(rtu->sim->DevicePath() + " ", 0), 0u) << r.out;
}

// ---------------------------------------------------------------------------
// The restart wait and the port.

TEST_F(QuartoCli, ADeviceThatNeverRestartsEndsTheWait) {
  Start(false);
  // With no restart pokes the device never restarts; --wait 1 ends the wait, and only 'S' pokes
  // reach the wire.
  device->SetRestartPokes(0);
  const CCliResult r = Run({"--wait", "1", "read"});
  EXPECT_EQ(r.code, kNoAnswer);
  EXPECT_NE(r.err.find("the RTU did not restart within 1 s"), std::string::npos) << r.err;
  const std::string wire = TakeWire();
  EXPECT_FALSE(wire.empty());
  EXPECT_EQ(wire.find_first_not_of('S'), std::string::npos) << wire;
  EXPECT_EQ(r.out, "");
}

TEST_F(QuartoCli, InterruptWhileWaitingForTheRestart) {
  Start(false);
  device->SetRestartPokes(0);
  // The user thread sets the interrupt once three pokes have gone out; the run ends with 130 and
  // creates no output file.
  std::thread user([&] {
    rtu->sim->WaitForHostBytes("SSS", 10000);
    interrupted.store(true);
  });
  const std::string file = dir.File("never.cfg");
  const CCliResult r = Run({"read", "-o", file});
  user.join();
  EXPECT_EQ(r.code, kInterrupted);
  EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(QuartoCli, ALineThatGoesAwayWhileWaitingForTheRestart) {
  Start(false);
  device->SetRestartPokes(0);
  // The line is hung up during the wait, which gives exit 1 and names the closed port.
  std::thread adapter([&] {
    rtu->sim->WaitForHostBytes("SSS", 10000);
    rtu->sim->HangUpNow();
  });
  const CCliResult r = Run({"read"});
  adapter.join();
  EXPECT_EQ(r.code, kNoAnswer);
  EXPECT_NE(r.err.find("the port closed"), std::string::npos) << r.err;
}

TEST_F(QuartoCli, APortThatIsMissingOrBusySaysWhy) {
  Start(true);
  // An absent path is bad input, exit 2, and the system's message is passed on.
  CCliResult r = Run({"--port", dir.File("no-such-tty"), "--entry", "none", "info"}, false);
  EXPECT_EQ(r.code, kBadInput);
  EXPECT_NE(r.err.find("cannot open " + dir.File("no-such-tty") + ": No such file or directory"), std::string::npos)
      << r.err;

  // Another program holds the port.
  const int holder = open(rtu->sim->DevicePath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(holder, 0);
  // The exclusive flock held on another descriptor makes the command line report the port as busy;
  // the holder is closed only after the run.
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  r = Run({"--entry", "none", "info"});
  close(holder);
  EXPECT_EQ(r.code, kBadInput);
  EXPECT_NE(r.err.find(": Device or resource busy"), std::string::npos) << r.err;
  EXPECT_EQ(TakeWire(), "");
}

// ---------------------------------------------------------------------------
// Refused input: a clear message, exit code 2, not a byte on the line.

struct CBadInput {
  const char* name;
  std::vector<std::string> words;  // "{dir}" stands for a scratch folder
  const char* message;
  // false only for the case that checks that a missing --port is reported.
  bool withPort = true;
};

class QuartoCliBadInput : public QuartoCli, public ::testing::WithParamInterface<CBadInput> {};

// Replaces only the first "{dir}".
std::string InDir(std::string text, const std::string& dir) {
  if (const auto at = text.find("{dir}"); at != std::string::npos) text.replace(at, 5, dir);
  return text;
}

TEST_P(QuartoCliBadInput, IsRefusedBeforeAnythingIsSent) {
  // Every case starts from the same scratch files: a DTU-style file without colons, an empty one,
  // an oversized one, one cut mid-line, and an image one byte over the 1048575 limit.
  Start(true);
  // A file of the other program, as it begins.
  WriteWholeFile(dir.File("dtu.cfg"),
                 "Modem's ID number  12345678\r\nModem's Phone Number  13800138000\r\nDebug Level  1\r\n");
  WriteWholeFile(dir.File("empty.cfg"), "");
  WriteWholeFile(dir.File("huge.cfg"), std::string(65961, 'x'));
  // Cut in the middle of its second line.
  WriteWholeFile(dir.File("cut.cfg"), "Modem's ID number:      12345678\r\nSim No:  1380013");
  WriteWholeFile(dir.File("huge.bin"), std::string(1048576, 'x'));
  std::vector<std::string> words;
  for (const std::string& w : GetParam().words) words.push_back(InDir(w, dir.Path()));
  const CCliResult r = Run(words, GetParam().withPort);
  EXPECT_EQ(r.code, kBadInput);
  EXPECT_NE(r.err.find(InDir(GetParam().message, dir.Path())), std::string::npos) << r.err;
  EXPECT_EQ(r.err.rfind("quarto-cli: ", 0), 0u) << r.err;
  // Gives any byte that was sent time to reach the simulator before the wire is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a stray byte would land now
  EXPECT_EQ(TakeWire(), "");
  EXPECT_EQ(r.out, "");
}

// Each row is a name, its words and the text the message must hold. OutputWithTwoPorts gets two
// ports because Run also adds the simulator's; SetInstanceOutOfRange asks for instance 11 where
// the direct test reads instance 10.
const CBadInput kBadInputs[] = {
    {"UnknownCommand", {"frobnicate"}, "unknown command frobnicate"},
    {"NoCommand", {}, "no command given"},
    {"NoPort", {"read"}, "read needs --port", false},
    {"UnknownOption", {"--colour", "read"}, "unknown option --colour"},
    {"BadBaud", {"--baud", "fast", "read"}, "--baud: not a line speed: fast"},
    {"BadParity", {"--parity", "maybe", "read"}, "--parity: none, odd, even, mark or space, not maybe"},
    {"BadStopBits", {"--stop-bits", "3", "read"}, "--stop-bits: 1, 1.5 or 2, not 3"},
    {"BadDataBits", {"--data-bits", "9", "read"}, "--data-bits: 5, 6, 7 or 8, not 9"},
    {"BadEntry", {"--entry", "sideways", "read"}, "--entry: restart, direct or none, not sideways"},
    {"BadWait", {"--wait", "0", "read"}, "--wait: seconds from 1 to 3600, not 0"},
    {"OptionWithoutValue", {"read", "--port"}, "--port needs a value"},
    {"WriteWithoutFile", {"write"}, "write: missing argument"},
    {"ReadWithAnArgument", {"read", "a"}, "read: too many arguments"},
    {"VerifyWithoutWrite", {"read", "--verify"}, "--verify belongs to write"},
    {"OutputWithTwoPorts", {"--port", "/dev/null", "read", "-o", "x.cfg"}, "-o takes one port"},
    {"SamePortTwice", {"--port", "{dir}", "--port", "{dir}", "info"}, "is given twice"},
    {"SetWithoutEquals", {"--entry", "none", "set", "APN"}, "\"APN\": NAME=VALUE expected"},
    {"SetUnknownName", {"--entry", "none", "set", "APM=x"}, "unknown parameter \"APM\""},
    {"SetInstanceOutOfRange", {"--entry", "none", "set", "MULTISER11=x"}, "unknown parameter \"MULTISER11\""},
    {"SetReadOnly", {"--entry", "none", "set", "Server save total length=1"}, "Server save total length is read only"},
    {"SetTwice", {"--entry", "none", "set", "APN=a", "Modem Apn:=b"}, "APN is given twice"},
    {"SetTooLong", {"--entry", "none", "set", "APN=" + std::string(200, 'x')}, "APN: a value is at most 199 characters"},
    {"SetEmpty", {"--entry", "none", "set", "APN="}, "APN: the RTU takes no empty value"},
    {"SetLineEnd", {"--entry", "none", "set", "APN=a\r\nAT+FACTORY"}, "APN: a value cannot hold a line end"},
    {"GetUnknownName", {"--entry", "none", "get", "APN", "Nothing"}, "unknown parameter \"Nothing\""},
    {"WriteMissingFile", {"--entry", "none", "write", "{dir}/missing.cfg"}, "{dir}/missing.cfg: No such file"},
    {"WriteEmptyFile", {"--entry", "none", "write", "{dir}/empty.cfg"}, "Please select a file"},
    {"WriteOversizedFile", {"--entry", "none", "write", "{dir}/huge.cfg"}, "Please select a file"},
    {"WriteTruncatedFile", {"--entry", "none", "write", "{dir}/cut.cfg"}, "{dir}/cut.cfg: cut short, its last line has no line end"},
    {"DiffOtherProgramsFile", {"--entry", "none", "diff", "{dir}/dtu.cfg"}, "{dir}/dtu.cfg: no parameter line recognised"},
    {"ReadIntoMissingFolder", {"--entry", "none", "read", "-o", "{dir}/none/x.cfg"}, "no such directory"},
    {"ReadIntoAFolder", {"--entry", "none", "read", "-o", "{dir}"}, "{dir}: is a directory"},
    {"LogIntoMissingFolder", {"--entry", "none", "--log", "{dir}/none/x.log", "info"}, "no such directory"},
    {"FactoryWithoutYes", {"--entry", "none", "factory"}, "add --yes to go ahead"},
    {"ClockDateAlone", {"--entry", "none", "clock", "2024/05/01"}, "clock: DATE and TIME go together"},
    {"ClockBadMonth", {"--entry", "none", "clock", "2024/13/01", "10:00:00"}, "clock: DATE is YYYY/MM/DD, not 2024/13/01"},
    {"ClockBadTime", {"--entry", "none", "clock", "2024/05/01", "10:60:00"}, "clock: TIME is HH:MM:SS, not 10:60:00"},
    {"ClockNoSuchDay", {"--entry", "none", "clock", "2023/02/29", "10:00:00"}, "clock: no such day 2023/02/29"},
    {"FlashOversizedImage", {"flash", "{dir}/huge.bin"}, "{dir}/huge.bin: an image holds 1 to 1048575 bytes, this one 1048576"},
    {"FlashMissingImage", {"flash", "{dir}/none.bin"}, "{dir}/none.bin: No such file"},
};

INSTANTIATE_TEST_SUITE_P(Cases, QuartoCliBadInput, ::testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Without a device.

TEST_F(QuartoCli, NamesAreWhatGetAndSetTake) {
  // names needs no port. Each line is the name and then the label, and a parameter without a name
  // shows "-".
  Start(true);
  const CCliResult names = Run({"names"}, false);
  ASSERT_EQ(names.code, kDone);
  EXPECT_EQ(names.out.rfind("IDNT  Modem's ID number\nSIMNO  Sim No\n", 0), 0u) << names.out.substr(0, 80);
  EXPECT_NE(names.out.find("\nCHNNLTYPE30  Channel30 type\n"), std::string::npos);
  EXPECT_NE(names.out.find("\n-  Server save total length\n"), std::string::npos);
  EXPECT_EQ(TakeWire(), "");
}

TEST_F(QuartoCli, CheckJudgesAFileWithoutAPort) {
  Start(true);
  const std::string file = dir.File("rtu.cfg");
  ASSERT_EQ(Run({"--entry", "none", "read", "-o", file}).code, kDone);
  CCliResult r = Run({"check", file}, false);
  EXPECT_EQ(r.code, kDone) << r.err;
  // check judges a file offline and counts its values; the JSON form quotes the path with
  // JsonString.
  EXPECT_EQ(r.out, file + ": a configuration file of this program, 777 values\n");
  r = Run({"--json", "check", file}, false);
  EXPECT_EQ(r.out, "{\"program\":\"quarto-cli\",\"command\":\"check\",\"exit\":0,\"file\":" + JsonString(file) +
                       ",\"accepted\":true,\"values\":777}\n");
}

TEST_F(QuartoCli, HelpNamesEveryCommandAndTheExitCodes) {
  Start(true);
  const CCliResult r = Run({"--help"}, false);
  EXPECT_EQ(r.code, kDone);
  // Every command, several options and each exit code with its meaning must appear in the help.
  for (const char* word :
       {"read [-o FILE]", "get NAME", "diff FILE", "write FILE [--verify]", "set NAME=VALUE", "info", "clock [DATE TIME]",
        "restart", "factory --yes", "flash IMAGE [--boot]", "check FILE", "names", "ports", "--direct", "--json",
        "--parity", "1 the device did not answer", "2 bad input", "3 some writes failed",
        "4 verify found differences", "130 interrupted"})
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

}  // namespace
