#pragma once
// The configurator's view of the screen. The Qt layer implements these; tests
// replace them. Which thread calls what, and under which lock, is listed in
// session/device_session.h. In short:
// - CConfiguratorView calls and the log sink never block: the core makes
//   some of them while it holds its state lock or the log's lock. A view
//   that queues its calls to the UI thread queues those made on the UI
//   thread too, so the order of calls is kept.
// - CPageFields and the prompts' ShowMessage and Confirm may block (a
//   blocking dispatch to the UI thread) and return at once once a stop was
//   requested; the core never makes them while it holds a lock.

#include <optional>
#include <string>

#include "base/log_text.h"
#include "base/prompts.h"

// The parameter fields of the setting pages, by catalogue key and instance.
class CPageFields {
 public:
  virtual ~CPageFields() = default;
  // The field's current text as a value text. std::nullopt means "no value to
  // write": the field cannot say what the user wants (for example a list that
  // could not show the device's value and was not touched since), or the
  // program is stopping, so saving and applying a file leave that parameter
  // alone.
  virtual std::optional<std::string> ReadPageField(int key, int instance) = 0;
  virtual void WritePageField(int key, int instance, const std::string& value) = 0;
};

enum class EButtonMode {
  kWaiting,  // tree and buttons disabled, Reload captioned "Cansel"
  kBusy,     // tree, Reload and buttons disabled
  kIdle,     // all enabled, Reload captioned "Reload"
};

// The configurator window. The log arrives through CLogSink: one call per
// appended line, never the whole text.
class CConfiguratorView : public CLogSink {
 public:
  virtual void ApplyButtonMode(EButtonMode mode) = 0;
  // The data centres page's cache-budget note.
  virtual void ShowCacheNote(const std::string& text) = 0;
  virtual void EnableClockControls(bool enable) = 0;
  // Progress of an action that sends several commands: done of total.
  virtual void ShowProgress(int done, int total) = 0;
};
