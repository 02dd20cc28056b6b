// The AT exchange against a scripted port: what goes on the line, how replies
// are recognised, and how the receive buffer is bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/log_text.h"
#include "configurator/exchange.h"
#include "rtu_configurator/rtu_catalogue.h"

namespace {

class CScriptedPort : public CBytePort {
 public:
  bool open = true;
  int shortBy = 0;
  std::string written;
  // Chunks the "device" answers with, handed to the exchange as the receive
  // loop would, right after the command was written.
  std::vector<std::string> reply;
  CExchange* exchange = nullptr;

  bool IsOpen() const override { return open; }
  int WriteData(const void* bytes, int length) override {
    written.append(static_cast<const char*>(bytes), length);
    for (const std::string& chunk : reply) exchange->AcceptReply(chunk.data(), static_cast<int>(chunk.size()));
    return length - shortBy;
  }
};

struct ExchangeFixture : ::testing::Test {
  CRtuCatalogue catalogue;
  CScriptedPort port;
  CExchange exchange{port, catalogue, CTimingProfile::Short(), CExchange::kRtuSizes, "banner\r\n"};
  ExchangeFixture() { port.exchange = &exchange; }
};

struct ReplyCase {
  const char* name;
  int key;
  int instance;
  std::vector<std::string> reply;
  int result;
  const char* wire;  // what must have been written
};

TEST_F(ExchangeFixture, RepliesAndResults) {
  catalogue.SetValue(12, 0, "cmnet");
  const std::string nul("\0\0\r\nOK\r\n", 8);
  const ReplyCase cases[] = {
      {"ok", 12, 0, {"\r\nOK\r\n"}, 1, "AT+APN=cmnet\r\n"},
      {"error", 12, 0, {"\r\nERROR\r\n"}, 0, "AT+APN=cmnet\r\n"},
      {"both texts count as error", 12, 0, {"\r\nOK\r\n\r\nERROR\r\n"}, 0, "AT+APN=cmnet\r\n"},
      {"error then ok is still error", 12, 0, {"\r\nERROR\r\n", "\r\nOK\r\n"}, 0, "AT+APN=cmnet\r\n"},
      {"split reply", 79, 0, {"\r\nO", "K\r\n"}, 1, "AT\r\n"},
      {"NUL bytes before the reply", 79, 0, {nul}, 1, "AT\r\n"},
      {"silence", 79, 0, {}, 0, "AT\r\n"},
      {"direct entry has no line end", 80, 0, {"\r\nCMD OK\r\n"}, 1, "---"},
      {"direct entry wants CMD OK", 80, 0, {"\r\nOK\r\n"}, 0, "---"},
      {"instance equal to count", 12, 1, {"\r\nOK\r\n"}, 0, ""},
      {"no entry", 34, 0, {"\r\nOK\r\n"}, 0, ""},
      {"listing parsed", 72, 0, {"\r\nModem Apn: x\r\n", "\r\nOK\r\n"}, 1, "AT+SHOW\r\n"},
      {"listing without a value fails", 72, 0, {"\r\nOK\r\n"}, 0, "AT+SHOW\r\n"},
  };
  for (const ReplyCase& c : cases) {
    port.written.clear();
    port.reply = c.reply;
    std::string sent = "stale";
    EXPECT_EQ(exchange.SendCommand(c.key, c.instance, sent), c.result) << c.name;
    EXPECT_EQ(port.written, c.wire) << c.name;
    EXPECT_EQ(sent, c.result ? std::string(c.wire) : std::string()) << c.name;
  }
}

TEST_F(ExchangeFixture, OneByteChunksGiveTheSameReplyAsOneBlock) {
  const std::string reply = "\r\nModem Apn: cmnet\r\nSim No: 139\r\n\r\nOK\r\n";
  port.reply = {reply};
  std::string sent;
  ASSERT_EQ(exchange.SendCommand(72, 0, sent), 1);
  const std::string whole = exchange.ReplyText();
  CRtuCatalogue other;
  CScriptedPort bytePort;
  CExchange byByte{bytePort, other, CTimingProfile::Short(), CExchange::kRtuSizes, ""};
  bytePort.exchange = &byByte;
  for (char ch : reply) bytePort.reply.push_back(std::string(1, ch));
  ASSERT_EQ(byByte.SendCommand(72, 0, sent), 1);
  EXPECT_EQ(byByte.ReplyText(), whole);
  EXPECT_EQ(other.GetValue(12, 0), "cmnet");
  EXPECT_EQ(other.GetValue(1, 0), "139");
}

TEST_F(ExchangeFixture, ClosedPortOrShortWriteFailsWithoutWaiting) {
  port.reply = {"\r\nOK\r\n"};
  std::string sent;
  port.open = false;
  EXPECT_EQ(exchange.SendCommand(79, 0, sent), 0);
  EXPECT_EQ(port.written, "");
  port.open = true;
  port.shortBy = 1;
  EXPECT_EQ(exchange.SendCommand(79, 0, sent), 0);
  EXPECT_EQ(sent, "");
}

TEST_F(ExchangeFixture, NulBytesBecomeBlanksAndDoNotHideLaterText) {
  const std::string chunk("ab\0cd\0\r\nOK", 10);
  exchange.AppendReceived(chunk.data(), static_cast<int>(chunk.size()));
  EXPECT_EQ(exchange.ReplyText(), "ab cd \r\nOK");
  EXPECT_TRUE(exchange.ReceivedContains("\r\nOK"));
}

struct CutCase {
  const char* name;
  CExchangeSizes sizes;
  int held;
  int chunk;
  int expectedLength;
  int keptOld;  // how many of the old characters stay in front
};

TEST(ExchangeBuffer, CutKeepsNewestCharacters) {
  const CutCase cases[] = {
      {"fits exactly", {65960, 200}, 65860, 100, 65960, 65860},
      {"rtu cut", {65960, 200}, 65900, 100, 300, 200},
      {"dtu cut", {13096, 100}, 13000, 200, 300, 100},
      {"cut with fewer held than kept", {1000, 200}, 150, 900, 1000, 100},
      {"chunk larger than buffer", {1000, 200}, 500, 5000, 1000, 0},
  };
  for (const CutCase& c : cases) {
    CRtuCatalogue catalogue;
    CScriptedPort port;
    CExchange exchange{port, catalogue, CTimingProfile::Short(), c.sizes, ""};
    const std::string old = std::string(c.held - 1, 'o') + "O";  // last old char marked
    std::string chunk(c.chunk, 'n');
    chunk.back() = 'N';
    exchange.AppendReceived(old.data(), static_cast<int>(old.size()));
    exchange.AppendReceived(chunk.data(), static_cast<int>(chunk.size()));
    const std::string text = exchange.ReplyText();
    ASSERT_EQ(static_cast<int>(text.size()), c.expectedLength) << c.name;
    EXPECT_EQ(text.back(), 'N') << c.name;  // the newest byte always survives
    if (c.keptOld > 0) {
      EXPECT_EQ(text[c.keptOld - 1], 'O') << c.name;
    }
    EXPECT_EQ(text.find('N'), text.size() - 1) << c.name;
  }
}

TEST(LogText, LineFormResetAndEmptyMessages) {
  std::time_t now = 1714558830;  // fixed instant; the stamp is local time
  CLogText log("*****banner******\r\n", [&] { return now; });
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);

  log.Append("");
  EXPECT_EQ(log.Text(), "*****banner******\r\n");
  log.Append("AT+VER\r\n");
  EXPECT_EQ(log.Text(), std::string("*****banner******\r\n<Time:") + stamp + ">:AT+VER\r\n");

  // Once the text reaches 1048576 characters it starts over, without banner.
  while (log.Text().size() < 1048576) log.Append(std::string(4096, 'x') + "\r\n");
  log.Append("next\r\n");
  EXPECT_EQ(log.Text(), std::string("<Time:") + stamp + ">:next\r\n");
  log.Clear();
  EXPECT_EQ(log.Text(), "");
}

// The view mirrors the log from what it is handed: the text as it stands when
// attached, then one call per line, never the whole text again.
TEST_F(ExchangeFixture, LogSinkGetsTextOnAttachThenEachLine) {
  struct CSink : CLogSink {
    std::vector<std::string> calls;
    void OnLogCleared() override { calls.push_back("<cleared>"); }
    void OnLogAppended(const std::string& text) override { calls.push_back(text); }
  } sink;
  exchange.SetLogSink(&sink);
  exchange.AppendLog("Set Success\r\n\r\n");
  exchange.ClearLog();
  exchange.AppendLog("AT\r\n");
  exchange.SetLogSink(nullptr);
  exchange.AppendLog("unseen\r\n");
  ASSERT_EQ(sink.calls.size(), 5u);
  EXPECT_EQ(sink.calls[0], "<cleared>");
  EXPECT_EQ(sink.calls[1].rfind("banner\r\n", 0), 0u);
  EXPECT_EQ(sink.calls[2].rfind("<Time:", 0), 0u);
  EXPECT_EQ(sink.calls[2].substr(sink.calls[2].size() - 17), ">:Set Success\r\n\r\n");
  EXPECT_EQ(sink.calls[3], "<cleared>");
  EXPECT_EQ(sink.calls[4].substr(sink.calls[4].size() - 6), ">:AT\r\n");
}

// A reply that holds both texts, delivered by another thread while the
// command waits: the waiter must never take it as OK. The filler of line
// ends makes the search for the error text slow, so a recogniser that woke
// the waiter on the OK text before looking for the error text loses the race.
TEST(ExchangeRace, BothTextsInOneChunkAreAnErrorForAWaitingCommand) {
  CRtuCatalogue catalogue;
  struct CLatePort : CBytePort {
    CExchange* exchange = nullptr;
    std::string reply;
    std::thread deliverer;
    bool IsOpen() const override { return true; }
    int WriteData(const void*, int length) override {
      deliverer = std::thread([this] { exchange->AcceptReply(reply.data(), static_cast<int>(reply.size())); });
      return length;
    }
  } port;
  CTimingProfile timing = CTimingProfile::Short();
  timing.minTimeoutMs = 5000;
  CExchange exchange(port, catalogue, timing, CExchange::kRtuSizes, "banner\r\n");
  port.exchange = &exchange;
  std::string filler;
  while (filler.size() < 60000) filler += "\r\n";
  port.reply = "\r\nOK\r\n" + filler + "\r\nERROR\r\n";
  int okResults = 0;
  for (int i = 0; i < 100; ++i) {
    std::string sent;
    if (exchange.SendCommand(79, 0, sent) != 0) ++okResults;
    port.deliverer.join();
  }
  EXPECT_EQ(okResults, 0);
}

// A stop that comes after SendCommand looked for one but before it armed
// its wait must still end the wait at once, not after the command's time-out.
TEST(ExchangeRace, StopJustBeforeTheWaitIsNotLost) {
  struct CStoppingCatalogue : CRtuCatalogue {
    CExchange* exchange = nullptr;
    bool BuildCommand(int key, int instance, std::string& text) const override {
      // Runs inside SendCommand between its first look at the stop and the wait.
      if (exchange) exchange->Shutdown();
      return CRtuCatalogue::BuildCommand(key, instance, text);
    }
  } catalogue;
  struct CSilentPort : CBytePort {
    bool IsOpen() const override { return true; }
    int WriteData(const void*, int length) override { return length; }
  } port;
  // The listing's own time-out, 15 s in the programs.
  CExchange exchange(port, catalogue, CTimingProfile::Specified(), CExchange::kRtuSizes, "banner\r\n");
  catalogue.exchange = &exchange;
  std::string sent;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(exchange.SendCommand(72, 0, sent), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
