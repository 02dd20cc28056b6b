// The RTU listing grammar over arbitrary device text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "rtu_configurator/rtu_catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Static, so values stored by earlier inputs stay and each run checks them all again.
  static CRtuCatalogue catalogue;
  catalogue.ParseListing(reinterpret_cast<const char*>(data), static_cast<int>(size));
  for (const auto& [key, instance] : catalogue.ParameterWalk()) {
    const std::string v = catalogue.GetValue(key, instance);
    // Any stored value longer than 199 bytes, or holding a space, CR or LF, stops the fuzzer.
    if (v.size() > 199 || v.find_first_of(" \r\n") != std::string::npos) __builtin_trap();
  }
  return 0;
}
