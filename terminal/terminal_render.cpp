/*
 * Renders each byte on its own, so rendering a slice gives exactly the matching part of the whole
 * buffer's text.
 */
#include "terminal/terminal_render.h"

std::string RenderText(std::string_view bytes) {
  std::string text(bytes);
  for (char& ch : text) {
    if (ch == '\0') ch = '#';
  }
  return text;
}

std::string RenderHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 3);
  for (char ch : bytes) {
    // Unsigned, so bytes above 0x7F index digits 8 to F; 0xA5 gives "A5 ".
    const auto byte = static_cast<unsigned char>(ch);
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
    text.push_back(' ');
  }
  return text;
}

std::string RenderBytes(std::string_view bytes, EDisplayForm form) {
  return form == EDisplayForm::kHex ? RenderHex(bytes) : RenderText(bytes);
}
