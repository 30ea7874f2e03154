// The width forms of CP932 text: printable ASCII and half-width katakana and
// their full-width double-byte forms, with the voiced and semi-voiced marks
// joined to or split from their kana.
#pragma once

#include <string>
#include <string_view>

namespace opal {

std::string HanToZenText(std::string_view s);
std::string ZenToHanText(std::string_view s);

}  // namespace opal
