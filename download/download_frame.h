#pragma once
// The download frame of the boot loader protocol, as pure functions:
//   0x02, length high, length low, n data bytes, check byte, 0x17 or 0x03.
// Length and check byte cover the data bytes only.

#include <cstddef>
#include <cstdint>

constexpr uint8_t kFrameStart = 0x02;
constexpr uint8_t kFrameEndMore = 0x17;  // more blocks follow
constexpr uint8_t kFrameEndLast = 0x03;  // last block of the image
constexpr uint32_t kBlockSize = 4096;    // data bytes of a full frame
constexpr uint32_t kFrameOverhead = 5;   // start, two length bytes, check, end
constexpr uint32_t kMaxFrameSize = kBlockSize + kFrameOverhead;

enum class ECheckByteRule { kXor, kSum };

struct CBlockPlan {
  uint32_t length;  // data bytes in this block, 1..4096
  bool last;        // the block carries 0x03
};

uint8_t ComputeCheckByte(ECheckByteRule rule, const uint8_t* data, std::size_t length);

// The block that starts at `offset` of an image of `imageLength` bytes
// (offset < imageLength). An image whose length is a multiple of 4096 ends
// with a full block marked last.
CBlockPlan PlanBlock(uint32_t offset, uint32_t imageLength);

// Number of blocks of an image: ceil(length / 4096).
uint32_t CountBlocks(uint32_t imageLength);

// Writes the frame of `length` (1..4096) data bytes into `frame`, which holds
// at least kMaxFrameSize bytes. Returns the frame length, length + 5.
std::size_t BuildFrame(ECheckByteRule rule, const uint8_t* data, uint32_t length, bool last,
                       uint8_t* frame);
