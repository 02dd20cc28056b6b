#pragma once
// The configurator's view of the screen. The Qt layer implements these; tests
// replace them. Calls may come from the UI, the worker or the receive loop
// thread. Rules for an implementation:
// - CConfiguratorView calls, CloseRestartPrompt and CClockSource never block:
//   the core makes some of them while it holds its state lock. A view that
//   queues its calls to the UI thread queues those made on the UI thread too,
//   so the order of calls is kept.
// - CPageFields, ShowMessage and Confirm may block (a blocking dispatch to the
//   UI thread); the core never makes them while it holds a lock.

#include <optional>
#include <string>

// The parameter fields of the setting pages, by catalogue key and instance.
class CPageFields {
 public:
  virtual ~CPageFields() = default;
  // The field's current text as a value text. std::nullopt means "no value to
  // write": the field cannot say what the user wants (for example a list that
  // could not show the device's value and was not touched since), so saving
  // and applying a file leave that parameter alone.
  virtual std::optional<std::string> ReadPageField(int key, int instance) = 0;
  virtual void WritePageField(int key, int instance, const std::string& value) = 0;
};

enum class EButtonMode {
  kWaiting,  // tree and buttons disabled, Reload captioned "Cansel"
  kBusy,     // tree, Reload and buttons disabled
  kIdle,     // all enabled, Reload captioned "Reload"
};

class CConfiguratorView {
 public:
  virtual ~CConfiguratorView() = default;
  virtual void ApplyButtonMode(EButtonMode mode) = 0;
  // The whole log text, after every appended line.
  virtual void ShowLog(const std::string& text) = 0;
  // The data centres page's cache-budget note.
  virtual void ShowCacheNote(const std::string& text) = 0;
  virtual void EnableClockControls(bool enable) = 0;
  // Progress of an action that sends several commands: done of total.
  virtual void ShowProgress(int done, int total) = 0;
};

class CPrompts {
 public:
  virtual ~CPrompts() = default;
  // Modal "Please restart device" prompt on the UI thread; returns when the
  // user or CloseRestartPrompt closed it.
  virtual void ShowRestartPrompt(const std::string& text, const std::string& caption) = 0;
  // From any thread. May arrive before the prompt is on screen; it must then
  // not stay open once shown for the same request.
  virtual void CloseRestartPrompt() = 0;
  // A message box the user closes; blocks the calling thread until then.
  virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
  // OK/Cancel question; true for OK.
  virtual bool Confirm(const std::string& text, const std::string& caption) = 0;
};

// The basic settings page's pending clock text ("AT+EXCCLK=" value).
class CClockSource {
 public:
  virtual ~CClockSource() = default;
  virtual std::string ClockText() = 0;
  virtual void ClearClockText() = 0;
};
