/*
 * Converts CP932 text between half-width and full-width forms, one character at a time as
 * cp932::CharLen splits it. HanToZenText indexes kAsciiWide and kKanaWide by byte, and joins a
 * kana with a following voiced or semi-voiced mark into one double-byte form. ZenToHanText
 * reverses this through a map that NarrowForms builds from the same tables, splitting joined forms
 * back into kana plus mark. Characters with no counterpart are copied unchanged.
 */
#include "expr/kana_width.h"

#include <array>
#include <cstdint>
#include <unordered_map>

#include "common/cp932.h"

namespace opal {

namespace {

// Full-width forms of 0x20..0x7E.
constexpr std::array<uint16_t, 95> kAsciiWide = {
    0x8140, 0x8149, 0x8168, 0x8194, 0x8190, 0x8193, 0x8195, 0x8166, 0x8169, 0x816A, 0x8196, 0x817B,  // ' '..'+'
    0x8143, 0x817C, 0x8144, 0x815E,                                                                  // ,-./
    0x824F, 0x8250, 0x8251, 0x8252, 0x8253, 0x8254, 0x8255, 0x8256, 0x8257, 0x8258,                  // 0..9
    0x8146, 0x8147, 0x8183, 0x8181, 0x8184, 0x8148, 0x8197,                                          // :;<=>?@
    0x8260, 0x8261, 0x8262, 0x8263, 0x8264, 0x8265, 0x8266, 0x8267, 0x8268, 0x8269, 0x826A, 0x826B,  // A..L
    0x826C, 0x826D, 0x826E, 0x826F, 0x8270, 0x8271, 0x8272, 0x8273, 0x8274, 0x8275, 0x8276, 0x8277,  // M..X
    0x8278, 0x8279,                                                                                  // Y Z
    0x816D, 0x815F, 0x816E, 0x814F, 0x8151, 0x814D,                                                  // [\]^_`
    0x8281, 0x8282, 0x8283, 0x8284, 0x8285, 0x8286, 0x8287, 0x8288, 0x8289, 0x828A, 0x828B, 0x828C,  // a..l
    0x828D, 0x828E, 0x828F, 0x8290, 0x8291, 0x8292, 0x8293, 0x8294, 0x8295, 0x8296, 0x8297, 0x8298,  // m..x
    0x8299, 0x829A,                                                                                  // y z
    0x816F, 0x8162, 0x8170, 0x8160,                                                                  // {|}~
};

// Full-width forms of the half-width katakana 0xA1..0xDF.
constexpr std::array<uint16_t, 63> kKanaWide = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8383,  // A1..AC
    0x8385, 0x8387, 0x8362, 0x815B, 0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A, 0x834C, 0x834E,  // AD..B8
    0x8350, 0x8352, 0x8354, 0x8356, 0x8358, 0x835A, 0x835C, 0x835E, 0x8360, 0x8363, 0x8365, 0x8367,  // B9..C4
    0x8369, 0x836A, 0x836B, 0x836C, 0x836D, 0x836E, 0x8371, 0x8374, 0x8377, 0x837A, 0x837D, 0x837E,  // C5..D0
    0x8380, 0x8381, 0x8382, 0x8384, 0x8386, 0x8388, 0x8389, 0x838A, 0x838B, 0x838C, 0x838D, 0x838F,  // D1..DC
    0x8393, 0x814A, 0x814B,                                                                          // DD..DF
};

constexpr uint8_t kVoiced = 0xDE, kSemiVoiced = 0xDF;

// Half-width kana that take the voiced mark (カ..ト, ハ..ホ, ウ) or the
// semi-voiced mark (ハ..ホ).
bool TakesVoiced(uint8_t b) { return (b >= 0xB6 && b <= 0xC4) || (b >= 0xCA && b <= 0xCE) || b == 0xB3; }
bool TakesSemiVoiced(uint8_t b) { return b >= 0xCA && b <= 0xCE; }
// A voiced form is the base full-width code plus 1 and a semi-voiced form is plus 2. Only 0xB3 has
// its voiced form given as a separate constant.
uint16_t VoicedWide(uint8_t b) { return b == 0xB3 ? 0x8394 : static_cast<uint16_t>(kKanaWide[b - 0xA1] + 1); }

// Lead byte first, as CP932 stores a double-byte character.
void PutWide(std::string& out, uint16_t code) {
  out.push_back(static_cast<char>(code >> 8));
  out.push_back(static_cast<char>(code & 0xFF));
}

// Each full-width form to its half-width bytes (one or two).
const std::unordered_map<uint16_t, std::string>& NarrowForms() {
  // Built on first use and never freed. emplace keeps the first entry for a key, so if a code
  // repeats, ASCII forms win over kana forms and single kana win over joined pairs.
  static const auto* forms = [] {
    auto* m = new std::unordered_map<uint16_t, std::string>;
    for (size_t i = 0; i < kAsciiWide.size(); ++i) m->emplace(kAsciiWide[i], std::string(1, static_cast<char>(0x20 + i)));
    for (size_t i = 0; i < kKanaWide.size(); ++i) m->emplace(kKanaWide[i], std::string(1, static_cast<char>(0xA1 + i)));
    for (int b = 0xA1; b <= 0xDF; ++b) {
      const auto kana = static_cast<uint8_t>(b);
      // For 0xB6 this adds the pair 0xB6 0xDE under kKanaWide[21] + 1, the inverse of the joining
      // in HanToZenText.
      if (TakesVoiced(kana)) m->emplace(VoicedWide(kana), std::string{static_cast<char>(kana), static_cast<char>(kVoiced)});
      if (TakesSemiVoiced(kana))
        m->emplace(static_cast<uint16_t>(kKanaWide[kana - 0xA1] + 2),
                   std::string{static_cast<char>(kana), static_cast<char>(kSemiVoiced)});
    }
    return m;
  }();
  return *forms;
}

}  // namespace

std::string HanToZenText(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  for (size_t i = 0; i < s.size();) {
    const size_t len = cp932::CharLen(s, i);
    const auto b = static_cast<uint8_t>(s[i]);
    // Single bytes 0x20..0x7E index kAsciiWide at b - 0x20, so a space takes entry 0 and 'A' takes
    // entry 33.
    if (len == 1 && b >= 0x20 && b <= 0x7E) {
      PutWide(out, kAsciiWide[b - 0x20]);
    } else if (len == 1 && b >= 0xA1 && b <= 0xDF) {
      // The mark is read as the raw next byte, or 0 at the end of the text. A mark after a kana
      // that cannot take it is converted on its own in the next iteration.
      const uint8_t next = i + 1 < s.size() ? static_cast<uint8_t>(s[i + 1]) : 0;
      if (next == kVoiced && TakesVoiced(b)) {
        PutWide(out, VoicedWide(b));
        i += 2;
        continue;
      }
      if (next == kSemiVoiced && TakesSemiVoiced(b)) {
        // For example, 0xCA 0xDF becomes kKanaWide[41] + 2, and both bytes are consumed.
        PutWide(out, static_cast<uint16_t>(kKanaWide[b - 0xA1] + 2));
        i += 2;
        continue;
      }
      PutWide(out, kKanaWide[b - 0xA1]);
    } else {
      // Double-byte characters and other single bytes pass through as CharLen measured them.
      out.append(s.substr(i, len));
    }
    i += len;
  }
  return out;
}

std::string ZenToHanText(std::string_view s) {
  const auto& forms = NarrowForms();
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const size_t len = cp932::CharLen(s, i);
    if (len == 2) {
      const auto code = static_cast<uint16_t>(static_cast<uint8_t>(s[i]) << 8 | static_cast<uint8_t>(s[i + 1]));
      // Only double-byte codes present in the map change; full-width characters with no half-width
      // form are copied.
      if (auto it = forms.find(code); it != forms.end()) {
        out += it->second;
        i += 2;
        continue;
      }
    }
    out.append(s.substr(i, len));
    i += len;
  }
  return out;
}

}  // namespace opal
