/*
 * Keeps one buffer per mode: the cut text for text mode and the parsed bytes for hex mode. Payload
 * sends whichever buffer the current mode selects.
 */
#include "terminal/send_composer.h"

#include "terminal/terminal_render.h"

EHexParseResult CSendComposer::EditSendString(std::string_view text) {
  if (!hex_) {
    text_.assign(text.substr(0, kTextSendCapacity));
    return EHexParseResult::kOk;
  }
  CHexParse parse = ParseHexSendString(text);
  hexBytes_ = std::move(parse.bytes);
  return parse.result;
}

std::string CSendComposer::SetHexMode(bool hex) {
  hex_ = hex;
  return hex_ ? RenderHex(hexBytes_) : text_;
}

CSendPayload CSendComposer::Payload() const {
  if (hex_) return {hexBytes_, false};
  return {text_, newline_};
}
