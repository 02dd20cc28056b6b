#pragma once
// In-memory stand-ins for the pages, the configurator window and its prompts.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "configurator/seams.h"

// A page model whose fields behave like the real ones: a field given a value
// reads that value back until the user edits it, even where the control could
// not show it (a list without that entry shows nothing selected).
class CMemoryPages : public CPageFields {
 public:
  // Fields that are lists: only these texts can be shown.
  void MakeList(int key, std::set<std::string> choices) {
    std::lock_guard<std::mutex> lock(mutex_);
    lists_[key] = std::move(choices);
  }

  std::optional<std::string> ReadPageField(int key, int instance) override {
    std::lock_guard<std::mutex> lock(mutex_);
    Field& f = fields_[{key, instance}];
    if (f.given && !f.edited) return f.value;
    return f.shown;
  }

  void WritePageField(int key, int instance, const std::string& value) override {
    std::lock_guard<std::mutex> lock(mutex_);
    Field& f = fields_[{key, instance}];
    f.given = true;
    f.edited = false;
    f.value = value;
    const auto list = lists_.find(key);
    f.shown = (list == lists_.end() || list->second.count(value)) ? value : std::string();
    ++writes_;
  }

  // What the user does: types or picks a new text.
  void Edit(int key, int instance, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    Field& f = fields_[{key, instance}];
    f.shown = text;
    f.edited = true;
  }

  std::string Shown(int key, int instance) {
    std::lock_guard<std::mutex> lock(mutex_);
    return fields_[{key, instance}].shown;
  }

  int Writes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
  }

 private:
  struct Field {
    bool given = false;
    bool edited = false;
    std::string value;
    std::string shown;
  };
  std::mutex mutex_;
  std::map<std::pair<int, int>, Field> fields_;
  std::map<int, std::set<std::string>> lists_;
  int writes_ = 0;
};

class CRecordingView : public CConfiguratorView {
 public:
  void ApplyButtonMode(EButtonMode mode) override {
    std::lock_guard<std::mutex> lock(mutex_);
    modes.push_back(mode);
  }
  void OnLogCleared() override {
    std::lock_guard<std::mutex> lock(mutex_);
    log.clear();
  }
  void OnLogAppended(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    log += text;
  }
  void ShowCacheNote(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    cacheNote = text;
  }
  void EnableClockControls(bool enable) override {
    std::lock_guard<std::mutex> lock(mutex_);
    clockControls.push_back(enable);
  }
  void ShowProgress(int done, int total) override {
    std::lock_guard<std::mutex> lock(mutex_);
    progress.emplace_back(done, total);
  }

  // The log as the view mirrors it from the appended lines.
  std::string Log() {
    std::lock_guard<std::mutex> lock(mutex_);
    return log;
  }
  std::string CacheNote() {
    std::lock_guard<std::mutex> lock(mutex_);
    return cacheNote;
  }
  std::vector<EButtonMode> Modes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return modes;
  }
  std::vector<std::pair<int, int>> Progress() {
    std::lock_guard<std::mutex> lock(mutex_);
    return progress;
  }
  std::vector<bool> ClockControls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return clockControls;
  }

 private:
  std::mutex mutex_;
  std::vector<EButtonMode> modes;
  std::string log;
  std::string cacheNote;
  std::vector<bool> clockControls;
  std::vector<std::pair<int, int>> progress;
};

// Prompts answered by the test. The restart prompt returns at once (as if
// the user had left it open and the test goes on); closes are counted.
class CScriptedPrompts : public CPrompts {
 public:
  bool confirmAnswer = true;
  std::function<void()> onClose;  // set before the test starts its threads

  void ShowRestartPrompt(CPromptTicket ticket, const std::string& text, const std::string& caption) override {
    Record(caption + ": " + text);
    lastTicket.store(ticket);
    restartPrompts.fetch_add(1);
  }
  void CloseRestartPrompt(CPromptTicket ticket) override {
    if (onClose) onClose();
    lastClosedTicket.store(ticket);
    restartCloses.fetch_add(1);
  }
  void ShowMessage(const std::string& text, const std::string& caption) override { Record(caption + ": " + text); }
  bool Confirm(const std::string& text, const std::string& caption) override {
    Record(caption + "? " + text);
    return confirmAnswer;
  }

  std::vector<std::string> Messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }

  std::atomic<int> restartPrompts{0};
  std::atomic<int> restartCloses{0};
  std::atomic<CPromptTicket> lastTicket{0};
  std::atomic<CPromptTicket> lastClosedTicket{0};

 private:
  void Record(const std::string& m) {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(m);
  }
  std::mutex mutex_;
  std::vector<std::string> messages_;
};
