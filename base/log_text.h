#pragma once
// The time-stamped log shared by the configurator and the download page:
// starts with a version banner, each line "<Time:%Y-%m-%d %H:%M:%S>:" plus the
// message, emptied (banner not restored) once it reaches kLogResetSize.
// Appends come from several threads, so the text is guarded.

#include <cstddef>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>

class CLogText {
 public:
  static constexpr std::size_t kLogResetSize = 1048576;
  using Clock = std::function<std::time_t()>;

  explicit CLogText(std::string banner, Clock clock = nullptr);

  // Adds one line and returns the whole text as it then stands (for the view).
  // An empty message adds nothing but still applies the reset.
  std::string Append(const std::string& message);
  void Clear();
  std::string Text() const;

  static std::string TimeStamp(std::time_t t);

 private:
  mutable std::mutex mutex_;
  std::string text_;
  Clock clock_;
};
