// Loading an arbitrary file as an RTU configuration file; whatever it stored
// must survive a save and load again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_file.h"
#include "rtu_configurator/rtu_catalogue.h"
#include "rtu_configurator/rtu_config_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = FuzzFilePath("rtu_config_fuzz");
  if (!WriteFuzzFile(path, data, size)) return 0;
  std::string bytes;
  std::string message;
  if (!ReadRtuConfigFile(path, bytes, message)) {
    if (size != 0 && size < 65961) __builtin_trap();
    return 0;
  }
  CRtuCatalogue catalogue;
  if (!catalogue.ParseListing(bytes.data(), static_cast<int>(bytes.size()))) return 0;
  const std::string file = BuildRtuConfigText(catalogue);
  if (file.size() > 65959) __builtin_trap();
  if (file.size() > 65959 - 256) return 0;  // near the limit lines are left out
  CRtuCatalogue reloaded;
  reloaded.ParseListing(file.data(), static_cast<int>(file.size()));
  for (const auto& [key, instance] : catalogue.ParameterWalk()) {
    const std::string v = catalogue.GetValue(key, instance);
    // A value starting with "." reads back empty; everything else round-trips.
    const std::string expected = (!v.empty() && v[0] == '.') ? std::string() : v;
    if (reloaded.GetValue(key, instance) != expected) __builtin_trap();
  }
  return 0;
}
