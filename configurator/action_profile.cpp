/*
 * Runs a device profile's configurator actions over CConfigurator's exchange, keeping the
 * parameter store and the page fields in step. Reads send the listing command, then copy every
 * stored page value into the pages. Writes compare each writable field with the store, store the
 * new value, send it, and restore the device value when the device refuses. ApplyFile uses the
 * values saved by an earlier RememberValuesBeforeFile, and each call takes them away. ShuttingDown
 * is checked between steps, so a closing session stops before it touches the pages again.
 */
#include "configurator/action_profile.h"

#include <optional>
#include <utility>
#include <vector>

namespace {

const char kSetSuccessLog[] = "Set Success\r\n\r\n";
const char kSetFailureLog[] = "Set Failure\r\n\r\n";
const char kSetSuccessMessage[] = "Set Success";
const char kSetFailureMessage[] = "Set Failure";

}  // namespace

// pages_ is held by reference, so the page fields must outlive the profile.
CActionProfile::CActionProfile(CActionData data, CPageFields& pages) : data_(std::move(data)), pages_(pages) {}

// Unknown action numbers do nothing.
void CActionProfile::RunAction(int action, CConfigurator& core) {
  switch (action) {
    case kActionEnterAndRead: EnterAndRead(core); break;
    case kActionSaveChanged: SaveChanged(core); break;
    case kActionReadAll: ReadAll(core); break;
    // Version, signal and restart are single command steps, and their results are not used.
    case kActionVersion: core.CommandStep(data_.keys.version); break;
    case kActionSignal: core.CommandStep(data_.keys.signal); break;
    case kActionFactoryReset:
      // Only a device that took the reset is read again, to show its defaults.
      if (core.CommandStep(data_.keys.factory) == 1) ReadUpTo3(core);
      break;
    case kActionRestart: core.CommandStep(data_.keys.restart); break;
    case kActionSetClock: SetClock(core); break;
    case kActionApplyFile: ApplyFile(core); break;
    case kActionDirectEntry: DirectEntry(core); break;
    default: break;
  }
}

// Returns 1 at the first successful ReadAll. It returns 0 after kReadAttempts failures, or sooner
// once the session is shutting down.
int CActionProfile::ReadUpTo3(CConfigurator& core) {
  for (int attempt = 0; attempt < kReadAttempts && !core.ShuttingDown(); ++attempt)
    if (ReadAll(core)) return 1;
  return 0;
}

int CActionProfile::ProbeUntilAnswered(CConfigurator& core, int key, int attempts) {
  // The probe is repeated until it answers 1, up to the given number of attempts.
  for (int attempt = 0; attempt < attempts && !core.ShuttingDown(); ++attempt)
    if (core.CommandStep(key) == 1) return 1;
  return 0;
}

void CActionProfile::EnterAndRead(CConfigurator& core) {
  const CEntrySequence& entry = data_.entry;
  // If the probe never answers, the follow-up and the read are both skipped.
  if (!ProbeUntilAnswered(core, entry.probeKey, entry.probeAttempts)) return;
  if (entry.followUpKey != CEntrySequence::kNoFollowUp) core.CommandStep(entry.followUpKey);
  ReadUpTo3(core);
}

int CActionProfile::ReadAll(CConfigurator& core) {
  const int listingKey = data_.keys.listing;
  std::string text;
  Commands().BuildCommand(listingKey, 0, text);
  core.AppendLog(text);
  std::string sent;
  // The pages show the listing before the pause the device is owed.
  if (core.Exchange().SendCommand(listingKey, 0, sent, CExchange::kPauseLater) != 1) {
    // FinishPause still runs on failure, so the pause owed to the device is not dropped.
    core.AppendLog(data_.loadFailedLog);
    core.Exchange().FinishPause();
    return 0;
  }
  core.AppendLog(core.Exchange().ReplyText());
  core.AppendLog(data_.loadedLog);
  CParameterStore& store = Store();
  std::vector<CPageFields::CFieldValue> values;
  values.reserve(store.PageWalk().size());
  for (const auto& [key, instance] : store.PageWalk()) {
    std::optional<std::string> stored = store.GetPageValue(key, instance);
    // Parameters with no stored page value are left out, so their fields keep whatever they show.
    if (stored) values.push_back({key, instance, std::move(*stored)});
  }
  // A closing session leaves the pages unfilled, but the read still counts as done.
  if (core.ShuttingDown()) return 1;
  pages_.FillPageFields(values);
  OnPagesFilled(core);
  core.Exchange().FinishPause();
  return 1;
}

// Returns true only when the device answers 1. On refusal, the store's device value goes back to
// previous, and the log shows Set Failure.
bool CActionProfile::SendParameter(CConfigurator& core, int key, int instance, const std::string& previous) {
  std::string text;
  Commands().BuildCommand(key, instance, text);
  core.AppendLog(text);
  std::string sent;
  const int result = core.Exchange().SendCommand(key, instance, sent);
  core.AppendLog(result == 1 ? kSetSuccessLog : kSetFailureLog);
  if (result != 1) Store().RestoreDeviceValue(key, instance, previous);
  return result == 1;
}

void CActionProfile::SaveChanged(CConfigurator& core) {
  CParameterStore& store = Store();
  struct CChange {
    int key;
    int instance;
    std::string text;
  };
  // The fields are read first and the commands sent after, so the pages are
  // not asked while the device is waited for.
  std::vector<CChange> changes;
  const std::vector<CPageFields::CFieldRef> fields = WritableFields();
  const std::vector<std::optional<std::string>> shown = pages_.ReadPageFields(fields);
  // Results are paired with fields by index and bounded by both lengths.
  for (size_t i = 0; i < fields.size() && i < shown.size(); ++i) {
    const auto& [key, instance] = fields[i];
    if (!shown[i]) continue;  // the field has no value to write
    // With skipEmptyOnSave, a cleared field is left as it is rather than sent as empty.
    if (data_.skipEmptyOnSave && shown[i]->empty()) continue;
    // Unchanged fields are skipped, and a parameter with no stored value compares as empty; for
    // example, an empty field over an unset value sends nothing.
    if (*shown[i] == store.GetPageValue(key, instance).value_or(std::string())) continue;
    changes.push_back({key, instance, *shown[i]});
  }
  std::vector<CPageFields::CFieldValue> accepted;
  int done = 0;
  for (const CChange& c : changes) {
    if (core.ShuttingDown()) return;
    // This is captured before the store changes, so a refusal restores the device's own value.
    const std::string previous = store.GetDeviceValue(c.key, c.instance);
    // Stored before it is sent: the command carries the stored value.
    store.StorePageValue(c.key, c.instance, c.text);
    if (SendParameter(core, c.key, c.instance, previous)) accepted.push_back({c.key, c.instance, c.text});
    // Progress counts every attempt, refused ones included; for example, it shows 2 of 5 after the
    // second send.
    core.View().ShowProgress(++done, static_cast<int>(changes.size()));
  }
  // Only the fields the device took are passed to AcceptPageFields, in one batch.
  if (!accepted.empty() && !core.ShuttingDown()) pages_.AcceptPageFields(accepted);
}

// Writable parameters in PageWalk order. SaveChanged and ApplyFile read the fields in this order
// and pair the results by index.
std::vector<CPageFields::CFieldRef> CActionProfile::WritableFields() {
  CParameterStore& store = Store();
  std::vector<CPageFields::CFieldRef> fields;
  fields.reserve(store.PageWalk().size());
  for (const auto& [key, instance] : store.PageWalk())
    if (store.IsWritable(key, instance)) fields.emplace_back(key, instance);
  return fields;
}

// Snapshots every page parameter's device value and swaps it in under beforeFileMutex_, replacing
// any earlier snapshot.
void CActionProfile::RememberValuesBeforeFile() {
  CParameterStore& store = Store();
  std::map<CParameterStore::CParameterRef, std::string> values;
  for (const auto& [key, instance] : store.PageWalk()) values[{key, instance}] = store.GetDeviceValue(key, instance);
  std::lock_guard<std::mutex> lock(beforeFileMutex_);
  beforeFile_.swap(values);
}

void CActionProfile::ApplyFile(CConfigurator& core) {
  CParameterStore& store = Store();
  std::vector<CParameterStore::CParameterRef> changes;
  const std::vector<CPageFields::CFieldRef> fields = WritableFields();
  const std::vector<std::optional<std::string>> shown = pages_.ReadPageFields(fields);
  for (size_t i = 0; i < fields.size() && i < shown.size(); ++i) {
    const auto& [key, instance] = fields[i];
    if (!shown[i]) continue;
    // Unlike SaveChanged, this does not skip empty fields.
    if (*shown[i] == store.GetPageValue(key, instance).value_or(std::string())) continue;
    changes.emplace_back(key, instance);
  }
  std::map<CParameterStore::CParameterRef, std::string> before;
  {
    std::lock_guard<std::mutex> lock(beforeFileMutex_);
    // The snapshot is taken out and beforeFile_ is left empty, so a second ApplyFile falls back to
    // the store.
    before.swap(beforeFile_);
  }
  // The pages show the file's values at once, in one batch, whatever the device answers after.
  std::vector<CPageFields::CFieldValue> fileValues;
  fileValues.reserve(changes.size());
  for (const auto& [key, instance] : changes)
    fileValues.push_back({key, instance, store.GetPageValue(key, instance).value_or(std::string())});
  if (core.ShuttingDown()) return;
  if (!fileValues.empty()) pages_.FillPageFields(fileValues);
  int done = 0;
  for (const auto& [key, instance] : changes) {
    if (core.ShuttingDown()) return;
    // Without a remembered value a refused write puts back what the store holds now.
    const auto it = before.find({key, instance});
    const std::string previous = it != before.end() ? it->second : store.GetDeviceValue(key, instance);
    // The result is ignored: every change is sent, whether or not earlier ones were refused.
    SendParameter(core, key, instance, previous);
    core.View().ShowProgress(++done, static_cast<int>(changes.size()));
  }
}

void CActionProfile::SetClock(CConfigurator& core) {
  const int key = data_.keys.clock;
  // The clock controls are disabled for the send and enabled again afterwards, even when the send
  // fails.
  core.View().EnableClockControls(false);
  // The taken clock text becomes the stored page value that the command carries.
  Store().StorePageValue(key, 0, core.TakeClockText());
  int result = 0;
  // With logClockCommand the send goes through CommandStep; otherwise it goes straight to the
  // exchange, with nothing logged here.
  if (data_.logClockCommand) {
    result = core.CommandStep(key);
  } else {
    std::string sent;
    result = core.Exchange().SendCommand(key, 0, sent);
  }
  core.View().EnableClockControls(true);
  // No message is shown while shutting down. A result of 1 gives Set Success; anything else gives
  // Set Failure.
  if (!core.ShuttingDown())
    core.Prompts().ShowMessage(result == 1 ? kSetSuccessMessage : kSetFailureMessage, core.Texts().tipsCaption);
}
