#pragma once
// The line grammar of a device listing ("AT+SHOW") and of a configuration
// file, shared by the RTU and the DTU parsers: how the text splits into
// lines and how a value follows its show label.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::size_t kListingLineLimit = 254;
inline constexpr std::size_t kListingValueLimit = 199;

// Calls onLine for every complete line: blanks, CR and LF between lines are
// skipped, a line runs to the next LF (not included; its CR stays), only its
// first 254 characters count, and a last line without LF is not a line. A
// NUL ends a line's text, so nothing after it counts.
template <typename OnLine>
void ForEachListingLine(std::string_view text, OnLine&& onLine) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    const std::size_t lf = text.find('\n', i);
    if (lf == std::string_view::npos) return;
    std::string_view line = text.substr(i, std::min(lf - i, kListingLineLimit));
    line = line.substr(0, line.find('\0'));
    onLine(line);
    i = lf + 1;
  }
}

// The value after a show label: blanks skipped; CR or "." first means the
// empty value; otherwise up to the next blank or CR, cut to 199 characters.
// Nothing (std::nullopt) when the line ends before a value is closed.
inline std::optional<std::string> ExtractListingValue(std::string_view rest) {
  std::size_t p = 0;
  while (p < rest.size() && rest[p] == ' ') ++p;
  if (p >= rest.size()) return std::nullopt;
  if (rest[p] == '\r' || rest[p] == '.') return std::string();
  const std::size_t end = rest.find_first_of(" \r", p);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(rest.substr(p, std::min(end - p, kListingValueLimit)));
}
