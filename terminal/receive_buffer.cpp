/*
 * Keeps received bytes in a vector of kReceiveBufferSize bytes allocated up front, with fill_
 * marking the end and restarts_ counting every restart and clear. Append copies each read under
 * the mutex and starts again at offset zero when it would overflow. TakeDisplayUpdate compares the
 * page's mark with fill_ and restarts_ to hand back nothing, only the new bytes, or the whole
 * buffer.
 */
#include "terminal/receive_buffer.h"

#include <algorithm>
#include <cstring>

#include "base/file_io.h"

CTerminalReceiveBuffer::CTerminalReceiveBuffer() : bytes_(kReceiveBufferSize) {}

void CTerminalReceiveBuffer::Append(const char* bytes, int length) {
  // Empty or negative reads return before locking, so they neither change the bytes nor count as a
  // restart.
  if (length <= 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // Written as a subtraction so the test cannot overflow: with fill_ at 524000, a read of 288 fits
  // exactly and one of 289 restarts.
  if (length <= kReceiveBufferSize - fill_) {
    std::memcpy(bytes_.data() + fill_, bytes, static_cast<std::size_t>(length));
    fill_ += length;
    return;
  }
  // Restart with the newest read; of a read larger than the whole buffer its
  // first bytes are kept.
  const int32_t kept = std::min(length, kReceiveBufferSize);
  std::memcpy(bytes_.data(), bytes, static_cast<std::size_t>(kept));
  fill_ = kept;
  ++restarts_;
}

int32_t CTerminalReceiveBuffer::Fill() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fill_;
}

void CTerminalReceiveBuffer::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  fill_ = 0;
  // Counting a clear as a restart keeps an older mark from passing for growth once the fill climbs
  // past it again.
  ++restarts_;
}

CDisplayUpdate CTerminalReceiveBuffer::TakeDisplayUpdate(const CDisplayMark& mark) const {
  CDisplayUpdate update;
  std::lock_guard<std::mutex> lock(mutex_);
  update.fill = fill_;
  update.mark = {fill_, restarts_};
  const bool sameContent = mark.restarts == restarts_;
  if (sameContent && mark.shown == fill_) {
    update.change = EDisplayChange::kNone;
  } else if (sameContent && mark.shown >= 0 && mark.shown < fill_) {
    update.change = EDisplayChange::kAppend;
    update.bytes.assign(bytes_.data() + mark.shown, static_cast<std::size_t>(fill_ - mark.shown));
  } else {
    update.change = EDisplayChange::kRedraw;
    update.bytes.assign(bytes_.data(), static_cast<std::size_t>(fill_));
  }
  return update;
}

std::string CTerminalReceiveBuffer::Snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::string(bytes_.data(), static_cast<std::size_t>(fill_));
}

bool CTerminalReceiveBuffer::Save(const std::string& path, std::string& error) const {
  // The copy keeps the lock short: the receive loop must not wait for a disk.
  return WriteFileAtomically(path, Snapshot(), error);
}
