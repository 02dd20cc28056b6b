#pragma once
// One send of the terminal: the bytes, and whether CR LF follows them in a
// write of its own (counted only when both bytes go out).

#include <string>

struct CSendPayload {
  std::string bytes;
  bool appendNewline = false;
};
