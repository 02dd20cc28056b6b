// The simulated DTU over a real pseudo-terminal, driven with plain POSIX
// calls: restart into configuration mode, the handshake, its listing in the
// device's line form, every command of the DTU program's catalogue, and the
// fault switches of the generic device. The DTU catalogue is checked against
// the device here: each of its commands must reach the parameter whose label
// the catalogue gives it.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dtu_configurator/dtu_catalogue.h"
#include "sim/devsim.h"
#include "sim/dtu_fixture.h"
#include "sim/dtu_personality.h"

namespace {

using devsim::EAtFault;

// Only a bound for a test that has gone wrong; nothing waits this long when
// the device answers.
constexpr int kGiveUpMs = 20000;

// What ends every answer of the device.
std::vector<std::string> StatusTexts() { return {"\r\nOK\r\n", "\r\nERROR\r\n"}; }

class DevsimDtu : public ::testing::Test {
 protected:
  void SetUp() override {
    devsim::CAtDeviceOptions options;
    options.restartDelayMs = 20;
    device_ = std::make_unique<devsim::CDtuDevice>(options);
    sim_ = std::make_unique<devsim::CDevSim>(*device_);
    ASSERT_TRUE(sim_->Start()) << sim_->LastError();
    fd_ = open(sim_->DevicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd_, 0) << sim_->DevicePath();
    termios tio{};
    ASSERT_EQ(tcgetattr(fd_, &tio), 0);
    cfmakeraw(&tio);
    ASSERT_EQ(tcsetattr(fd_, TCSANOW, &tio), 0);
  }

  void TearDown() override {
    if (fd_ >= 0) close(fd_);
    if (sim_) sim_->Stop();
  }

  void Write(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = write(fd_, text.data() + done, text.size() - done);
      ASSERT_GT(n, 0);
      done += static_cast<size_t>(n);
    }
  }

  // Reads until the bytes received so far end with one of `endings` (or
  // contain it, when `anywhere`); returns everything read.
  std::string ReadUntil(const std::vector<std::string>& endings, bool anywhere = false) {
    std::string received;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGiveUpMs);
    while (std::chrono::steady_clock::now() < giveUp) {
      for (const std::string& ending : endings) {
        if (anywhere ? received.find(ending) != std::string::npos : received.ends_with(ending)) {
          return received;
        }
      }
      pollfd pfd{fd_, POLLIN, 0};
      if (poll(&pfd, 1, 50) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      received.append(buffer, static_cast<size_t>(n));
    }
    ADD_FAILURE() << "no \"" << endings.front() << "\" in: " << received;
    return received;
  }
  std::string ReadUntil(const std::string& ending, bool anywhere = false) {
    return ReadUntil(std::vector<std::string>{ending}, anywhere);
  }

  // Sends a command and reads its whole answer, up to the OK or error text.
  std::string Ask(const std::string& command) {
    Write(command);
    return ReadUntil(StatusTexts());
  }

  void EnterConfiguration() {
    Write("SSS");
    EXPECT_EQ(ReadUntil("\r\nCONFIGURE PROGRAM\r\n"), "\r\nCONFIGURE PROGRAM\r\n");
  }

  std::string Value(const std::string& command) {
    std::string value;
    EXPECT_TRUE(device_->Device().GetValue(command, value)) << command;
    return value;
  }

  std::unique_ptr<devsim::CDtuDevice> device_;
  std::unique_ptr<devsim::CDevSim> sim_;
  int fd_ = -1;
};

std::vector<std::string> ListingLines(const std::string& reply) {
  // "\r\n" + lines + "\r\nOK\r\n"
  std::vector<std::string> lines;
  EXPECT_TRUE(reply.starts_with("\r\n"));
  EXPECT_TRUE(reply.ends_with("\r\n\r\nOK\r\n"));
  const std::string body = reply.substr(2, reply.size() - 2 - 6);
  size_t start = 0;
  for (size_t end = body.find("\r\n"); end != std::string::npos; end = body.find("\r\n", start)) {
    lines.push_back(body.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TEST_F(DevsimDtu, RestartsIntoConfigurationAndTakesTheHandshake) {
  Write("AT\r\n");  // a running device does not answer
  EnterConfiguration();
  EXPECT_EQ(Ask("AT\r\n"), "\r\nOK\r\n");
  EXPECT_EQ(Ask("AT+INFOLANG=0\r\n"), "\r\nOK\r\n");
  EXPECT_EQ(Ask("AT+VER\r\n"), "\r\nDTU V1.6.3 2024-03-18\r\n\r\nOK\r\n");
  EXPECT_EQ(Ask("AT+CSQ\r\n"), "\r\n+CSQ: 21,99\r\n\r\nOK\r\n");
  EXPECT_EQ(Ask("AT+NOSUCH\r\n"), "\r\nERROR\r\n");
}

TEST_F(DevsimDtu, ListsEveryParameterInItsLineForm) {
  EnterConfiguration();
  const std::vector<std::string> lines = ListingLines(Ask("AT+SHOW\r\n"));
  ASSERT_EQ(lines.size(), 448u);
  EXPECT_EQ(lines.front(), "Modem's ID number  12345678");
  EXPECT_EQ(lines.back(), "inputFormat30 :  IF30");
  const std::set<std::string> lineSet(lines.begin(), lines.end());
  for (const char* line : {
           "Serial Baudrate   115200",               // the label's own trailing blank
           "Serial port commu mode  8-NON-1",
           "Should Return To Main Server   1",
           "Custom Register Info:   REG0001",
           "PPP Authentication User Id  .",          // empty at the factory
           "System Time:  \"2024/03/18,12:00:00\",1",
           "Modem's Worke mode:  DTU",
           "Mobus workmode:  5",
           "ADC2 Min Value:  7",
           "devAddr9 :  9",
           "devAddr10 :  10",
           "comDataType7 :  6",
           "parameterStr30 :  1030",
       }) {
    EXPECT_EQ(lineSet.count(line), 1u) << line;
  }
}

// The program's catalogue and the device agree on every label: each listing
// line belongs to exactly one value row, and every value row has its line.
TEST_F(DevsimDtu, EveryListingLineMatchesOneCatalogueRow) {
  EnterConfiguration();
  const std::vector<std::string> lines = ListingLines(Ask("AT+SHOW\r\n"));
  std::map<int32_t, std::string> valueOf;
  for (const std::string& line : lines) {
    const CDtuValueRowInfo* row = CDtuCatalogue::MatchShowLabel(line);
    ASSERT_NE(row, nullptr) << line;
    EXPECT_TRUE(valueOf.emplace(row->key, line.substr(row->label.size())).second) << line;
  }
  for (const CDtuValueRowInfo& row : CDtuCatalogue::ValueRows()) {
    if (row.key == CDtuCatalogue::kEndKey) continue;
    EXPECT_EQ(valueOf.count(row.key), 1u) << row.label;
  }
  EXPECT_EQ(valueOf.at(87), "  1");
  EXPECT_EQ(valueOf.at(4), "  115200");
}

// Every parameter command the program builds reaches the parameter whose
// label the catalogue gives it.
TEST_F(DevsimDtu, EveryCatalogueCommandReachesItsParameter) {
  EnterConfiguration();
  CDtuCatalogue catalogue;
  std::vector<int32_t> keys;
  for (const CDtuValueRowInfo& row : CDtuCatalogue::ValueRows()) {
    if (row.key != CDtuCatalogue::kEndKey) keys.push_back(row.key);
  }
  for (int32_t key : keys) {
    catalogue.SetValue(key, key == 5 ? "7E2" : "v" + std::to_string(key));
    const std::string command = catalogue.BuildCommand(key);
    ASSERT_EQ(Ask(command), "\r\nOK\r\n") << command;
  }
  std::map<std::string, std::string> listed;
  for (const std::string& line : ListingLines(Ask("AT+SHOW\r\n"))) {
    const CDtuValueRowInfo* row = CDtuCatalogue::MatchShowLabel(line);
    ASSERT_NE(row, nullptr) << line;
    listed[std::string(row->label)] = line.substr(row->label.size() + 2);
  }
  for (int32_t key : keys) {
    const std::string label(CDtuCatalogue::LabelOf(key));
    const std::string expected = key == 5 ? "7-EVN-2" : "v" + std::to_string(key);
    EXPECT_EQ(listed[label], expected) << label;
  }
}

TEST_F(DevsimDtu, DeviceCommandsOfTheCatalogueAreAnswered) {
  EnterConfiguration();
  CDtuCatalogue catalogue;
  catalogue.SetValue(CDtuCatalogue::kClockKey, "\"2024/05/01,10:20:30\",3");
  for (int32_t key : {453, 455, 449, 450, 454}) {
    EXPECT_TRUE(Ask(catalogue.BuildCommand(key)).ends_with("\r\nOK\r\n")) << key;
  }
  EXPECT_EQ(Value("AT+EXCCLK"), "\"2024/05/01,10:20:30\",3");

  Write(catalogue.BuildCommand(CDtuCatalogue::kShowKey));
  EXPECT_EQ(ListingLines(ReadUntil("\r\nOK\r\n")).size(), 448u);

  ASSERT_EQ(Ask("AT+APN=internet\r\n"), "\r\nOK\r\n");
  EXPECT_EQ(Ask(catalogue.BuildCommand(CDtuCatalogue::kFactoryKey)), "\r\nOK\r\n");
  EXPECT_EQ(Value("AT+APN"), "cmnet");
  EXPECT_EQ(Value("AT+EXCCLK"), "\"2024/03/18,12:00:00\",1");

  // After "AT+RESET" the device runs again: "AT" goes unanswered until a
  // restart brings the banner back.
  EXPECT_EQ(Ask(catalogue.BuildCommand(CDtuCatalogue::kRestartKey)), "\r\nOK\r\n");
  Write("AT\r\nSSS");
  const std::string untilBanner = ReadUntil("CONFIGURE PROGRAM", true);
  EXPECT_EQ(untilBanner.find("OK"), std::string::npos) << untilBanner;
}

TEST_F(DevsimDtu, TakesOnlyItsOwnSensorNumbering) {
  EnterConfiguration();
  const struct {
    const char* command;
    const char* answer;
  } cases[] = {
      {"AT+SETDEVADDR9=5\r\n", "\r\nOK\r\n"},
      {"AT+SETDEVADDR010=5\r\n", "\r\nOK\r\n"},
      {"AT+SETDEVADDR10=5\r\n", "\r\nERROR\r\n"},
      {"AT+SETDEVADDR09=5\r\n", "\r\nERROR\r\n"},
      {"AT+SETCOLLTIME030=5\r\n", "\r\nOK\r\n"},
      {"AT+SETPARAMETERSTR30=5\r\n", "\r\nOK\r\n"},
      {"AT+SETPARAMETERSTR030=5\r\n", "\r\nERROR\r\n"},
      {"AT+INPUTFORMAT10=5\r\n", "\r\nOK\r\n"},
      {"AT+SETDEVADDR31=5\r\n", "\r\nERROR\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Ask(c.command), c.answer) << c.command;
}

TEST_F(DevsimDtu, KeepsTheSerialFormatInItsOwnForm) {
  EnterConfiguration();
  // Written byte by byte.
  for (char c : std::string("AT+SERMODE=7E1\r\n")) Write(std::string(1, c));
  EXPECT_EQ(ReadUntil(StatusTexts()), "\r\nOK\r\n");
  EXPECT_EQ(Value("AT+SERMODE"), "7-EVN-1");
  // Asked for in the same write as the change.
  Write("AT+SERMODE=8N2\r\nAT+SHOW\r\n");
  const std::string reply = ReadUntil("inputFormat30 :  IF30\r\n\r\nOK\r\n");
  EXPECT_TRUE(reply.starts_with("\r\nOK\r\n\r\nModem's ID number  12345678\r\n"));
  EXPECT_NE(reply.find("\r\nSerial port commu mode  8-NON-2\r\n"), std::string::npos);
  // Its own form and forms it does not know are kept as written.
  EXPECT_EQ(Ask("AT+SERMODE=7-SPA-2\r\n"), "\r\nOK\r\n");
  EXPECT_EQ(Value("AT+SERMODE"), "7-SPA-2");
  EXPECT_EQ(Ask("AT+SERMODE=9Z9\r\n"), "\r\nOK\r\n");
  EXPECT_EQ(Value("AT+SERMODE"), "9Z9");
}

TEST_F(DevsimDtu, FaultSwitchesOfTheGenericDevice) {
  EnterConfiguration();
  devsim::CAtDevice& device = device_->Device();

  device.SetFault("AT+APN", EAtFault::kError);
  EXPECT_EQ(Ask("AT+APN=internet\r\n"), "\r\nERROR\r\n");
  EXPECT_EQ(Value("AT+APN"), "cmnet");

  // A silent command: the next answer on the line is that of the next command.
  device.SetFault("AT+MODE", EAtFault::kSilent);
  Write("AT+MODE=TRNS\r\n");
  EXPECT_EQ(Ask("AT+VER\r\n"), "\r\nDTU V1.6.3 2024-03-18\r\n\r\nOK\r\n");
  EXPECT_EQ(Value("AT+MODE"), "FTCP");

  // A handshake answered late: silent for the first two attempts.
  device.SetFault("AT", EAtFault::kAnswerFromAttempt, 3);
  Write("AT\r\nAT\r\n");
  EXPECT_EQ(Ask("AT+INFOLANG=0\r\n"), "\r\nOK\r\n");
  EXPECT_EQ(Ask("AT\r\n"), "\r\nOK\r\n");
  device.ClearFaults();

  device.SetEcho(true);
  EXPECT_EQ(Ask("AT\r\n"), "AT\r\n\r\nOK\r\n");
  device.SetEcho(false);

  device.SetNulBytes(true);
  Write("AT+SHOW\r\n");
  // NUL bytes before, inside and after the reply, the last one after the OK text.
  const std::string withNul = ReadUntil(std::string("\r\nOK\r\n\0", 7));
  EXPECT_TRUE(withNul.starts_with(std::string("\0\r\n", 3)));
  EXPECT_GT(std::count(withNul.begin(), withNul.end(), '\0'), 400);
  device.SetNulBytes(false);

  // Replies split into small pieces and delayed arrive whole.
  sim_->SetSplit(1);
  EXPECT_EQ(Ask("AT+CSQ\r\n"), "\r\n+CSQ: 21,99\r\n\r\nOK\r\n");
  sim_->SetSplit(61);
  sim_->SetReplyDelayMs(20);
  const std::vector<std::string> split = ListingLines(Ask("AT+SHOW\r\n"));
  sim_->SetSplit(0);
  sim_->SetReplyDelayMs(0);
  EXPECT_EQ(split, ListingLines(Ask("AT+SHOW\r\n")));
}

}  // namespace
