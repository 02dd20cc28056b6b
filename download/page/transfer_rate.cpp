/*
 * Keeps a short list of (time, position) samples and takes the rate from the oldest and newest
 * samples in it, then the time left from that rate. Two free functions turn the results into
 * display text. The caller passes every time, so the sample list is the only state.
 */
#include "download/page/transfer_rate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

void CTransferRate::AddPosition(int64_t nowMs, int position) {
  // Without this clear, a lower position would leave the oldest sample above the newest, and the
  // block count would go negative.
  if (!samples_.empty() && position < samples_.back().position) samples_.clear();
  samples_.push_back({nowMs, position});
  while (samples_.size() > 2 && samples_[1].ms <= nowMs - kWindowMs) samples_.pop_front();
}

std::optional<double> CTransferRate::BlocksPerSecond(int64_t nowMs) const {
  if (samples_.size() < 2) return std::nullopt;
  const CSample& first = samples_.front();
  const CSample& last = samples_.back();
  // A stalled line shows no rate rather than the last speed it had.
  if (nowMs - last.ms > kWindowMs) return std::nullopt;
  const int64_t spanMs = last.ms - first.ms;
  const int blocks = last.position - first.position;
  if (spanMs <= 0 || blocks <= 0) return std::nullopt;
  return blocks * 1000.0 / static_cast<double>(spanMs);
}

std::optional<int64_t> CTransferRate::MillisecondsLeft(int64_t nowMs, int total) const {
  const std::optional<double> rate = BlocksPerSecond(nowMs);
  if (!rate) return std::nullopt;
  const int remaining = std::max(0, total - samples_.back().position);
  // Example: 100 blocks left at 20 blocks/s gives 5000 ms from the newest sample; if 1200 ms have
  // passed since that sample, 3800 ms are left.
  const int64_t fromNewest = static_cast<int64_t>(std::llround(remaining * 1000.0 / *rate));
  return std::max<int64_t>(0, fromNewest - (nowMs - samples_.back().ms));
}

std::string FormatRate(double bytesPerSecond) {
  char text[32];
  if (bytesPerSecond < 1024.0) {
    std::snprintf(text, sizeof text, "%.0f B/s", bytesPerSecond);
  } else {
    std::snprintf(text, sizeof text, "%.1f KB/s", bytesPerSecond / 1024.0);
  }
  return text;
}

std::string FormatTimeLeft(int64_t ms) {
  // Rounding up turns 1 ms into "0:01 left" and 3723000 ms into "1:02:03 left"; a negative time
  // shows "0:00 left".
  const int64_t seconds = (std::max<int64_t>(0, ms) + 999) / 1000;
  char text[40];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld left", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld left", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  }
  return text;
}
