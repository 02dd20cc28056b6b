#pragma once
// The transfer rate and the time left of a download, from the progress
// positions (acknowledged blocks) and when they arrived. Pure: the caller
// passes the time, so the arithmetic is tested without a clock.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

class CTransferRate {
 public:
  // Positions older than this (behind the newest) no longer count, so the
  // rate follows a line that speeds up or slows down.
  static constexpr int64_t kWindowMs = 5000;

  void Reset() { samples_.clear(); }
  // A progress position at nowMs. A position below the last one (the
  // handshake started over and the image is sent again) starts afresh.
  void AddPosition(int64_t nowMs, int position);

  // Blocks per second; nothing until two positions apart in time and count
  // arrived, and nothing once no block came for a whole window.
  std::optional<double> BlocksPerSecond(int64_t nowMs) const;
  // Milliseconds until `total` blocks are reached, counted down from the
  // newest position; nothing while the rate is unknown.
  std::optional<int64_t> MillisecondsLeft(int64_t nowMs, int total) const;

 private:
  struct CSample {
    int64_t ms;
    int position;
  };
  std::deque<CSample> samples_;
};

// "12.3 KB/s" (1 KB = 1024 bytes); below 1 KB/s in bytes, "512 B/s".
std::string FormatRate(double bytesPerSecond);
// "0:42 left", "12:05 left", "1:02:03 left"; seconds rounded up, so the
// display reaches "0:00" only at the end.
std::string FormatTimeLeft(int64_t ms);
