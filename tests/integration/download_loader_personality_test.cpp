// The simulated boot loader on its own: restart, greeting, frame checks,
// fault switches and the image file, fed in one block and byte by byte.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "sim/loader_personality.h"

namespace {

using devsim::CLoaderOptions;
using devsim::CLoaderPersonality;
using devsim::EBlockFault;
using devsim::ELoaderVariant;

// Gathers everything the loader sends into one string, so each test can compare the exact bytes it
// answered, in order.
class CCollect : public devsim::CDeviceOutput {
 public:
  void Send(const std::string& bytes) override { sent += bytes; }
  std::string sent;
};

// Builds a frame in the layout the hand-written cases use: 0x02, a two-byte length, the data, a
// one-byte check and the given end byte. With sum true the check is the byte sum modulo 256,
// otherwise the XOR of all data bytes. For data 01 02 03 the sum gives 06 and the XOR gives 00.
std::string Frame(const std::string& data, bool sum, uint8_t end) {
  uint8_t check = 0;
  for (char c : data) {
    check = sum ? static_cast<uint8_t>(check + static_cast<uint8_t>(c))
                : static_cast<uint8_t>(check ^ static_cast<uint8_t>(c));
  }
  std::string f = "\x02";
  // The high byte goes first: a 4096-byte block gives 0x10 then 0x00.
  f += static_cast<char>(data.size() >> 8);
  f += static_cast<char>(data.size() & 0xFF);
  f += data;
  f += static_cast<char>(check);
  f += static_cast<char>(end);
  return f;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class LoaderPersonalityTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the six trailing X characters in place, so the template has to sit in a
    // writable buffer.
    std::string dir = "/tmp/loader_personality_" + std::string(6, 'X');  // mkdtemp's template
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    // dir_ is set only after mkdtemp succeeded, which is what TearDown tests before it deletes
    // anything.
    dir_ = dir;
  }
  void TearDown() override {
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string ImagePath() const { return dir_ + "/received.bin"; }

  // Greeted and confirmed, ready for frames.
  std::string Handshake(CLoaderPersonality& loader, CCollect& out) {
    // "P" greets and "\x06" confirms. The returned string is the loader's whole answer so far,
    // which the frame cases expect to be just "P".
    loader.OnReceived("P", out);
    loader.OnReceived("\x06", out);
    return out.sent;
  }

  std::string dir_;
};

TEST_F(LoaderPersonalityTest, ARunOfPokesRestartsItIntoTheLoader) {
  CLoaderOptions options;
  options.restartDelayMs = 0;
  CLoaderPersonality loader(ELoaderVariant::kRtu, ImagePath(), options);
  CCollect out;
  // Two pokes and a tick are not enough to restart it. After the stray byte, the "P" and the
  // following "PP" make three in a row, and those are enough.
  loader.OnReceived("PP", out);
  // The restart happens on a tick, not on receipt; restartDelayMs 0 lets the first tick act.
  loader.OnTick(std::chrono::steady_clock::now(), out);
  EXPECT_FALSE(loader.InLoader());
  loader.OnReceived("xP", out);  // a stray byte breaks the run
  loader.OnReceived("PP", out);
  loader.OnTick(std::chrono::steady_clock::now(), out);
  EXPECT_TRUE(loader.InLoader());
  // Entering the loader sends nothing. The banner comes only on "B", and the greeting only on a
  // later "P".
  EXPECT_EQ(out.sent, "");
  loader.OnReceived("B", out);
  EXPECT_EQ(out.sent, "boot update\r\n");
  loader.OnReceived("P", out);
  EXPECT_EQ(out.sent, "boot update\r\nP");
  // Pokes sent before the loader was entered do not count as greetings.
  EXPECT_EQ(loader.Greetings(), 1);
}

TEST_F(LoaderPersonalityTest, RequiredBootAnnounceHoldsTheGreetingBack) {
  CLoaderOptions options;
  // startInLoader skips the restart run. requireBootAnnounce leaves pokes unanswered until a "B"
  // has come, as the silent "PPP" shows.
  options.startInLoader = true;
  options.requireBootAnnounce = true;
  CLoaderPersonality loader(ELoaderVariant::kRtu, ImagePath(), options);
  CCollect out;
  loader.OnReceived("PPP", out);
  EXPECT_EQ(out.sent, "");
  // Within one chunk, "B" prints the banner and the "P" after it is then greeted.
  loader.OnReceived("BP", out);
  EXPECT_EQ(out.sent, "boot update\r\nP");
}

struct CFrameCase {
  const char* name;
  ELoaderVariant variant;
  std::string frame;
  char answer;
};

TEST_F(LoaderPersonalityTest, FramesAreCheckedAndAnswered) {
  // 4096 bytes is a full block. The "short block marked more" case shows that end byte 0x17 is
  // accepted only after a full block.
  const std::string full(4096, 'f');
  // RTU checks by XOR and DTU by sum, so the same bytes pass one variant and fail the other. 0x05
  // accepts a frame and 0x06 refuses it. Lengths 0 and 4097 (0x10 0x01) are refused from the
  // header alone.
  const std::vector<CFrameCase> cases = {
      {"RTU 01 02 03 check 00", ELoaderVariant::kRtu, std::string("\x02\x00\x03\x01\x02\x03\x00\x03", 8), 0x05},
      {"DTU 01 02 03 check 06", ELoaderVariant::kDtu, std::string("\x02\x00\x03\x01\x02\x03\x06\x03", 8), 0x05},
      {"RTU given the DTU check", ELoaderVariant::kRtu, std::string("\x02\x00\x03\x01\x02\x03\x06\x03", 8), 0x06},
      {"DTU given the RTU check", ELoaderVariant::kDtu, std::string("\x02\x00\x03\x01\x02\x03\x00\x03", 8), 0x06},
      {"full block, more follow", ELoaderVariant::kRtu, Frame(full, false, 0x17), 0x05},
      {"short block marked more", ELoaderVariant::kRtu, Frame("abc", false, 0x17), 0x06},
      {"wrong end byte", ELoaderVariant::kDtu, Frame("abc", true, 0x04), 0x06},
      {"length 0", ELoaderVariant::kRtu, std::string("\x02\x00\x00", 3), 0x06},
      {"length 4097", ELoaderVariant::kRtu, std::string("\x02\x10\x01", 3), 0x06},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CLoaderOptions options;
    options.startInLoader = true;
    // A fresh loader for each case, so a refusal cannot carry state into the next case.
    CLoaderPersonality loader(c.variant, ImagePath(), options);
    CCollect out;
    ASSERT_EQ(Handshake(loader, out), "P");
    loader.OnReceived(c.frame, out);
    EXPECT_EQ(out.sent, std::string("P") + c.answer);
    // A refusal sends the loader back to waiting for a greeting poke.
    if (c.answer == 0x06) {
      // After a refusal a single "P" is greeted again, with no restart run.
      loader.OnReceived("P", out);
      EXPECT_EQ(out.sent.back(), 'P');
    }
  }
}

TEST_F(LoaderPersonalityTest, ImageArrivesInTheFileWhicheverWayTheBytesAreCut) {
  std::string image;
  // 8199 bytes: two full 4096-byte blocks marked 0x17 and a 7-byte last block marked 0x03.
  for (int i = 0; i < 4096 * 2 + 7; ++i) image += static_cast<char>(i * 31 + (i >> 9));
  std::string wire = Frame(image.substr(0, 4096), true, 0x17) + Frame(image.substr(4096, 4096), true, 0x17) +
                     Frame(image.substr(8192), true, 0x03);
  // The cuts are the whole wire at once, single bytes, 7 bytes (which splits headers), and 4101
  // bytes, exactly one full frame (1 + 2 + 4096 + 1 + 1).
  for (std::size_t cut : {wire.size(), std::size_t{1}, std::size_t{7}, std::size_t{4101}}) {
    SCOPED_TRACE(cut);
    CLoaderOptions options;
    options.startInLoader = true;
    CLoaderPersonality loader(ELoaderVariant::kDtu, ImagePath(), options);
    CCollect out;
    Handshake(loader, out);
    for (std::size_t at = 0; at < wire.size(); at += cut) loader.OnReceived(wire.substr(at, cut), out);
    // One 0x05 for each of the three frames, after the greeting's "P".
    EXPECT_EQ(out.sent, "P\x05\x05\x05");
    EXPECT_EQ(loader.ImagesCompleted(), 1);
    EXPECT_EQ(loader.LastImage(), image);
    EXPECT_EQ(ReadFile(ImagePath()), image);
    EXPECT_EQ(loader.FileError(), "");
    EXPECT_FALSE(loader.InLoader());  // runs the new firmware
    // Removing the file makes the next cut's file check prove only that cut's writes.
    std::remove(ImagePath().c_str());
  }
}

TEST_F(LoaderPersonalityTest, BlockFaultsApplyToTheirBlockOnly) {
  struct CCase {
    EBlockFault fault;
    std::string text;
    std::string answer;  // to block 2
  };
  const CCase cases[] = {
      {EBlockFault::kNegative, "", "\x06"},
      {EBlockFault::kSilent, "", ""},
      {EBlockFault::kText, "err_input_1\r\n", "err_input_1\r\n"},
  };
  const std::string block(4096, 'b');
  for (const auto& c : cases) {
    CLoaderOptions options;
    options.startInLoader = true;
    CLoaderPersonality loader(ELoaderVariant::kRtu, ImagePath(), options);
    // Block 1 is still answered with 0x05; only the second frame meets the fault.
    loader.SetBlockFault(2, c.fault, 1, c.text);
    CCollect out;
    Handshake(loader, out);
    loader.OnReceived(Frame(block, false, 0x17), out);
    loader.OnReceived(Frame(block, false, 0x17), out);
    // kNegative answers 0x06, kSilent answers nothing, and kText prints the given text instead of
    // an answer.
    EXPECT_EQ(out.sent, "P\x05" + c.answer);
    // Once only: after a new greeting block 2 is taken.
    out.sent.clear();
    // After the silent fault the test sends the end frame with no new handshake and still expects
    // 0x05. After the other faults it greets again and resends block 2.
    if (c.fault != EBlockFault::kSilent) Handshake(loader, out);
    if (c.fault != EBlockFault::kSilent) loader.OnReceived(Frame(block, false, 0x17), out);
    loader.OnReceived(Frame("end", false, 0x03), out);
    // Only the last byte is compared, because the bytes before it differ from case to case.
    EXPECT_EQ(out.sent.substr(out.sent.size() - 1), "\x05");
    EXPECT_EQ(loader.ImagesCompleted(), 1);
  }
}

TEST_F(LoaderPersonalityTest, GreetingErrorIsPrintedInsteadOfTheGreeting) {
  CLoaderOptions options;
  options.startInLoader = true;
  CLoaderPersonality loader(ELoaderVariant::kDtu, ImagePath(), options);
  // The first poke gets the error text instead of the greeting; the second poke gets the plain
  // "P".
  loader.SetGreetingError("err_busy\r\n", 1);
  CCollect out;
  loader.OnReceived("P", out);
  loader.OnReceived("P", out);
  EXPECT_EQ(out.sent, "err_busy\r\nP");
}

}  // namespace
