#pragma once
// The messages of a time-stamped log, time prefixes removed, in order.

#include <regex>
#include <string>
#include <vector>

inline std::vector<std::string> LogMessages(const std::string& log) {
  std::vector<std::string> lines;
  static const std::regex kLine(R"(<Time:\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}>:([^\r]*\r\n))");
  for (std::sregex_iterator it(log.begin(), log.end(), kLine), end; it != end; ++it) {
    lines.push_back((*it)[1]);
  }
  return lines;
}
