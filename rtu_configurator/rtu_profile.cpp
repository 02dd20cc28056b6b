#include "rtu_configurator/rtu_profile.h"

#include <vector>

namespace {

const char kSetSuccess[] = "Set Success\r\n\r\n";
const char kSetFailure[] = "Set Failure\r\n\r\n";
const char kLoadingFailure[] = "Loading device parameters failure...\r\n\r\n";
const char kLoadingSuccess[] = "Loading device parameters successfully...\r\n";
const char kCacheNote[] = "Note: All cache sizes add no more than ";

}  // namespace

CRtuProfile::CRtuProfile(CRtuCatalogue& catalogue, CPageFields& pages)
    : CActionProfile({CRtuCatalogue::kVersionKey, CRtuCatalogue::kSignalKey, CRtuCatalogue::kFactoryKey,
                      CRtuCatalogue::kRestartKey}),
      catalogue_(catalogue),
      pages_(pages) {
  texts_.logBanner = "*****Configuration tool software version: V2.0.1******\r\n";
  texts_.portClosed = "Please open port";
  texts_.enteredLog = "Device enter the configuration state successfully\r\n";
  texts_.loadingLog = "Loading device parameters...\r\n\r\n";
  texts_.closePromptFirst = false;
  texts_.factoryQuestion = "Factory Setting?";
  texts_.sizes = CExchange::kRtuSizes;
}

int CRtuProfile::ReadAll(CConfigurator& core) {
  std::string text;
  catalogue_.BuildCommand(CRtuCatalogue::kListingKey, 0, text);
  core.AppendLog(text);
  std::string sent;
  if (core.Exchange().SendCommand(CRtuCatalogue::kListingKey, 0, sent) != 1) {
    core.AppendLog(kLoadingFailure);
    return 0;
  }
  core.AppendLog(core.Exchange().ReplyText());
  core.AppendLog(kLoadingSuccess);
  for (const auto& [key, instance] : catalogue_.ParameterWalk()) {
    if (core.ShuttingDown()) return 1;
    const std::string stored = catalogue_.GetValue(key, instance);
    const std::optional<std::string> shown = pages_.ReadPageField(key, instance);
    if (!shown || *shown != stored) pages_.WritePageField(key, instance, stored);
  }
  core.View().ShowCacheNote(kCacheNote + catalogue_.GetValue(CRtuCatalogue::kCacheTotalKey, 0));
  return 1;
}

void CRtuProfile::EnterAndRead(CConfigurator& core) {
  for (int attempt = 0; attempt < kProbeAttempts && !core.ShuttingDown(); ++attempt) {
    if (core.CommandStep(CRtuCatalogue::kProbeKey) == 1) {
      ReadUpTo3(core);
      return;
    }
  }
}

void CRtuProfile::DirectEntry(CConfigurator& core) {
  core.AppendLog(core.Texts().loadingLog);
  for (int attempt = 0; attempt < kDirectEntryAttempts && !core.ShuttingDown(); ++attempt) {
    if (core.CommandStep(CRtuCatalogue::kDirectEntryKey) == 1) {
      ReadUpTo3(core);
      return;
    }
  }
  core.AppendLog(kLoadingFailure);
}

int CRtuProfile::WriteParameter(CConfigurator& core, int key, int instance) {
  std::string text;
  catalogue_.BuildCommand(key, instance, text);
  core.AppendLog(text);
  std::string sent;
  const int result = core.Exchange().SendCommand(key, instance, sent);
  core.AppendLog(result == 1 ? kSetSuccess : kSetFailure);
  return result;
}

void CRtuProfile::SaveChanged(CConfigurator& core) {
  struct Change { int key; int instance; std::string text; };
  std::vector<Change> changes;
  for (const auto& [key, instance] : catalogue_.ParameterWalk()) {
    const std::optional<std::string> shown = pages_.ReadPageField(key, instance);
    if (!shown || shown->empty()) continue;
    if (*shown == catalogue_.GetValue(key, instance)) continue;
    changes.push_back({key, instance, *shown});
  }
  int done = 0;
  for (const Change& c : changes) {
    if (core.ShuttingDown()) return;
    const std::string previous = catalogue_.GetValue(c.key, c.instance);
    catalogue_.SetValue(c.key, c.instance, c.text);
    if (WriteParameter(core, c.key, c.instance) != 1) {
      // The device still holds the old value: keep the page different from
      // the stored value so the next Save sends it again.
      catalogue_.SetValue(c.key, c.instance, previous);
    }
    core.View().ShowProgress(++done, static_cast<int>(changes.size()));
  }
}

void CRtuProfile::RememberValuesBeforeFile() {
  std::lock_guard<std::mutex> lock(beforeFileMutex_);
  beforeFile_.clear();
  for (const auto& [key, instance] : catalogue_.ParameterWalk())
    beforeFile_[{key, instance}] = catalogue_.GetValue(key, instance);
}

void CRtuProfile::ApplyFile(CConfigurator& core) {
  std::vector<std::pair<int, int>> changes;
  for (const auto& [key, instance] : catalogue_.ParameterWalk()) {
    const std::optional<std::string> shown = pages_.ReadPageField(key, instance);
    if (!shown || *shown == catalogue_.GetValue(key, instance)) continue;
    changes.emplace_back(key, instance);
  }
  std::map<std::pair<int, int>, std::string> before;
  {
    std::lock_guard<std::mutex> lock(beforeFileMutex_);
    before.swap(beforeFile_);
  }
  int done = 0;
  for (const auto& [key, instance] : changes) {
    if (core.ShuttingDown()) return;
    pages_.WritePageField(key, instance, catalogue_.GetValue(key, instance));
    if (WriteParameter(core, key, instance) != 1) {
      // The device did not take the file's value: the stored value returns to
      // what the device had, so the page differs and the next Save retries.
      const auto it = before.find({key, instance});
      if (it != before.end()) catalogue_.SetValue(key, instance, it->second);
    }
    core.View().ShowProgress(++done, static_cast<int>(changes.size()));
  }
}

void CRtuProfile::SetClock(CConfigurator& core) {
  core.View().EnableClockControls(false);
  catalogue_.SetValue(CRtuCatalogue::kClockKey, 0, core.TakeClockText());
  const int result = core.CommandStep(CRtuCatalogue::kClockKey);
  core.View().EnableClockControls(true);
  if (!core.ShuttingDown())
    core.Prompts().ShowMessage(result == 1 ? "Set Success" : "Set Failure", core.Texts().tipsCaption);
}
