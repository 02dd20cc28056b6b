#pragma once
// What the boot loader has said lately, as one searchable text: reads are
// appended, NUL bytes become blanks, and when a read does not fit the newest
// bytes held are carried to the front so that a marker split across two
// reads ("boot ", "update") is still found. Not thread-safe; the engine
// guards it.

#include <array>
#include <cstddef>
#include <string_view>

class CLoaderReplyBuffer {
 public:
  static constexpr std::size_t kCapacity = 4096;  // text bytes, a NUL follows
  static constexpr std::size_t kCarry = 100;      // bytes kept when a read does not fit

  void Append(const char* bytes, std::size_t length);
  bool Contains(std::string_view marker) const;
  void Clear();
  std::size_t Fill() const { return fill_; }
  std::string_view Text() const { return std::string_view(text_.data(), fill_); }

 private:
  std::array<char, kCapacity + 1> text_{};
  std::size_t fill_ = 0;
};
