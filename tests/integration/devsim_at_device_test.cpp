// The simulated AT device on its own, without a line: what it answers, when,
// and what its fault switches do. Fed whole and byte by byte, it must answer
// the same.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "sim/at_device.h"
#include "sim/rtu_fixture.h"

namespace {

using devsim::CAtDevice;
using devsim::CAtDeviceOptions;
using devsim::EAtFault;
using Clock = std::chrono::steady_clock;

// Collects every byte the device sends during one call; a fresh recorder per Feed or Tick keeps
// earlier answers out of the string a test compares.
struct CRecordingOutput : devsim::CDeviceOutput {
  std::string bytes;
  void Send(const std::string& b) override { bytes += b; }
};

// A device built with default options starts running and ignores commands (see
// RunningDeviceIsSilentToCommands), so tests that want answers start it in configuration mode
// instead.
CAtDeviceOptions ConfigMode() {
  CAtDeviceOptions options;
  options.startInConfigMode = true;
  return options;
}

// Feeds the text and returns what the device printed in answer.
std::string Feed(CAtDevice& device, const std::string& text, bool byteByByte = false) {
  CRecordingOutput out;
  // Each character goes in its own OnReceived call into the same recorder, so the device must keep
  // a partial line between calls; the joined output is what gets compared with the whole-text
  // feed.
  if (byteByByte) {
    for (char c : text) device.OnReceived(std::string(1, c), out);
  } else {
    device.OnReceived(text, out);
  }
  return out.bytes;
}

// Tests pass time points ahead of now instead of sleeping: for example, now plus 400 ms against a
// 300 ms restart delay is enough to get the banner.
std::string Tick(CAtDevice& device, Clock::time_point when) {
  CRecordingOutput out;
  device.OnTick(when, out);
  return out.bytes;
}

// A command the device does not know fails the calling test through EXPECT_TRUE and yields an
// empty string.
std::string Value(const CAtDevice& device, const std::string& command) {
  std::string value;
  EXPECT_TRUE(device.GetValue(command, value)) << command;
  return value;
}

struct CAnswerCase {
  const char* sent;
  const char* answer;
};

// Every sent text carries its own line end except the three-dash direct entry, which is taken
// without one. The ERROR rows pin the parse rules: a parameter needs "=", a numbered parameter
// needs its two-digit instance within range, and a single parameter takes no number.
const CAnswerCase kAnswers[] = {
    {"AT\r\n", "\r\nOK\r\n"},
    {"---", "\r\nCMD OK\r\n"},
    {"AT+VER\r\n", "\r\nRTU V3.2.1 2024-03-18\r\n\r\nOK\r\n"},
    {"AT+CSQ\r\n", "\r\n+CSQ: 23,99\r\n\r\nOK\r\n"},
    {"AT+FACTORY\r\n", "\r\nOK\r\n"},
    {"AT+APN=internet\r\n", "\r\nOK\r\n"},
    {"AT+MULTISER10=1.2.3.4\r\n", "\r\nOK\r\n"},
    {"AT+CHNNLTYPE30=1\r\n", "\r\nOK\r\n"},
    {"AT+EXCCLK=2024/05/01,10:20:30,3\r\n", "\r\nOK\r\n"},
    {"AT\r", "\r\nOK\r\n"},  // a terminal that ends lines with CR alone
    {"AT+NOSUCH\r\n", "\r\nERROR\r\n"},
    {"AT+APN\r\n", "\r\nERROR\r\n"},                // a parameter without "="
    {"AT+MULTISER=1.2.3.4\r\n", "\r\nERROR\r\n"},    // instance number missing
    {"AT+MULTISER11=1.2.3.4\r\n", "\r\nERROR\r\n"},  // beyond the last instance
    {"AT+CHNNLTYPE1=201\r\n", "\r\nERROR\r\n"},      // one digit where two belong
    {"AT+APN01=internet\r\n", "\r\nERROR\r\n"},      // single parameter with a number
    {"AT+VER=1\r\n", "\r\nERROR\r\n"},
};

class CAnswerTest : public ::testing::TestWithParam<CAnswerCase> {};

TEST_P(CAnswerTest, AnswersTheSameWholeAndByteByByte) {
  // Two separate devices are used, so the whole feed cannot leave state behind that the byte-wise
  // feed would then depend on.
  CAtDevice whole(devsim::RtuFixture(), ConfigMode());
  CAtDevice bytewise(devsim::RtuFixture(), ConfigMode());
  EXPECT_EQ(Feed(whole, GetParam().sent), GetParam().answer);
  EXPECT_EQ(Feed(bytewise, GetParam().sent, true), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(Rtu, CAnswerTest, ::testing::ValuesIn(kAnswers));

TEST(AtDeviceStore, WriteShowsInListingAndFactoryResetRestores) {
  CAtDevice device(devsim::RtuFixture(), ConfigMode());
  // Three commands in one feed give three answers, in order.
  ASSERT_EQ(Feed(device, "AT+APN=internet\r\nAT+MULTISER10=1.2.3.4\r\nAT+USERNAME=bob\r\n"),
            "\r\nOK\r\n\r\nOK\r\n\r\nOK\r\n");
  std::string listing = Feed(device, "AT+SHOW\r\n");
  EXPECT_NE(listing.find("\r\nModem Apn:  internet\r\n"), std::string::npos);
  EXPECT_NE(listing.find("\r\nServer10's Ip:  1.2.3.4\r\n"), std::string::npos);
  // Server9 keeps its fixture value, which shows that writing one instance leaves the other
  // instances alone.
  EXPECT_NE(listing.find("\r\nServer9's Ip:  10.0.0.9\r\n"), std::string::npos);
  EXPECT_NE(listing.find("\r\nModem user name:  bob\r\n"), std::string::npos);
  EXPECT_EQ(Value(device, "AT+MULTISER10"), "1.2.3.4");

  // An empty value is written like any other and listed as ".".
  ASSERT_EQ(Feed(device, "AT+APN=\r\n"), "\r\nOK\r\n");
  EXPECT_NE(device.ListingText().find("\r\nModem Apn:  .\r\n"), std::string::npos);

  ASSERT_EQ(Feed(device, "AT+FACTORY\r\n"), "\r\nOK\r\n");
  EXPECT_EQ(Value(device, "AT+APN"), "cmnet");
  EXPECT_EQ(Value(device, "AT+MULTISER10"), "10.0.0.10");
  // Comparing the whole listing with the fixture's factory listing shows that no written value
  // survives the reset, the emptied APN included.
  EXPECT_EQ(device.ListingText(), devsim::RtuFactoryListing());
}

TEST(AtDeviceStore, ValueKeepsBlanksAndEqualsSignsAsSent) {
  CAtDevice device(devsim::RtuFixture(), ConfigMode());
  // Only the first "=" separates the command from its value; later "=" signs and blanks belong to
  // the value.
  ASSERT_EQ(Feed(device, "AT+SELFLGN=a=b c\r\n"), "\r\nOK\r\n");
  EXPECT_EQ(Value(device, "AT+SELFLGN"), "a=b c");
}

TEST(AtDeviceStore, ClockIsStoredButNeverListed) {
  CAtDevice device(devsim::RtuFixture(), ConfigMode());
  ASSERT_EQ(Feed(device, "AT+EXCCLK=2024/05/01,10:20:30,3\r\n"), "\r\nOK\r\n");
  EXPECT_EQ(Value(device, "AT+EXCCLK"), "2024/05/01,10:20:30,3");
  EXPECT_EQ(device.ListingText().find("2024/05/01"), std::string::npos);
}

TEST(AtDeviceStore, ListingOnlyLineCannotBeWritten) {
  CAtDevice device(devsim::RtuFixture(), ConfigMode());
  // "AT=1" names no parameter and is refused; the total-length line has no command, so it can only
  // be read by its label.
  EXPECT_EQ(Feed(device, "AT=1\r\n"), "\r\nERROR\r\n");
  std::string total;
  ASSERT_TRUE(device.GetValueByLabel("Server save total length:", total));
  EXPECT_EQ(total, "512");
}

TEST(AtDeviceLines, OverlongLineIsRefusedAndTheNextCommandWorks) {
  CAtDevice device(devsim::RtuFixture(), ConfigMode());
  // The refused line leaves the APN at its default "cmnet", and the next "AT" is still answered,
  // so the line buffer does not stay stuck on the long input.
  std::string longLine = "AT+APN=" + std::string(3000, 'x') + "\r\n";
  EXPECT_EQ(Feed(device, longLine), "\r\nERROR\r\n");
  EXPECT_EQ(Value(device, "AT+APN"), "cmnet");
  EXPECT_EQ(Feed(device, "AT\r\n"), "\r\nOK\r\n");
}

TEST(AtDeviceLines, PokesStillInFlightBeforeTheFirstCommandAreIgnored) {
  CAtDevice device(devsim::RtuFixture(), ConfigMode());
  // Leftover S bytes from a poke run are dropped when they come right before a command or the
  // direct entry.
  EXPECT_EQ(Feed(device, "SSSAT\r\n"), "\r\nOK\r\n");
  EXPECT_EQ(Feed(device, "SS---"), "\r\nCMD OK\r\n");
}

TEST(AtDeviceLines, CommandsAreRecordedWithoutLineEnds) {
  CAtDevice device(devsim::RtuFixture(), ConfigMode());
  std::string observed;
  device.SetCommandObserver([&](const std::string& line) { observed += line + "|"; });
  Feed(device, "AT\r\n---AT+APN=x\r\n");
  // Both Commands() and the observer get each line without its CR or LF, and the direct entry
  // counts as a line of its own.
  EXPECT_EQ(device.Commands(), (std::vector<std::string>{"AT", "---", "AT+APN=x"}));
  EXPECT_EQ(observed, "AT|---|AT+APN=x|");
  device.ClearCommands();
  EXPECT_TRUE(device.Commands().empty());
}

// Restart and modes.

TEST(AtDeviceModes, RunningDeviceIsSilentToCommands) {
  CAtDevice device(devsim::RtuFixture());
  // A running device neither answers nor stores anything: the APN is still its default after
  // "AT+APN=x".
  EXPECT_EQ(Feed(device, "AT\r\nAT+SHOW\r\nAT+APN=x\r\n"), "");
  EXPECT_EQ(Value(device, "AT+APN"), "cmnet");
  EXPECT_FALSE(device.InConfigMode());
}

TEST(AtDeviceModes, RunOfPokesRestartsIntoConfigurationModeAfterTheDelay) {
  CAtDeviceOptions options;
  options.restartDelayMs = 300;
  CAtDevice device(devsim::RtuFixture(), options);
  EXPECT_EQ(Feed(device, "SS"), "");
  // With default options two pokes do nothing, even an hour later; the third S starts the restart,
  // and the device stays out of configuration mode until the delay has passed.
  EXPECT_EQ(Tick(device, Clock::now() + std::chrono::hours(1)), "");  // two pokes are not enough
  EXPECT_EQ(Feed(device, "S"), "");
  EXPECT_EQ(Tick(device, Clock::now()), "");  // still restarting
  EXPECT_FALSE(device.InConfigMode());
  EXPECT_EQ(Feed(device, "AT\r\n"), "");  // nobody listens while it restarts
  EXPECT_EQ(Tick(device, Clock::now() + std::chrono::milliseconds(400)), "\r\nCONFIGURE PROGRAM\r\n");
  EXPECT_TRUE(device.InConfigMode());
  // The S bytes in front of AT are ignored once the device is in configuration mode.
  EXPECT_EQ(Feed(device, "SSAT\r\n"), "\r\nOK\r\n");
}

TEST(AtDeviceModes, InterruptedPokesDoNotRestart) {
  CAtDeviceOptions options;
  options.restartDelayMs = 0;
  CAtDevice device(devsim::RtuFixture(), options);
  // Each "x" breaks the run, so no three S bytes in a row ever arrive and no restart starts.
  Feed(device, "SSxSSxS");
  EXPECT_EQ(Tick(device, Clock::now() + std::chrono::seconds(1)), "");
  device.SetRestartPokes(2);
  Feed(device, "SS");
  // With the count lowered to two, the next pair triggers a restart; a zero delay lets the tick a
  // second later print the banner.
  EXPECT_EQ(Tick(device, Clock::now() + std::chrono::seconds(1)), "\r\nCONFIGURE PROGRAM\r\n");
}

TEST(AtDeviceModes, NoPokeCountMeansOnlyTheHookRestarts) {
  CAtDeviceOptions options;
  // A poke count of zero turns the poke trigger off entirely, so only Restart() can start a
  // restart.
  options.restartPokes = 0;
  options.restartDelayMs = 0;
  CAtDevice device(devsim::RtuFixture(), options);
  Feed(device, std::string(50, 'S'));
  EXPECT_EQ(Tick(device, Clock::now() + std::chrono::seconds(1)), "");
  device.Restart();
  EXPECT_EQ(Tick(device, Clock::now()), "\r\nCONFIGURE PROGRAM\r\n");
  EXPECT_EQ(Feed(device, "AT\r\n"), "\r\nOK\r\n");
}

TEST(AtDeviceModes, RestartHookLeavesConfigurationModeUntilTheBanner) {
  CAtDeviceOptions options = ConfigMode();
  options.restartDelayMs = 50;
  CAtDevice device(devsim::RtuFixture(), options);
  // Restart() leaves configuration mode at once; the tick at 60 ms passes the 50 ms delay.
  device.Restart();
  Clock::time_point now = Clock::now();
  EXPECT_EQ(Tick(device, now), "");
  EXPECT_FALSE(device.InConfigMode());
  EXPECT_EQ(Feed(device, "AT\r\n"), "");
  EXPECT_EQ(Tick(device, now + std::chrono::milliseconds(60)), "\r\nCONFIGURE PROGRAM\r\n");
}

TEST(AtDeviceModes, ResetAnswersOkThenTheDeviceRunsAgain) {
  CAtDeviceOptions options = ConfigMode();
  options.restartDelayMs = 0;
  CAtDevice device(devsim::RtuFixture(), options);
  ASSERT_EQ(Feed(device, "AT+APN=kept\r\n"), "\r\nOK\r\n");
  // The RESET is answered, and the "AT" that follows in the same feed gets nothing, because the
  // device is already running again.
  EXPECT_EQ(Feed(device, "AT+RESET\r\nAT\r\n"), "\r\nOK\r\n");
  EXPECT_FALSE(device.InConfigMode());
  EXPECT_EQ(Value(device, "AT+APN"), "kept");  // a restart is no factory reset
  // With a zero delay, three pokes bring the banner on the very next tick.
  Feed(device, "SSS");
  EXPECT_EQ(Tick(device, Clock::now()), "\r\nCONFIGURE PROGRAM\r\n");
}

TEST(AtDeviceModes, DirectEntryTakesARunningDeviceIntoConfigurationMode) {
  CAtDevice device(devsim::RtuFixture());
  // Direct entry works from running mode even after stray bytes, fed one at a time.
  EXPECT_EQ(Feed(device, "xx---", true), "\r\nCMD OK\r\n");
  EXPECT_TRUE(device.InConfigMode());
  EXPECT_EQ(Feed(device, "AT\r\n"), "\r\nOK\r\n");
}

// Fault switches.

struct CFaultCase {
  const char* name;
  const char* pattern;
  EAtFault fault;
  const char* sent;
  const char* answer;
  const char* apnAfter;  // the store shows whether the device acted
};

// A pattern ending in "*" matches every command that starts with the rest; without "*", only the
// exact command matches, so "AT+AP" misses "AT+APN" and "AT" misses "AT+APN". kOkAndError still
// stores the value.
const CFaultCase kFaults[] = {
    {"Error", "AT+APN", EAtFault::kError, "AT+APN=new\r\n", "\r\nERROR\r\n", "cmnet"},
    {"Silent", "AT+APN", EAtFault::kSilent, "AT+APN=new\r\n", "", "cmnet"},
    {"OkAndError", "AT+APN", EAtFault::kOkAndError, "AT+APN=new\r\n", "\r\nOK\r\n\r\nERROR\r\n", "new"},
    {"PrefixMatches", "AT+AP*", EAtFault::kError, "AT+APN=new\r\n", "\r\nERROR\r\n", "cmnet"},
    {"ExactDoesNotMatchLonger", "AT+AP", EAtFault::kError, "AT+APN=new\r\n", "\r\nOK\r\n", "new"},
    {"OtherCommandUntouched", "AT+MULTISER*", EAtFault::kError, "AT+APN=new\r\n", "\r\nOK\r\n", "new"},
    {"DirectEntryError", "---", EAtFault::kError, "---", "\r\nCMD ERROR\r\n", "cmnet"},
    {"ProbeSilent", "AT", EAtFault::kSilent, "AT\r\n", "", "cmnet"},
    {"ProbeSilenceSparesOthers", "AT", EAtFault::kSilent, "AT+APN=new\r\n", "\r\nOK\r\n", "new"},
};

class CFaultTest : public ::testing::TestWithParam<CFaultCase> {};

TEST_P(CFaultTest, AnswersAndActsAsChosen) {
  const CFaultCase& c = GetParam();
  CAtDevice device(devsim::RtuFixture(), ConfigMode());
  device.SetFault(c.pattern, c.fault);
  EXPECT_EQ(Feed(device, c.sent), c.answer);
  EXPECT_EQ(Value(device, "AT+APN"), c.apnAfter);
  // The probe answered after ClearFault shows that the rule is gone, including for the cases that
  // put the fault on "AT" itself.
  device.ClearFault(c.pattern);
  EXPECT_EQ(Feed(device, "AT\r\n"), "\r\nOK\r\n");
}

INSTANTIATE_TEST_SUITE_P(Rtu, CFaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AtDeviceFaults, PrefixRuleHitsEveryInstance) {
  CAtDevice device(devsim::RtuFixture(), ConfigMode());
  device.SetFault("AT+MULTISER*", EAtFault::kError);
  // MULTIPORT01 shares the "AT+MULTI" start but not the pattern, so only the two MULTISER lines
  // are refused.
  EXPECT_EQ(Feed(device, "AT+MULTISER01=1\r\nAT+MULTISER10=1\r\nAT+MULTIPORT01=1\r\n"),
            "\r\nERROR\r\n\r\nERROR\r\n\r\nOK\r\n");
  device.ClearFaults();
  EXPECT_EQ(Feed(device, "AT+MULTISER01=1\r\n"), "\r\nOK\r\n");
}

TEST(AtDeviceFaults, AnswersOnlyFromTheThirdAttempt) {
  CAtDevice device(devsim::RtuFixture(), ConfigMode());
  // Only matching commands count as attempts: the first and second AT get silence, AT+VER in
  // between does not count, and from the third AT on every AT is answered.
  device.SetFault("AT", EAtFault::kAnswerFromAttempt, 3);
  EXPECT_EQ(Feed(device, "AT\r\n"), "");
  EXPECT_EQ(Feed(device, "AT+VER\r\n"), "\r\nRTU V3.2.1 2024-03-18\r\n\r\nOK\r\n");  // not counted
  EXPECT_EQ(Feed(device, "AT\r\n"), "");
  EXPECT_EQ(Feed(device, "AT\r\n"), "\r\nOK\r\n");
  EXPECT_EQ(Feed(device, "AT\r\n"), "\r\nOK\r\n");
}

TEST(AtDeviceFaults, EchoPrecedesTheAnswer) {
  CAtDevice device(devsim::RtuFixture(), ConfigMode());
  device.SetEcho(true);
  // The echo repeats the received text, CR and LF included, before the answer.
  EXPECT_EQ(Feed(device, "AT\r\n"), "AT\r\n\r\nOK\r\n");
  EXPECT_EQ(Feed(device, "---", true), "---\r\nCMD OK\r\n");
  device.SetFault("AT+APN", EAtFault::kSilent);
  EXPECT_EQ(Feed(device, "AT+APN=x\r\n"), "");  // a silent device prints nothing at all
}

// NUL bytes may arrive anywhere between lines; with them taken out (or read
// as blanks, as the programs do) the answer must still be found.
TEST(AtDeviceFaults, NulBytesSitBetweenLinesAndLeaveTheTextsIntact) {
  CAtDevice device(devsim::RtuFixture(), ConfigMode());
  device.SetNulBytes(true);
  std::string ok = Feed(device, "AT\r\n");
  EXPECT_NE(ok.find('\0'), std::string::npos);
  std::string blanks = ok;
  for (char& c : blanks) c = c == '\0' ? ' ' : c;
  EXPECT_NE(blanks.find("\r\nOK\r\n"), std::string::npos);

  std::string listing = Feed(device, "AT+SHOW\r\n");
  std::string stripped;
  for (char c : listing) {
    if (c != '\0') stripped.push_back(c);
  }
  // The listing must be more than 700 bytes longer than its stripped form, so the NUL bytes are
  // spread through it and not limited to a few.
  EXPECT_GT(listing.size(), stripped.size() + 700);
  // Without its NUL bytes, the answer is exactly the listing between a leading CRLF and the
  // closing OK.
  EXPECT_EQ(stripped, "\r\n" + device.ListingText() + "\r\nOK\r\n");
  for (char& c : listing) c = c == '\0' ? ' ' : c;
  EXPECT_NE(listing.find("\r\nOK\r\n"), std::string::npos);
}

TEST(AtDeviceFaults, ByteByByteEqualsWholeWithFaultsOn) {
  // The script mixes a stray poke, a CR-only line end, direct entry, a listing and an unknown
  // command, so equality means echo, NUL placement and fault answers must not depend on how the
  // input is split.
  const std::string script = "SAT\r\nAT+APN=x\r\n---AT+MULTISER02=9\rAT+SHOW\r\nAT+NOPE\r\n";
  CAtDevice whole(devsim::RtuFixture(), ConfigMode());
  CAtDevice bytewise(devsim::RtuFixture(), ConfigMode());
  for (CAtDevice* device : {&whole, &bytewise}) {
    device->SetEcho(true);
    device->SetNulBytes(true);
    device->SetFault("AT+MULTISER*", EAtFault::kOkAndError);
  }
  EXPECT_EQ(Feed(whole, script), Feed(bytewise, script, true));
}

}  // namespace
