// The menu text: a readable form of a menu file for opaltool. A header line
// with the magic and the version, the menu's size, then one block per item
// ("item") of its fields by name, one a line, in file order:
//
//   OpalPrevMenu 106
//   Size 320 240
//   item
//     X 10
//     Normal "pictures\\start.png"
//     Name "start"
//     Hover "pictures\\start_hover.png"
//     Group 1
//
// Fields left out are empty (0); the dump writes only the fields that are
// not, so a dump read back gives the same file. A field the header's
// version does not store is an error. '#' starts a comment line; blank lines
// are skipped. The text is UTF-8; strings are double-quoted with the
// escapes \\ \" \n \r \t and \xHH (a byte of the code page that has no
// UTF-8 form).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace opal {

class TContSelList;

// The text of `menu` as its Version stores it.
std::string DumpContSelText(const TContSelList& menu);
// The menu of `text`; EFormatError naming the line.
TContSelList ReadContSelText(std::string_view text);
// The menu file of a menu text, written as `version` (0: the text's own).
// A field that is set but that version does not store is an EFormatError
// naming the item and the field: nothing is dropped silently.
std::vector<uint8_t> ContSelBytesOfText(std::string_view text, int32_t version);

}  // namespace opal
