// mistral-cli end to end: the command line run in-process against the
// simulated DTU over a real pseudo-terminal, on the short timing profile.
// Where the DTU differs from the RTU: its entry's follow-up command, the
// serial format's two forms, empty values that are sent, a parameter no
// field shows, no direct entry, and its own configuration file.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "sim/devsim.h"
#include "sim/dtu_fixture.h"
#include "sim/dtu_personality.h"
#include "support/temp_files.h"

namespace {

struct CCliResult {
  int code;
  std::string out;
  std::string err;
};

class MistralCli : public ::testing::Test {
 protected:
  // configMode true starts the DTU already in configuration mode, so runs with "--entry none" talk
  // at once; false leaves it running, which needs the restart entry.
  void Start(bool configMode) {
    devsim::CAtDeviceOptions options;
    options.startInConfigMode = configMode;
    options.restartDelayMs = 20;
    dtu = std::make_unique<devsim::CDtuDevice>(options);
    sim = std::make_unique<devsim::CDevSim>(*dtu);
    ASSERT_TRUE(sim->Start()) << sim->LastError();
  }
  void TearDown() override {
    if (sim) sim->Stop();
  }

  CCliResult Run(std::vector<std::string> words, bool withPort = true) {
    if (withPort) words.insert(words.begin(), {"--port", sim->DevicePath()});
    std::ostringstream out;
    std::ostringstream err;
    CCliEnvironment env{out, err, CTimingProfile::Short(), &interrupted};
    const int code = RunCli(CCliProgram::kMistral, words, env);
    return {code, out.str(), err.str()};
  }
  // Returns everything the host has sent so far and clears it, so the next call sees only later
  // bytes.
  std::string TakeWire() {
    std::string bytes = sim->HostBytes();
    sim->ClearHostBytes();
    return bytes;
  }
  // Reads the simulator's stored value directly, without going over the wire.
  std::string Value(const std::string& command) {
    std::string value;
    dtu->Device().GetValue(command, value);
    return value;
  }
  // "?" stands in when the fixture holds no factory value, so the expected text simply fails to
  // match instead of throwing.
  static std::string Factory(const std::string& command) { return devsim::DtuFactoryValue(command).value_or("?"); }

  std::unique_ptr<devsim::CDtuDevice> dtu;
  std::unique_ptr<devsim::CDevSim> sim;
  std::atomic<bool> interrupted{false};
  CTempDir dir{"clitest"};
};

TEST_F(MistralCli, RestartEntryAnswersTheLanguageAndFilesTheDevicesForms) {
  Start(false);
  const CCliResult r = Run({"read"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("mistral-cli: Please restart device"), std::string::npos) << r.err;
  const std::string wire = TakeWire();
  ASSERT_NE(wire.find("AT\r\n"), std::string::npos);
  // Everything before the AT probe must be 'S' pokes, since the first byte that is not 'S' is
  // where the probe starts.
  EXPECT_EQ(wire.find_first_not_of('S'), wire.find("AT\r\n"));
  // After the probe the DTU entry sends AT+INFOLANG=0 before the listing, where the RTU's entry
  // sends AT+SHOW straight away.
  EXPECT_EQ(wire.substr(wire.find("AT\r\n")), "AT\r\nAT+INFOLANG=0\r\nAT+SHOW\r\n");
  // rfind with position 0 checks that the output begins with the ID line.
  EXPECT_EQ(r.out.rfind("Modem's ID number = " + Factory("AT+IDNT") + "\n", 0), 0u) << r.out.substr(0, 80);
  // As the file has it: the serial format as the device prints it.
  EXPECT_NE(r.out.find("\nSerial port commu mode = 8-NON-1\n"), std::string::npos);
}

TEST_F(MistralCli, ItsFileIsRefusedByTheOtherProgram) {
  Start(true);
  const std::string file = dir.File("dtu.cfg");
  ASSERT_EQ(Run({"--entry", "none", "read", "-o", file}).code, 0);
  std::ostringstream out;
  std::ostringstream err;
  // out and err are reused for both runs; exact equality is checked only on this first error text,
  // and the write run is judged by its exit code alone.
  EXPECT_EQ(RunCli(CCliProgram::kQuarto, {"check", file}, CCliEnvironment{out, err, CTimingProfile::Short()}), 2);
  EXPECT_EQ(err.str(), "quarto-cli: " + file + ": not a configuration file of this program\n");
  EXPECT_EQ(RunCli(CCliProgram::kQuarto, {"--port", sim->DevicePath(), "--entry", "none", "write", file},
                   CCliEnvironment{out, err, CTimingProfile::Short()}),
            2);
}

TEST_F(MistralCli, GetShowsTheSerialFormatAsSetTakesIt) {
  Start(true);
  // A name and a label ending in a colon are both accepted. SERMODE prints as 8N1 although the
  // read output shows the device holding 8-NON-1.
  const CCliResult r = Run({"--entry", "none", "get", "SERMODE", "Sms Daemon Password:"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "SERMODE = 8N1\nSMSDPSWD = " + Factory("AT+SMSDPSWD") + "\n");
}

struct CSerialFormatCase {
  const char* name;
  const char* given;
};

class MistralCliSerialFormat : public MistralCli, public ::testing::WithParamInterface<CSerialFormatCase> {};

// Either spelling goes out as 8E1, and the device then stores it as 8-EVN-1.
TEST_P(MistralCliSerialFormat, EitherFormIsSentInTheShortForm) {
  Start(true);
  const CCliResult r = Run({"--entry", "none", "set", std::string("SERMODE=") + GetParam().given});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(TakeWire(), "AT+SHOW\r\nAT+SERMODE=8E1\r\n");
  EXPECT_EQ(r.out, "sent     SERMODE = 8E1\n");
  EXPECT_EQ(Value("AT+SERMODE"), "8-EVN-1");
}

INSTANTIATE_TEST_SUITE_P(Forms, MistralCliSerialFormat,
                         ::testing::Values(CSerialFormatCase{"PageForm", "8E1"},
                                           CSerialFormatCase{"DeviceForm", "8-EVN-1"}),
                         [](const auto& info) { return std::string(info.param.name); });

// 8-NON-1 is the current value written the device's way; it counts as equal to 8N1, so only the
// listing goes out and the line reads "same".
TEST_F(MistralCli, TheCurrentSerialFormatInTheDevicesSpellingIsNotSent) {
  Start(true);
  const CCliResult r = Run({"--entry", "none", "set", "SERMODE=8-NON-1"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(TakeWire(), "AT+SHOW\r\n");
  EXPECT_EQ(r.out, "same     SERMODE = 8N1\n");
}

// The DTU is sent an empty value, which the RTU refuses (see SetEmpty in the quarto cases).
TEST_F(MistralCli, AnEmptyValueIsSent) {
  Start(true);
  const CCliResult r = Run({"--entry", "none", "set", "SMSDPSWD=", "MODE=TRNS"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(TakeWire(), "AT+SHOW\r\nAT+SMSDPSWD=\r\nAT+MODE=TRNS\r\n");
  EXPECT_EQ(Value("AT+SMSDPSWD"), "");
  EXPECT_EQ(Value("AT+MODE"), "TRNS");
}

TEST_F(MistralCli, WriteSendsTheEditedLinesOfItsOwnFile) {
  Start(true);
  const std::string file = dir.File("dtu.cfg");
  ASSERT_EQ(Run({"--entry", "none", "read", "-o", file}).code, 0);
  TakeWire();
  std::string text = ReadWholeFile(file);
  // File lines are "Label:  value" followed by CR LF, with two spaces after the colon.
  const std::string from = "Work Mode:  " + Factory("AT+MODE") + "\r\n";
  ASSERT_NE(text.find(from), std::string::npos);
  text.replace(text.find(from), from.size(), "Work Mode:  HUDP\r\n");
  WriteWholeFile(file, text);
  const CCliResult r = Run({"--entry", "none", "write", file, "--verify"});
  ASSERT_EQ(r.code, 0) << r.err;
  // One changed line is sent, and --verify adds the second AT+SHOW.
  EXPECT_EQ(TakeWire(), "AT+SHOW\r\nAT+MODE=HUDP\r\nAT+SHOW\r\n");
  EXPECT_EQ(r.out, "sent     MODE = HUDP\n");
  EXPECT_NE(r.err.find("written 1, failed 0, verified "), std::string::npos) << r.err;
  EXPECT_EQ(Value("AT+MODE"), "HUDP");
}

TEST_F(MistralCli, InfoPrintsVersionAndSignal) {
  Start(true);
  const CCliResult r = Run({"--entry", "none", "info"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(TakeWire(), "AT+VER\r\nAT+CSQ\r\n");
  EXPECT_EQ(r.out, "version: DTU V1.6.3 2024-03-18\nsignal: +CSQ: 21,99\n");
}

TEST_F(MistralCli, ClockQuotesTheDateAndTime) {
  Start(true);
  const CCliResult r = Run({"--entry", "none", "clock", "2024/02/29", "23:59:58"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The DTU puts the date and time in quotes; the quarto clock test sends them without quotes.
  EXPECT_EQ(TakeWire(), "AT+EXCCLK=\"2024/02/29,23:59:58\",4\r\n");  // a Thursday
  EXPECT_NE(r.err.find("mistral-cli: Set Success"), std::string::npos) << r.err;
}

struct CDtuBadInput {
  const char* name;
  std::vector<std::string> words;
  const char* message;
};

class MistralCliBadInput : public MistralCli, public ::testing::WithParamInterface<CDtuBadInput> {};

// Each case needs the DTU ready, a file in the RTU's layout, and {dir} replaced, at its first
// occurrence only, in both the words and the message.
TEST_P(MistralCliBadInput, IsRefusedBeforeAnythingIsSent) {
  Start(true);
  WriteWholeFile(dir.File("rtu.cfg"), "Modem's ID number:      12345678\r\nSim No:  123\r\nProtocol text type:  1\r\n");
  std::vector<std::string> words;
  for (std::string w : GetParam().words) {
    if (const auto at = w.find("{dir}"); at != std::string::npos) w.replace(at, 5, dir.Path());
    words.push_back(w);
  }
  std::string message = GetParam().message;
  if (const auto at = message.find("{dir}"); at != std::string::npos) message.replace(at, 5, dir.Path());
  const CCliResult r = Run(words);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  // The message must begin with the program's name.
  EXPECT_EQ(r.err.rfind("mistral-cli: ", 0), 0u) << r.err;
  // Nothing at all may reach the wire, not even the listing.
  EXPECT_EQ(TakeWire(), "");
}

const CDtuBadInput kDtuBadInput[] = {
    {"DirectEntry", {"--direct", "read"}, "the DTU has no direct entry"},
    {"ParameterWithoutField", {"--entry", "none", "set", "EXFUN=1"}, "EXFUN is read only"},
    {"TooLong", {"--entry", "none", "set", "MODE=" + std::string(200, 'x')}, "MODE: a value is at most 199 characters"},
    {"OtherProgramsFile", {"--entry", "none", "write", "{dir}/rtu.cfg"}, "{dir}/rtu.cfg: no parameter line recognised"},
};

INSTANTIATE_TEST_SUITE_P(Cases, MistralCliBadInput, ::testing::ValuesIn(kDtuBadInput),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
