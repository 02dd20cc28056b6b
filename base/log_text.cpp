/*
 * Every call takes the mutex and reports to the sink while still holding it, so sink calls follow
 * the text's own order whichever thread made the change.
 */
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

void CLogText::Append(const std::string& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The reset is checked before the empty-message return, so an empty Append still empties a full
  // log; it happens on the next append after the limit, so the text can exceed kLogResetSize by
  // one line.
  if (text_.size() >= kLogResetSize) {
    text_.clear();
    if (sink_) sink_->OnLogCleared();
  }
  if (message.empty()) return;
  std::string line = TimeStamp(clock_());
  line += message;
  text_ += line;
  if (sink_) sink_->OnLogAppended(line);
}

void CLogText::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  text_.clear();
  if (sink_) sink_->OnLogCleared();
}

std::string CLogText::Text() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return text_;
}

void CLogText::SetSink(CLogSink* sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  sink_ = sink;
  if (!sink_) return;
  sink_->OnLogCleared();
  if (!text_.empty()) sink_->OnLogAppended(text_);
}
