#include "base/log_text.h"

#include <utility>

CLogText::CLogText(std::string banner, Clock clock)
    : text_(std::move(banner)), clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return std::time(nullptr); };
}

std::string CLogText::TimeStamp(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  return std::string("<Time:") + stamp + ">:";
}

std::string CLogText::Append(const std::string& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (text_.size() >= kLogResetSize) text_.clear();
  if (!message.empty()) {
    text_ += TimeStamp(clock_());
    text_ += message;
  }
  return text_;
}

void CLogText::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  text_.clear();
}

std::string CLogText::Text() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return text_;
}
