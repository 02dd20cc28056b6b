/*
 * Connects the DTU catalogue to the shared configurator. CDtuParameterStore passes the shared
 * steps' page-form and device-form value calls to the catalogue for keys 0..446 and ignores the
 * instance. CDtuProfile builds the shared action data, fills the DTU texts and installs
 * ParseDtuShow as the catalogue's "AT+SHOW" parser. That parser is a lambda that captures the
 * profile, so the profile must stay alive while the exchange can still parse a listing.
 */
#include "dtu_configurator/dtu_profile.h"

#include "dtu_configurator/dtu_show_parser.h"

namespace {

// Emptied fields are sent like any other text, and the clock step logs
// nothing: the defaults of the shared steps.
CActionData DtuActionData() {
  // The shared actions get the DTU command keys. Entry probes with the handshake row, using
  // kHandshakeAttempts as its attempt count, then sends the language command.
  return {.keys = {.version = CDtuCatalogue::kVersionKey, .signal = CDtuCatalogue::kSignalKey,
                   .factory = CDtuCatalogue::kFactoryKey, .restart = CDtuCatalogue::kRestartKey,
                   .listing = CDtuCatalogue::kShowKey, .clock = CDtuCatalogue::kClockKey},
          .entry = {.probeKey = CDtuCatalogue::kHandshakeKey,
                    .probeAttempts = CDtuProfile::kHandshakeAttempts,
                    .followUpKey = CDtuCatalogue::kLanguageKey},
          .loadedLog = "Loading DTU parameters successfully...\r\n",
          .loadFailedLog = "Loading DTU parameters failure...\r\n\r\n"};
}

}  // namespace

CDtuParameterStore::CDtuParameterStore(CDtuCatalogue& catalogue) : catalogue_(catalogue) {
  // The walk holds keys 0..446 once each, all with instance 0. Rows with no stored value or no
  // page field are filtered later by the other methods.
  for (int key = CDtuCatalogue::kFirstParameterKey; key <= CDtuCatalogue::kLastParameterKey; ++key)
    walk_.emplace_back(key, 0);
}

bool CDtuParameterStore::IsWritable(int key, int) const {
  // Writable means the key has at least one page field. So key 48 and unused keys are read and
  // filed but never sent from a page.
  return !CDtuCatalogue::FieldsOf(key).empty();
}

std::optional<std::string> CDtuParameterStore::GetPageValue(int key, int) const {
  return catalogue_.GetValue(key);
}

void CDtuParameterStore::StorePageValue(int key, int, const std::string& text) {
  catalogue_.SetValue(key, text);
}

std::string CDtuParameterStore::GetDeviceValue(int key, int) const {
  // A key without a value row yields an empty text here, not none.
  return catalogue_.GetDeviceValue(key).value_or(std::string());
}

void CDtuParameterStore::RestoreDeviceValue(int key, int, const std::string& value) {
  catalogue_.StoreDeviceValue(key, value);
}

CDtuProfile::CDtuProfile(CDtuCatalogue& catalogue, CDtuPageFields& pages)
    : CActionProfile(DtuActionData(), pages), catalogue_(catalogue), pages_(pages), store_(catalogue) {
  texts_.logBanner = "*****Configuration tool software version: V1.2.5******\r\n";
  texts_.portClosed = "Please open the serial port";
  texts_.enteredLog = "DTU enter the configuration state successfully\r\n";
  texts_.loadingLog = "Loading DTU parameters...\r\n\r\n";
  texts_.closePromptFirst = true;
  texts_.factoryQuestion = "";  // the DTU resets without asking
  texts_.sizes = CExchange::kDtuSizes;
  // The parser reaches the catalogue through this profile's member.
  catalogue_.SetShowParser([this](std::string_view text) { return ParseDtuShow(catalogue_, text); });
}

void CDtuProfile::OnSaveButton(CConfigurator& core) {
  // The copy runs first so that action 2 sees the MQTT page's server address and port. They land
  // in the network page fields, which keys 14 and 15 are read back from.
  pages_.CopyMqttServerFields();
  core.RequestAction(kActionSaveChanged);
}
