// The DTU listing parser over arbitrary device text, and a file saved from
// whatever it stored must load back to the same store.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dtu_configurator/dtu_catalogue.h"
#include "dtu_configurator/dtu_config_file.h"
#include "dtu_configurator/dtu_show_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CDtuCatalogue catalogue;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!ParseDtuShow(catalogue, text)) return 0;
  const std::vector<std::string> values = catalogue.SnapshotValues();
  for (const std::string& v : values)
    if (v.size() > 199 || v.find_first_of(" \r\n") != std::string::npos) __builtin_trap();
  const std::string file = BuildDtuConfigText(catalogue);
  if (file.size() >= 13096) __builtin_trap();
  if (file.size() + 260 >= 13096) return 0;  // near the limit lines are left out
  CDtuCatalogue reloaded;
  ParseDtuShow(reloaded, file);
  if (reloaded.SnapshotValues() != values) __builtin_trap();
  return 0;
}
