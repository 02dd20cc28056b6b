#pragma once
// How received bytes look in the receive area. Both forms render any slice
// on its own, so new bytes can be appended without touching what is shown.

#include <string>
#include <string_view>

enum class EDisplayForm { kText, kHex };

// Each byte stands for itself; NUL shows as "#" so that it cannot end the text.
std::string RenderText(std::string_view bytes);
// Two upper-case hexadecimal digits and one space per byte, no line breaks.
std::string RenderHex(std::string_view bytes);
std::string RenderBytes(std::string_view bytes, EDisplayForm form);
