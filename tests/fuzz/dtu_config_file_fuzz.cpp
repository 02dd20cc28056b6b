// Loading an arbitrary file as a DTU configuration file: the size checks and
// the parser over whatever the file holds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "configurator/config_file.h"
#include "fuzz_file.h"
#include "dtu_configurator/dtu_catalogue.h"
#include "dtu_configurator/dtu_config_file.h"
#include "dtu_configurator/dtu_show_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = FuzzFilePath("dtu_config_fuzz");
  if (!WriteFuzzFile(path, data, size)) return 0;
  std::string bytes;
  std::string message;
  if (!ReadConfigFile(path, kDtuConfigRefuseSize, bytes, message)) {
    if (size != 0 && size < 13097) __builtin_trap();
    if (message != "Please select a file") __builtin_trap();
    return 0;
  }
  if (bytes.size() != size) __builtin_trap();
  static CDtuCatalogue catalogue;
  ParseDtuShow(catalogue, bytes);
  return 0;
}
