#include "scenario/choice_funcs.h"

#include <string>
#include <vector>

#include "components/list_box.h"
#include "expr/param_collection.h"
#include "expr/sys_funcs.h"
#include "stage/base_list.h"

namespace opal {

namespace {

constexpr uint8_t kGetCheck = 24, kSetCheck = 25, kIndexOfMenu = 47;

TOpalObject* ObjectOf(const std::function<TOpalBaseList*()>& stage, TSysFuncCall& call) {
  TOpalBaseList* s = stage ? stage() : nullptr;
  return s != nullptr ? s->FindObject(call.Arg(0).AsString()) : nullptr;
}

TOpalCustomListBox* ListBoxOf(const std::function<TOpalBaseList*()>& stage, TSysFuncCall& call) {
  TOpalObject* o = ObjectOf(stage, call);
  return o != nullptr && o->Kind() == LT_MENU ? static_cast<TOpalCustomListBox*>(o) : nullptr;
}

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// The whole text trimmed of characters below 32 at both ends, then split
// at CR LF, CR or LF.
std::vector<std::string> TextLines(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) < 32) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) < 32) --e;
  std::vector<std::string> lines;
  if (b == e) return lines;
  std::string line;
  for (size_t i = b; i < e; ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(line);
      line.clear();
      if (text[i] == '\r' && i + 1 < e && text[i + 1] == '\n') ++i;
    } else {
      line += text[i];
    }
  }
  lines.push_back(line);
  return lines;
}

}  // namespace

void RegisterChoiceFuncs(TSysFuncMan& funcs, std::function<TOpalBaseList*()> stage) {
  funcs.Register(kGetCheck, [stage](TSysFuncCall& call) {
    TOpalCustomListBox* box = ListBoxOf(stage, call);
    call.Target.Value->SetAsFlag(box != nullptr && box->GetCheck(call.Arg(1).AsInteger()));
  });
  funcs.Register(kSetCheck, [stage](TSysFuncCall& call) {
    if (TOpalCustomListBox* box = ListBoxOf(stage, call)) box->SetCheck(call.Arg(1).AsInteger(), call.Arg(2).AsFlag());
  });
  funcs.Register(kIndexOfMenu, [stage](TSysFuncCall& call) {
    int32_t found = -1;
    if (TOpalObject* o = ObjectOf(stage, call)) {
      TPropValue text;
      if (o->GetProperty(PR_TEXT, text)) {
        const std::vector<std::string> lines = TextLines(text.Str);
        const std::string wanted = Lower(call.Arg(1).AsString());
        for (size_t i = 0; i < lines.size(); ++i) {
          if (Lower(lines[i]) == wanted) {
            found = static_cast<int32_t>(i);
            break;
          }
        }
      }
    }
    call.Target.Value->SetAsInteger(found);
  });
}

}  // namespace opal
