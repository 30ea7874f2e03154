// The menu file of preview menus: read; what reads is written again in its
// version and as text, and both must read back to the same menu.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/error.h"
#include "components/cont_sel_list.h"
#include "components/cont_sel_text.h"
#include "storage/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  opal::TMemoryStream s(std::vector<uint8_t>(data, data + size));
  opal::TContSelList menu;
  try {
    menu.Read(s);
  } catch (const opal::EOpalError&) {
    return 0;
  }
  opal::TMemoryStream again;
  menu.Write(again, menu.Version);
  again.SetPosition(0);
  opal::TContSelList back;
  back.Read(again);
  if (!(back == menu)) std::abort();
  try {
    if (!(opal::ReadContSelText(opal::DumpContSelText(menu)) == menu)) std::abort();
  } catch (const opal::EOpalError&) {
    // Names with bytes that are no characters of the code page have no text.
  }
  return 0;
}
