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
#include <utility>
#include <vector>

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

  // Batches: a whole read or save is one round trip to the UI thread, not
  // one per field. A batch cut short by a stop answers std::nullopt for
  // every field it did not reach.
  struct CFieldValue {
    int key;
    int instance;
    std::string value;
  };
  using CFieldRef = std::pair<int, int>;  // key, instance

  // Shows each value whose field shows something else; a field that already
  // shows it takes it as its value too.
  virtual void FillPageFields(const std::vector<CFieldValue>& values) {
    for (const CFieldValue& v : values) {
      const std::optional<std::string> shown = ReadPageField(v.key, v.instance);
      if (!shown || *shown != v.value) WritePageField(v.key, v.instance, v.value);
    }
  }
  virtual std::vector<std::optional<std::string>> ReadPageFields(const std::vector<CFieldRef>& fields) {
    std::vector<std::optional<std::string>> texts;
    texts.reserve(fields.size());
    for (const auto& [key, instance] : fields) texts.push_back(ReadPageField(key, instance));
    return texts;
  }
  // The device took these values: fields that still show them are no longer
  // unsaved edits.
  virtual void AcceptPageFields(const std::vector<CFieldValue>& values) { (void)values; }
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
