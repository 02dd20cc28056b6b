// The terminal receive buffer: the restart rule at its size, what the
// receive area redraws or appends, the two renderings and Save.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "support/temp_files.h"
#include "terminal/receive_buffer.h"
#include "terminal/terminal_render.h"

namespace {

constexpr int kSize = 524288;  // the terminal receive buffer's size

void Append(CTerminalReceiveBuffer& buffer, const std::string& bytes) {
  buffer.Append(bytes.data(), static_cast<int>(bytes.size()));
}

struct RestartCase {
  const char* name;
  int held;
  int read;
  bool restarts;
};

// A read restarts the buffer when held plus read exceeds kSize. For example, kSize-288 held plus
// 289 read is kSize+1, so it restarts. Filling exactly to kSize does not restart. After a restart
// the buffer holds only the new read, cut to its first kSize bytes.
TEST(TerminalReceiveBuffer, ReadThatDoesNotFitRestartsTheBuffer) {
  const RestartCase cases[] = {
      {"fills exactly", kSize - 1, 1, false},
      {"one byte over", kSize, 1, true},
      {"straddles the end", kSize - 288, 289, true},
      {"read of the whole size into an empty buffer", 0, kSize, false},
      {"read larger than the buffer keeps its first bytes", 0, kSize + 1, true},
      {"large read onto held bytes", 100, kSize + 50, true},
  };
  for (const RestartCase& c : cases) {
    CTerminalReceiveBuffer buffer;
    const std::string old(c.held, 'o');
    std::string read(c.read, 'n');
    // 'F' marks the first byte of the read, so a restart must keep the start of the read rather
    // than its end.
    read.front() = 'F';
    Append(buffer, old);
    Append(buffer, read);
    const std::string expected = c.restarts ? read.substr(0, std::min(c.read, kSize)) : old + read;
    EXPECT_EQ(buffer.Fill(), static_cast<int>(expected.size())) << c.name;
    EXPECT_TRUE(buffer.Snapshot() == expected) << c.name;  // no 512 KiB diff on failure
  }
}

TEST(TerminalReceiveBuffer, EmptyReadChangesNothing) {
  CTerminalReceiveBuffer buffer;
  Append(buffer, "ab");
  buffer.Append("", 0);
  EXPECT_EQ(buffer.Snapshot(), "ab");
}

TEST(TerminalReceiveBuffer, ReceivingFlagFollowsStartAndStop) {
  CTerminalReceiveBuffer buffer;
  EXPECT_FALSE(buffer.IsReceiving());
  buffer.StartReceive();
  EXPECT_TRUE(buffer.IsReceiving());
  buffer.StopReceive();
  EXPECT_FALSE(buffer.IsReceiving());
}

// One step of the page: something happens to the buffer, then the page asks
// what to show with the mark it keeps.
struct DisplayStep {
  const char* name;
  void (*act)(CTerminalReceiveBuffer& buffer, CDisplayMark& mark);
  EDisplayChange change;
  std::string bytes;
};

// Each update is taken against the mark from the previous one. kAppend returns only the bytes past
// the mark. A restart, a Clear or ForceRedraw gives kRedraw with the whole buffer. The view
// rebuilt from these updates must equal Snapshot after every step.
TEST(TerminalReceiveBuffer, DisplayAppendsNewBytesAndRedrawsAfterRestartClearOrFormChange) {
  const DisplayStep steps[] = {
      {"nothing received", [](CTerminalReceiveBuffer&, CDisplayMark&) {}, EDisplayChange::kNone, ""},
      {"first read", [](CTerminalReceiveBuffer& b, CDisplayMark&) { Append(b, "AB"); },
       EDisplayChange::kAppend, "AB"},
      {"two reads between updates",
       [](CTerminalReceiveBuffer& b, CDisplayMark&) {
         Append(b, "C");
         Append(b, "D");
       },
       EDisplayChange::kAppend, "CD"},
      {"nothing new", [](CTerminalReceiveBuffer&, CDisplayMark&) {}, EDisplayChange::kNone, ""},
      {"display form changed", [](CTerminalReceiveBuffer&, CDisplayMark& m) { m.ForceRedraw(); },
       EDisplayChange::kRedraw, "ABCD"},
      {"clear", [](CTerminalReceiveBuffer& b, CDisplayMark&) { b.Clear(); }, EDisplayChange::kRedraw, ""},
      {"read after clear", [](CTerminalReceiveBuffer& b, CDisplayMark&) { Append(b, "xy"); },
       EDisplayChange::kAppend, "xy"},
      {"restart to a fill below the mark",
       [](CTerminalReceiveBuffer& b, CDisplayMark&) {
         // The held "xy" plus kSize-2 bytes fills the buffer exactly. "z" then restarts it at fill
         // 1, below the old mark of 2.
         Append(b, std::string(kSize - 2, 'f'));
         Append(b, "z");
       },
       EDisplayChange::kRedraw, "z"},
      // The fill after a restart can lie above the old mark: still a redraw,
      // never the new bytes past the old mark.
      {"restart to a fill above the mark",
       [](CTerminalReceiveBuffer& b, CDisplayMark&) {
         // From "z", kSize-1 bytes fills the buffer, and ten more restart it at fill 10, above the
         // old mark of 1. Comparing fill with the mark would wrongly append only "123456789".
         Append(b, std::string(kSize - 1, 'f'));
         Append(b, "0123456789");
       },
       EDisplayChange::kRedraw, "0123456789"},
      {"clear then a read past the old mark before the update",
       [](CTerminalReceiveBuffer& b, CDisplayMark&) {
         // The fill of 12 ends above the mark of 10, so only the Clear in between can make this a
         // redraw.
         b.Clear();
         Append(b, "abcdefghijkl");
       },
       EDisplayChange::kRedraw, "abcdefghijkl"},
  };
  CTerminalReceiveBuffer buffer;
  CDisplayMark mark;
  std::string shown;
  for (const DisplayStep& step : steps) {
    step.act(buffer, mark);
    const CDisplayUpdate update = buffer.TakeDisplayUpdate(mark);
    EXPECT_EQ(update.change, step.change) << step.name;
    EXPECT_TRUE(update.bytes == step.bytes) << step.name;
    EXPECT_EQ(update.fill, buffer.Fill()) << step.name;
    // The returned mark replaces the held one; without this every later update would be measured
    // from a stale position.
    mark = update.mark;
    if (update.change == EDisplayChange::kRedraw) shown.clear();
    shown += update.bytes;
    EXPECT_TRUE(shown == buffer.Snapshot()) << step.name;
  }
}

// The receive loop appends while the UI thread keeps updating its view; the
// view always ends equal to the buffer, across restarts.
TEST(TerminalReceiveBuffer, ViewFollowsAppendsFromAnotherThread) {
  CTerminalReceiveBuffer buffer;
  std::atomic<bool> loopDone{false};
  std::thread loop([&] {
    for (int i = 0; i < 400; ++i) {
      const int length = 1 + (i * 7919) % 20000;  // a restart about every 50 reads
      Append(buffer, std::string(length, static_cast<char>('a' + i % 26)));
    }
    loopDone.store(true);
  });
  CDisplayMark mark;
  std::string shown;
  auto show = [&] {
    const CDisplayUpdate update = buffer.TakeDisplayUpdate(mark);
    mark = update.mark;
    if (update.change == EDisplayChange::kRedraw) shown.clear();
    shown += update.bytes;
  };
  while (!loopDone.load()) show();
  loop.join();
  show();  // the notification of the last read
  EXPECT_TRUE(shown == buffer.Snapshot());
  EXPECT_GT(buffer.Fill(), 0);
}

struct RenderCase {
  const char* name;
  std::string bytes;
  std::string text;
  std::string hex;
};

TEST(TerminalRender, TextAndHexForms) {
  // The text form shows NUL as '#' and passes every other byte unchanged, so '#' itself can't be
  // told apart from NUL. The hex form writes two uppercase digits and a blank for each byte.
  const RenderCase cases[] = {
      {"NUL between letters", std::string("\x41\x00\x42", 3), "A#B", "41 00 42 "},
      {"high bytes and line ends", "\xFF\x0A\r\xA0", "\xFF\x0A\r\xA0", "FF 0A 0D A0 "},
      {"all NUL", std::string(2, '\0'), "##", "00 00 "},
      {"hash itself", "#", "#", "23 "},
      {"empty", "", "", ""},
  };
  for (const RenderCase& c : cases) {
    EXPECT_EQ(RenderText(c.bytes), c.text) << c.name;
    EXPECT_EQ(RenderHex(c.bytes), c.hex) << c.name;
    EXPECT_EQ(RenderBytes(c.bytes, EDisplayForm::kText), c.text) << c.name;
    EXPECT_EQ(RenderBytes(c.bytes, EDisplayForm::kHex), c.hex) << c.name;
  }
}

// Appending renderings of slices must give the rendering of the whole, or
// the incremental display would differ from a redraw.
TEST(TerminalRender, SlicesRenderLikeTheWhole) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  for (EDisplayForm form : {EDisplayForm::kText, EDisplayForm::kHex}) {
    std::string pieces;
    // Slices of 37 bytes don't line up with any boundary of the 256 byte values, so rendering must
    // not depend on where a slice starts.
    for (std::size_t at = 0; at < bytes.size(); at += 37) pieces += RenderBytes(bytes.substr(at, 37), form);
    EXPECT_EQ(pieces, RenderBytes(bytes, form));
  }
}

TEST(TerminalReceiveBuffer, SaveWritesExactlyTheRawBytes) {
  CTempDir dir("terminal");
  ASSERT_FALSE(dir.Path().empty());
  const std::string path = dir.File("log.txt");
  // The older, longer file shows that Save truncates before writing. Saving after Clear then
  // leaves the file empty.
  WriteWholeFile(path, "an older and longer log");
  CTerminalReceiveBuffer buffer;
  Append(buffer, std::string("\x41\x00\x42", 3));
  std::string error;
  ASSERT_TRUE(buffer.Save(path, error)) << error;
  EXPECT_EQ(ReadWholeFile(path), std::string("\x41\x00\x42", 3));

  buffer.Clear();
  ASSERT_TRUE(buffer.Save(path, error)) << error;
  EXPECT_EQ(ReadWholeFile(path), "");
}

TEST(TerminalReceiveBuffer, SaveFailureGivesTheReasonAndCreatesNothing) {
  CTempDir dir("terminal");
  ASSERT_FALSE(dir.Path().empty());
  // The parent directory is missing, so Save must fail with the system's reason and must not
  // create that directory.
  const std::string path = dir.File("missing/log.txt");
  CTerminalReceiveBuffer buffer;
  Append(buffer, "A");
  std::string error;
  EXPECT_FALSE(buffer.Save(path, error));
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

}  // namespace
