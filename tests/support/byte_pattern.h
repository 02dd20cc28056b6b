#pragma once
// An image whose bytes do not repeat in step with the frame size, so that a
// block sent twice, skipped or shifted shows up in a byte-exact comparison.

#include <cstddef>
#include <cstdint>
#include <string>

inline std::string Pattern(std::size_t length, unsigned seed = 7) {
  std::string bytes(length, '\0');
  uint32_t x = seed;
  for (auto& b : bytes) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<char>(x >> 24);
  }
  return bytes;
}
