#include "dtu_configurator/dtu_profile.h"

#include <optional>

#include "dtu_configurator/dtu_show_parser.h"

namespace {

const char kSetSuccess[] = "Set Success\r\n\r\n";
const char kSetFailure[] = "Set Failure\r\n\r\n";
const char kLoadingFailure[] = "Loading DTU parameters failure...\r\n\r\n";
const char kLoadingSuccess[] = "Loading DTU parameters successfully...\r\n";

}  // namespace

CDtuProfile::CDtuProfile(CDtuCatalogue& catalogue, CDtuPageFields& pages)
    : CActionProfile({CDtuCatalogue::kVersionKey, CDtuCatalogue::kSignalKey, CDtuCatalogue::kFactoryKey,
                      CDtuCatalogue::kRestartKey}),
      catalogue_(catalogue),
      pages_(pages) {
  texts_.logBanner = "*****Configuration tool software version: V1.2.5******\r\n";
  texts_.portClosed = "Please open the serial port";
  texts_.enteredLog = "DTU enter the configuration state successfully\r\n";
  texts_.loadingLog = "Loading DTU parameters...\r\n\r\n";
  texts_.closePromptFirst = true;
  texts_.factoryQuestion = "";  // the DTU resets without asking
  texts_.sizes = CExchange::kDtuSizes;
  catalogue_.SetShowParser([this](std::string_view text) { return ParseDtuShow(catalogue_, text); });
}

void CDtuProfile::OnSaveButton(CConfigurator& core) {
  pages_.CopyMqttServerFields();
  core.RequestAction(kActionSaveChanged);
}

bool CDtuProfile::IsWritable(int key) {
  // Key 48 has no field: it is read, stored and saved, never written.
  return !CDtuCatalogue::FieldsOf(key).empty();
}

int CDtuProfile::ReadAll(CConfigurator& core) {
  core.AppendLog(catalogue_.BuildCommand(CDtuCatalogue::kShowKey));
  std::string sent;
  if (core.Exchange().SendCommand(CDtuCatalogue::kShowKey, 0, sent) != 1) {
    core.AppendLog(kLoadingFailure);
    return 0;
  }
  core.AppendLog(core.Exchange().ReplyText());
  core.AppendLog(kLoadingSuccess);
  for (int key = CDtuCatalogue::kFirstParameterKey; key <= CDtuCatalogue::kLastParameterKey; ++key) {
    if (core.ShuttingDown()) return 1;
    const std::optional<std::string> stored = catalogue_.GetValue(key);
    if (!stored) continue;
    const std::optional<std::string> shown = pages_.ReadPageField(key, 0);
    if (!shown || *shown != *stored) pages_.WritePageField(key, 0, *stored);
  }
  return 1;
}

void CDtuProfile::EnterAndRead(CConfigurator& core) {
  for (int attempt = 0; attempt < kHandshakeAttempts && !core.ShuttingDown(); ++attempt) {
    if (core.CommandStep(CDtuCatalogue::kHandshakeKey) == 1) {
      core.CommandStep(CDtuCatalogue::kLanguageKey);  // whatever its outcome
      ReadUpTo3(core);
      return;
    }
  }
}

void CDtuProfile::SendParameter(CConfigurator& core, int key, const std::string& previous) {
  core.AppendLog(catalogue_.BuildCommand(key));
  std::string sent;
  const int result = core.Exchange().SendCommand(key, 0, sent);
  core.AppendLog(result == 1 ? kSetSuccess : kSetFailure);
  if (result != 1) catalogue_.StoreDeviceValue(key, previous);
}

void CDtuProfile::SaveChanged(CConfigurator& core) {
  struct Change { int key; std::string text; };
  std::vector<Change> changes;
  for (int key = CDtuCatalogue::kFirstParameterKey; key <= CDtuCatalogue::kLastParameterKey; ++key) {
    if (!IsWritable(key)) continue;
    const std::optional<std::string> shown = pages_.ReadPageField(key, 0);
    if (!shown) continue;  // the field has no value to write
    if (*shown == catalogue_.GetValue(key).value_or(std::string())) continue;
    changes.push_back({key, *shown});
  }
  int done = 0;
  for (const Change& c : changes) {
    if (core.ShuttingDown()) return;
    const std::string previous = catalogue_.GetDeviceValue(c.key).value_or(std::string());
    catalogue_.SetValue(c.key, c.text);
    SendParameter(core, c.key, previous);
    core.View().ShowProgress(++done, static_cast<int>(changes.size()));
  }
}

void CDtuProfile::RememberValuesBeforeFile() {
  std::vector<std::string> values(CDtuCatalogue::kLastParameterKey + 1);
  for (int key = CDtuCatalogue::kFirstParameterKey; key <= CDtuCatalogue::kLastParameterKey; ++key)
    values[key] = catalogue_.GetDeviceValue(key).value_or(std::string());
  std::lock_guard<std::mutex> lock(beforeFileMutex_);
  beforeFile_.swap(values);
}

void CDtuProfile::ApplyFile(CConfigurator& core) {
  std::vector<int> changes;
  for (int key = CDtuCatalogue::kFirstParameterKey; key <= CDtuCatalogue::kLastParameterKey; ++key) {
    if (!IsWritable(key)) continue;
    const std::optional<std::string> shown = pages_.ReadPageField(key, 0);
    if (!shown) continue;
    if (*shown == catalogue_.GetValue(key).value_or(std::string())) continue;
    changes.push_back(key);
  }
  std::vector<std::string> before;
  {
    std::lock_guard<std::mutex> lock(beforeFileMutex_);
    before.swap(beforeFile_);
  }
  int done = 0;
  for (int key : changes) {
    if (core.ShuttingDown()) return;
    // The page shows the file's value whatever the device answers.
    pages_.WritePageField(key, 0, catalogue_.GetValue(key).value_or(std::string()));
    const std::string previous = key < static_cast<int>(before.size())
                                     ? before[key]
                                     : catalogue_.GetDeviceValue(key).value_or(std::string());
    SendParameter(core, key, previous);
    core.View().ShowProgress(++done, static_cast<int>(changes.size()));
  }
}

void CDtuProfile::SetClock(CConfigurator& core) {
  core.View().EnableClockControls(false);
  catalogue_.SetValue(CDtuCatalogue::kClockKey, core.TakeClockText());
  std::string sent;
  const int result = core.Exchange().SendCommand(CDtuCatalogue::kClockKey, 0, sent);
  core.View().EnableClockControls(true);
  if (!core.ShuttingDown())
    core.Prompts().ShowMessage(result == 1 ? "Set Success" : "Set Failure", core.Texts().tipsCaption);
}
