#pragma once
// Fuzz input written to a file of this process's own, for targets that load
// from a path as the program does.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

inline bool WriteFuzzFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

inline std::string FuzzFilePath(const char* name) {
  return "/tmp/" + std::string(name) + "_" + std::to_string(getpid()) + ".cfg";
}
