// The download frame: block plan, check byte and the bytes of a frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "download/download_frame.h"

namespace {

// Fills a test image whose bytes don't repeat every 256 positions, because the high part i >> 8
// shifts the pattern. For example, i = 256 gives 1792 + 1 = 1793, kept as 0x01, where plain i * 7
// would give 0x00.
std::vector<uint8_t> Pattern(std::size_t length) {
  std::vector<uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  return bytes;
}

struct CCheckCase {
  std::vector<uint8_t> data;
  ECheckByteRule rule;
  uint8_t expected;
};

// Worked values: the XOR of 0x01, 0x02 and 0x03 cancels to 0x00, while their sum is 0x06. 0xFF +
// 0xFF = 0x1FE keeps only its low byte 0xFE, and 0x80 + 0x80 + 0x01 wraps to 0x01.
TEST(DownloadCheckByte, XorForRtuSumModulo256ForDtu) {
  const CCheckCase cases[] = {
      {{0x01, 0x02, 0x03}, ECheckByteRule::kXor, 0x00},
      {{0x01, 0x02, 0x03}, ECheckByteRule::kSum, 0x06},
      {{0xFF, 0xFF}, ECheckByteRule::kXor, 0x00},
      {{0xFF, 0xFF}, ECheckByteRule::kSum, 0xFE},
      {{0x80, 0x80, 0x01}, ECheckByteRule::kSum, 0x01},
      {{0xA5}, ECheckByteRule::kXor, 0xA5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComputeCheckByte(c.rule, c.data.data(), c.data.size()), c.expected)
        << "rule " << static_cast<int>(c.rule) << " size " << c.data.size();
  }
}

// Every frame of an image, built the way the engine walks it.
std::vector<std::vector<uint8_t>> FramesOf(const std::vector<uint8_t>& image, ECheckByteRule rule) {
  std::vector<std::vector<uint8_t>> frames;
  uint32_t offset = 0;
  for (;;) {
    // PlanBlock takes the current offset and the image size and gives the next block's length and
    // whether it is the last one. The loop stops only on that flag.
    CBlockPlan plan = PlanBlock(offset, static_cast<uint32_t>(image.size()));
    // 4101 bytes is the largest frame: 4096 data bytes plus the start byte, two length bytes, the
    // check byte and the end byte.
    std::vector<uint8_t> frame(4101);
    std::size_t n = BuildFrame(rule, image.data() + offset, plan.length, plan.last, frame.data());
    // BuildFrame returns how many bytes it wrote, so the vector is cut to that count.
    frame.resize(n);
    frames.push_back(frame);
    offset += plan.length;
    if (plan.last) break;
  }
  return frames;
}

struct CImageCase {
  std::size_t imageLength;
  std::vector<std::size_t> dataLengths;  // per frame
};

TEST(DownloadFrame, FrameSizesLengthBytesAndEndBytes) {
  const CImageCase cases[] = {
      {1, {1}},
      {4095, {4095}},
      {4096, {4096}},
      {4097, {4096, 1}},
      {8192, {4096, 4096}},
      {10000, {4096, 4096, 1808}},
      {1048575, std::vector<std::size_t>(255, 4096)},
  };
  for (const auto& c : cases) {
    std::vector<std::size_t> lengths = c.dataLengths;
    // 1048575 = 255 * 4096 + 4095, so the table holds the 255 full frames and the short last frame
    // is added here.
    if (c.imageLength == 1048575) lengths.push_back(4095);
    const auto image = Pattern(c.imageLength);
    for (auto rule : {ECheckByteRule::kXor, ECheckByteRule::kSum}) {
      const auto frames = FramesOf(image, rule);
      ASSERT_EQ(frames.size(), lengths.size()) << "image " << c.imageLength;
      std::size_t offset = 0;
      for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto& f = frames[i];
        const std::size_t n = lengths[i];
        SCOPED_TRACE("image " + std::to_string(c.imageLength) + " frame " + std::to_string(i));
        ASSERT_EQ(f.size(), n + 5);
        EXPECT_EQ(f[0], 0x02);
        // The length goes high byte first. For the 1808-byte frame of the 10000-byte image that is
        // 0x07, then 0x10.
        EXPECT_EQ(f[1], static_cast<uint8_t>(n >> 8));
        EXPECT_EQ(f[2], static_cast<uint8_t>(n & 0xFF));
        EXPECT_TRUE(std::equal(f.begin() + 3, f.begin() + 3 + n, image.begin() + offset));
        uint8_t check = 0;
        // The check byte is recomputed over the data bytes only, not over the start or length
        // bytes.
        for (std::size_t k = 0; k < n; ++k) {
          check = rule == ECheckByteRule::kXor ? static_cast<uint8_t>(check ^ image[offset + k])
                                               : static_cast<uint8_t>(check + image[offset + k]);
        }
        EXPECT_EQ(f[3 + n], check);
        // Only the last frame ends in 0x03; every earlier frame ends in 0x17.
        EXPECT_EQ(f[4 + n], i + 1 == frames.size() ? 0x03 : 0x17);
        offset += n;
      }
    }
  }
}

// 4096 is 0x1000, so a full frame's length bytes are 0x10 and 0x00. With last set, the end byte
// sits at index 4 + 4096.
TEST(DownloadFrame, FullFrameLengthBytesAre0x10And0x00) {
  const auto image = Pattern(4096);
  std::vector<uint8_t> frame(4101);
  ASSERT_EQ(BuildFrame(ECheckByteRule::kXor, image.data(), 4096, true, frame.data()), 4101u);
  EXPECT_EQ(frame[1], 0x10);
  EXPECT_EQ(frame[2], 0x00);
  EXPECT_EQ(frame[4100], 0x03);
}

// Example: 10000 needs 3 blocks (8192 bytes in two full blocks, 1808 in the third). 1048576 is
// exactly 256 blocks, and one byte fewer still needs 256.
TEST(DownloadFrame, BlockCountIsTheCeilingOfLengthOver4096) {
  const struct {
    uint32_t length;
    uint32_t blocks;
  } cases[] = {{1, 1}, {4095, 1}, {4096, 1}, {4097, 2}, {10000, 3}, {1048575, 256}, {1048576, 256}};
  for (const auto& c : cases) EXPECT_EQ(CountBlocks(c.length), c.blocks) << c.length;
}

}  // namespace
