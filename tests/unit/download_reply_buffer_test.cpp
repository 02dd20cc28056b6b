// The loader reply buffer: markers split across reads, NUL bytes, the
// 100-byte carry and reads longer than the buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "download/loader_reply_buffer.h"

namespace {

// Passes the string's size explicitly, so embedded NUL bytes reach Append instead of ending the
// input.
void Feed(CLoaderReplyBuffer& buffer, const std::string& bytes) {
  buffer.Append(bytes.data(), bytes.size());
}

TEST(LoaderReplyBuffer, MarkerSplitAcrossTwoReadsIsFound) {
  CLoaderReplyBuffer buffer;
  // The first read ends in the middle of the marker. The whole marker appears only after the
  // second read joins it.
  Feed(buffer, "xxboot up");
  EXPECT_FALSE(buffer.Contains("boot update"));
  Feed(buffer, "date\r\n");
  EXPECT_TRUE(buffer.Contains("boot update"));
}

TEST(LoaderReplyBuffer, NulBytesBecomeBlanksAndDoNotHideLaterText) {
  CLoaderReplyBuffer buffer;
  Feed(buffer, std::string("\0\0ab\0", 5));
  Feed(buffer, std::string("err_\0", 5));
  EXPECT_TRUE(buffer.Contains("err_"));
  // Each NUL becomes one blank, so the five plus five bytes read back as ten characters.
  EXPECT_EQ(buffer.Text(), std::string("  ab err_ "));
}

TEST(LoaderReplyBuffer, ReadThatDoesNotFitKeepsTheNewest100BytesHeld) {
  CLoaderReplyBuffer buffer;
  std::string old(3950, 'a');
  old.replace(3950 - 6, 6, "boot u");  // the marker's start sits in the last 100 bytes
  // 3950 held bytes plus a 205-byte read makes 4155, over the 4096 limit. Only the newest 100 held
  // bytes stay ahead of the new read: 100 + 205 = 305.
  Feed(buffer, old);
  Feed(buffer, "pdate" + std::string(200, 'b'));
  EXPECT_TRUE(buffer.Contains("boot update"));
  EXPECT_EQ(buffer.Fill(), 100u + 205u);
}

TEST(LoaderReplyBuffer, TextOlderThanTheCarryIsDropped) {
  CLoaderReplyBuffer buffer;
  Feed(buffer, "err_" + std::string(3990, 'a'));
  Feed(buffer, std::string(200, 'b'));
  // "err_" starts 3990 bytes before the end of the first read. That is far outside the 100 bytes
  // carried when the 200-byte read does not fit.
  EXPECT_FALSE(buffer.Contains("err_"));
}

struct CLongReadCase {
  std::size_t heldBefore;
  std::size_t readLength;
};

TEST(LoaderReplyBuffer, LongReadKeepsItsEndAndNeverExceeds4096) {
  // The cases cover an empty buffer, a full one (4096 held), reads of 4096 and 4097 bytes, and one
  // read 65959 bytes long. In each case the read's last four bytes must survive.
  const CLongReadCase cases[] = {
      {0, 3997}, {50, 4000}, {3000, 4000}, {4096, 3997}, {10, 4096}, {10, 4097}, {0, 65959},
  };
  for (const auto& c : cases) {
    CLoaderReplyBuffer buffer;
    Feed(buffer, std::string(c.heldBefore, 'h'));
    std::string read(c.readLength, 'r');
    read.replace(read.size() - 4, 4, "err_");
    Feed(buffer, read);
    SCOPED_TRACE(std::to_string(c.heldBefore) + " + " + std::to_string(c.readLength));
    EXPECT_LE(buffer.Fill(), 4096u);
    EXPECT_TRUE(buffer.Contains("err_"));
    const auto text = buffer.Text();
    EXPECT_EQ(text.substr(text.size() - 4), "err_");
  }
}

// Feeding one byte per Append must give the same answers as one whole Append, including the input
// with a NUL and inputs longer than the buffer.
TEST(LoaderReplyBuffer, ByteByByteFindsWhatOneBlockFinds) {
  const std::vector<std::string> inputs = {
      "boot update", std::string("xx\0boot update\r\n", 16), "err_input_1", "boo t update",
      std::string(4000, '.') + "boot update", std::string(5000, '.') + "err_",
  };
  for (const auto& input : inputs) {
    for (const char* marker : {"boot update", "err_", "err_input_1"}) {
      CLoaderReplyBuffer whole;
      CLoaderReplyBuffer bytes;
      Feed(whole, input);
      for (char c : input) bytes.Append(&c, 1);
      EXPECT_EQ(whole.Contains(marker), bytes.Contains(marker)) << marker << " in " << input.size();
    }
  }
}

TEST(LoaderReplyBuffer, ClearEmptiesTheText) {
  CLoaderReplyBuffer buffer;
  Feed(buffer, "err_");
  // Clear drops all held text, and text fed afterwards starts from an empty buffer.
  buffer.Clear();
  EXPECT_EQ(buffer.Fill(), 0u);
  EXPECT_FALSE(buffer.Contains("err_"));
  Feed(buffer, "ok");
  EXPECT_EQ(buffer.Text(), "ok");
}

}  // namespace
