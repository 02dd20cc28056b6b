#include "download/loader_reply_buffer.h"

#include <algorithm>
#include <cstring>

void CLoaderReplyBuffer::Append(const char* bytes, std::size_t length) {
  if (length == 0) return;
  if (length >= kCapacity) {
    // A read at least as long as the buffer: only its end can hold a marker
    // that is still to be acted on.
    std::memcpy(text_.data(), bytes + (length - kCapacity), kCapacity);
    fill_ = kCapacity;
  } else if (fill_ + length <= kCapacity) {
    std::memcpy(text_.data() + fill_, bytes, length);
    fill_ += length;
  } else {
    // Keep the newest bytes held, at most 100 and never so many that the
    // read would not fit behind them.
    std::size_t keep = std::min({kCarry, fill_, kCapacity - length});
    std::memmove(text_.data(), text_.data() + (fill_ - keep), keep);
    std::memcpy(text_.data() + keep, bytes, length);
    fill_ = keep + length;
  }
  std::replace(text_.begin(), text_.begin() + fill_, '\0', ' ');
  text_[fill_] = '\0';
}

bool CLoaderReplyBuffer::Contains(std::string_view marker) const {
  return Text().find(marker) != std::string_view::npos;
}

void CLoaderReplyBuffer::Clear() {
  text_.fill('\0');
  fill_ = 0;
}
