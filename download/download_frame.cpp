/*
 * Builds the loader's download frames: PlanBlock cuts the image into blocks of at most 4096 bytes,
 * BuildFrame wraps each block in start, length, check and end bytes, and ComputeCheckByte gives
 * the check by XOR or by a sum that wraps modulo 256.
 */
#include "download/download_frame.h"

#include <cstring>

uint8_t ComputeCheckByte(ECheckByteRule rule, const uint8_t* data, std::size_t length) {
  uint8_t check = 0;
  if (rule == ECheckByteRule::kXor) {
    for (std::size_t i = 0; i < length; ++i) check ^= data[i];
  } else {
    for (std::size_t i = 0; i < length; ++i) check = static_cast<uint8_t>(check + data[i]);
  }
  return check;
}

CBlockPlan PlanBlock(uint32_t offset, uint32_t imageLength) {
  // Strictly below: a full block that reaches the end exactly is the last one.
  if (static_cast<uint64_t>(offset) + kBlockSize < imageLength) return {kBlockSize, false};
  return {imageLength - offset, true};
}

uint32_t CountBlocks(uint32_t imageLength) {
  return static_cast<uint32_t>((static_cast<uint64_t>(imageLength) + kBlockSize - 1) / kBlockSize);
}

std::size_t BuildFrame(ECheckByteRule rule, const uint8_t* data, uint32_t length, bool last,
                       uint8_t* frame) {
  frame[0] = kFrameStart;
  frame[1] = static_cast<uint8_t>(length >> 8);
  frame[2] = static_cast<uint8_t>(length & 0xFF);
  std::memcpy(frame + 3, data, length);
  frame[3 + length] = ComputeCheckByte(rule, data, length);
  frame[4 + length] = last ? kFrameEndLast : kFrameEndMore;
  return length + kFrameOverhead;
}
