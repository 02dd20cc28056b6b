/*
 * Supplies the RTU specifics to the shared action profile: the action keys and log texts from
 * RtuActionData, the prompt and log texts, a parameter store over the catalogue, the cache note
 * after the pages are filled, and the direct entry sequence.
 */
#include "rtu_configurator/rtu_profile.h"

namespace {

const char kLoadingFailure[] = "Loading device parameters failure...\r\n\r\n";
const char kCacheNote[] = "Note: All cache sizes add no more than ";

CActionData RtuActionData() {
  return {.keys = {.version = CRtuCatalogue::kVersionKey, .signal = CRtuCatalogue::kSignalKey,
                   .factory = CRtuCatalogue::kFactoryKey, .restart = CRtuCatalogue::kRestartKey,
                   .listing = CRtuCatalogue::kListingKey, .clock = CRtuCatalogue::kClockKey},
          .entry = {.probeKey = CRtuCatalogue::kProbeKey, .probeAttempts = CRtuProfile::kProbeAttempts},
          .loadedLog = "Loading device parameters successfully...\r\n",
          .loadFailedLog = kLoadingFailure,
          .skipEmptyOnSave = true,
          .logClockCommand = true};
}

}  // namespace

CRtuProfile::CRtuProfile(CRtuCatalogue& catalogue, CPageFields& pages)
    : CActionProfile(RtuActionData(), pages), catalogue_(catalogue), store_(catalogue) {
  texts_.logBanner = "*****Configuration tool software version: V2.0.1******\r\n";
  texts_.portClosed = "Please open port";
  texts_.enteredLog = "Device enter the configuration state successfully\r\n";
  texts_.loadingLog = "Loading device parameters...\r\n\r\n";
  texts_.closePromptFirst = false;
  texts_.factoryQuestion = "Factory Setting?";
  texts_.sizes = CExchange::kRtuSizes;
}

void CRtuProfile::OnPagesFilled(CConfigurator& core) {
  // The note is the fixed prefix followed by instance 0 of key 73, as last stored from the
  // device's listing.
  core.View().ShowCacheNote(kCacheNote + catalogue_.GetValue(CRtuCatalogue::kCacheTotalKey, 0));
}

// Logs the loading text, then probes with the "---" entry up to three times; on an answer it reads
// the parameters, otherwise it logs the same failure text the shared load uses.
void CRtuProfile::DirectEntry(CConfigurator& core) {
  core.AppendLog(core.Texts().loadingLog);
  if (ProbeUntilAnswered(core, CRtuCatalogue::kDirectEntryKey, kDirectEntryAttempts))
    ReadUpTo3(core);
  else
    core.AppendLog(kLoadingFailure);
}
