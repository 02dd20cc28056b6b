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

// Where a log's changes go, as they happen: a view mirrors the text by
// appending what it is given and emptying itself on OnLogCleared. Calls are
// made under the log's lock, so they arrive in the log's own order whatever
// thread appended; an implementation must not block and must not call back
// into the log (the Qt view posts to its UI thread).
class CLogSink {
 public:
  virtual ~CLogSink() = default;
  virtual void OnLogCleared() = 0;
  virtual void OnLogAppended(const std::string& text) = 0;
};

class CLogText {
 public:
  static constexpr std::size_t kLogResetSize = 1048576;
  using Clock = std::function<std::time_t()>;

  explicit CLogText(std::string banner, Clock clock = nullptr);

  // Adds one line. An empty message adds nothing but still applies the reset.
  void Append(const std::string& message);
  void Clear();
  std::string Text() const;
  // The sink first gets the text as it stands (cleared, then appended);
  // null detaches. When this returns, no call to the old sink is in progress.
  void SetSink(CLogSink* sink);

  static std::string TimeStamp(std::time_t t);

 private:
  mutable std::mutex mutex_;
  std::string text_;
  Clock clock_;
  CLogSink* sink_ = nullptr;
};
