/*
 * Checks a game folder in three passes run by Run. First the data sources are opened. Then every
 * entry name is collected once and each entry with a reader is loaded by the reader for its
 * extension. Last, every reference gathered from pages and the project is looked up. Problems are
 * collected as damaged, missing or unsupported, each with its entry and, for page references, the
 * command's line. Pages are kept by upper-case name so the last pass can check labels and command
 * indexes, and the project's tile seed is stored for the pictures read after it.
 */
#include "game_checker.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <map>
#include <optional>
#include <set>

#include "common/cp932.h"
#include "common/error.h"
#include "film/film_manager.h"
#include "imagefiles/bmp_codec.h"
#include "imagefiles/brio_frame_list.h"
#include "imagefiles/image_loading.h"
#include "imagefiles/png_codec.h"
#include "media/sound_decoder.h"
#include "scenario/install_set.h"
#include "scenario/page.h"
#include "scenario/project_file.h"
#include "scenario/property_names.h"
#include "storage/data_sources.h"
#include "storage/folder_walk.h"
#include "storage/stream.h"

namespace opaltool {

namespace {

using opal::Format;

std::string Upper(std::string s) { return opal::cp932::UpperAscii(s); }

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The constant text of an expression that only moves one literal string
// into its result (through the compiler's temporaries), if it is one.
std::optional<std::string> LiteralString(const opal::TOpalParser& e) {
  // Each op must be a single-operand ocTo. A string literal, or a temporary set earlier, is copied
  // to the op's target, so for "t = 'a.bri'; ____arg = t" the result is "a.bri". Any other op, a
  // reference to an unset name or a non-string literal gives nullopt, and so does a chain that
  // never writes ____arg.
  std::map<std::string, std::string> temps;
  std::optional<std::string> result;
  for (const opal::TOpeData& op : e.Ops) {
    if (op.Code != opal::ocTo || op.Operands.size() != 1) return std::nullopt;
    const opal::TCustomParam& v = *op.Operands[0];
    std::string text;
    if (const opal::TParamVar* ref = v.AsVarRef()) {
      const auto t = temps.find(ref->RefName);
      if (t == temps.end()) return std::nullopt;
      text = t->second;
    } else if (v.ValueType() == opal::kTagStr) {
      text = v.AsString();
    } else {
      return std::nullopt;
    }
    if (op.Target == "____arg") result = text;
    else temps[op.Target] = text;
  }
  return result;
}

// What a file name names, by its extension: the word a report uses.
const char* FileWord(const std::string& lower_ext) {
  // The lookup expects a lower-case extension with its dot; an extension not in the table is
  // called "file".
  static const std::pair<const char*, const char*> kWords[] = {
      {".bri", "picture"}, {".png", "picture"}, {".bmp", "picture"}, {".jpg", "picture"},
      {".ocm", "film"},    {".omt", "motion"},  {".wav", "sound"},   {".ogg", "sound"},
      {".mid", "music"},   {".osb", "page"},    {".menu", "menu"},   {".mpg", "video"},
      {".wmv", "video"},   {".avi", "video"},   {".wma", "sound"},   {".tsv", "table"},
  };
  for (const auto& [ext, word] : kWords) {
    if (lower_ext == ext) return word;
  }
  return "file";
}

// The stored fields of a command that name pages, labels and files.
class TReferenceWalk : public opal::TFieldVisitor {
 public:
  // Target is a page or file name, and Page tells which. Label is filled only for handler targets
  // and Index only for jump and call targets.
  struct TFound {
    std::string Target, Label;
    int32_t Index = -1;
    bool Page = false;
  };
  std::vector<TFound> Found;

  // Only Target and Properties collect anything; every other field kind is visited and ignored.
  void Expr(const char*, opal::TOpalParser&, int32_t) override {}
  void ExprList(const char*, opal::TExprList&) override {}
  void Text(const char*, std::string&) override {}
  void Byte(const char*, uint8_t&, const opal::TEnumNames*) override {}
  void LoopTarget(const char*, int32_t&, opal::TLoopRole) override {}
  void Message(const char*, std::string&) override {}
  void Target(const char*, std::string& page, int32_t& index, int32_t) override {
    // A jump or call with an empty page records nothing.
    if (!page.empty()) Found.push_back({page, "", index, true});
  }
  void Properties(opal::TPropertyExprs& props) override {
    for (opal::TPropertyExpr& p : props) {
      const std::optional<std::string> text = LiteralString(*p.Expr);
      if (!text || text->empty()) continue;
      // An id without a known name gives an empty name, which matches neither rule below.
      const char* const known = opal::PropertyName(p.Id);
      const std::string name = known != nullptr ? known : "";
      // A property whose name starts with PR_ON holds a handler, which SplitHandler splits into
      // page and label. A property whose name ends in SOURCE is kept only when its text passes
      // IsFileName.
      if (name.rfind("PR_ON", 0) == 0) {
        std::string page, label;
        opal::SplitHandler(*text, page, label);
        Found.push_back({page, label, -1, true});
      } else if (EndsWith(name, "SOURCE") && IsFileName(*text)) {
        Found.push_back({*text, "", -1, false});
      }
    }
  }

 private:
  // Addresses, "!object" sources and names without an extension are not
  // files of the game that can be looked up as they stand.
  static bool IsFileName(const std::string& s) {
    // The caller has already skipped empty text, so s[0] exists here. "!menu", any text containing
    // "://" and "face" are rejected, while "bg.bri" passes.
    return s[0] != '!' && s.find("://") == std::string::npos && !opal::LowerExtension(s).empty();
  }
};

// Reads a sound to its end, so a cut or damaged stream shows.
void DecodeSound(opal::TMemoryStream& data, bool ogg) {
  auto source = std::make_unique<opal::TMemoryStream>(std::move(data.Bytes()));
  std::unique_ptr<opal::TSoundDecoder> decoder = opal::OpenSoundDecoder(std::move(source), ogg);
  std::vector<uint8_t> block(1 << 16);
  int64_t total = 0;
  // Reads 64 KiB at a time until Read returns 0 or less. A sound that declares 100000 bytes but
  // yields only 65536 throws "the sound ends after 65536 of its 100000 bytes".
  for (int64_t n; (n = decoder->Read(block.data(), static_cast<int64_t>(block.size()))) > 0;) total += n;
  if (total < decoder->Length()) {
    throw opal::EFormatError(Format("the sound ends after %lld of its %lld bytes", static_cast<long long>(total),
                                    static_cast<long long>(decoder->Length())));
  }
}

void LoadFilmEntry(const std::string& name, opal::TMemoryStream& data) {
  // Only up to the first 10 bytes are compared, and a shorter entry is compared on the bytes it
  // has.
  const size_t n = std::min<size_t>(data.Bytes().size(), 10);
  const std::string magic(data.Bytes().begin(), data.Bytes().begin() + static_cast<std::ptrdiff_t>(n));
  if (magic != opal::kFilmMagicCinema && magic != opal::kFilmMagicMotion) {
    throw opal::EFormatError("not a film: it starts with neither OpalCinema nor OpalMotion");
  }
  opal::TFilmManager film;
  film.SkipMediaLoad = true;
  film.Load(data, name);
}

}  // namespace

const char* ProblemKindName(TProblemKind kind) {
  static const char* const kNames[] = {"damaged", "missing", "unsupported"};
  // Indexed by the enum's value, which follows the declaration order Damaged, Missing,
  // Unsupported.
  return kNames[static_cast<int>(kind)];
}

TGameChecker::TGameChecker(const std::string& game_dir) : GameDir_(game_dir) {}

TGameChecker::~TGameChecker() = default;

void TGameChecker::Report(TProblemKind kind, const std::string& entry, int32_t line, const std::string& message) {
  Problems.push_back({kind, entry, line, message});
}

void TGameChecker::OpenSources() {
  // Added before the game's sources so that those start at index 1, which EntryNames relies on
  // when it skips source 0.
  Files_.AddArchive("");  // source 0, as in the player: the in-memory files
  try {
    opal::FindDataSources(Files_, "", {GameDir_});
  } catch (const std::exception& e) {
    // When the data sources cannot be found, the folder alone is used and the failure is charged
    // to game.dat.
    Files_.SetDataFolder(GameDir_);
    Report(TProblemKind::Damaged, "game.dat", 0, e.what());
  }
}

// Gathers names from every source after 0 and then from a walk of the game folder. A name already
// seen in any letter case is dropped, so the first spelling wins.
std::vector<std::string> TGameChecker::EntryNames() {
  std::set<std::string> seen;
  std::vector<std::string> names;
  auto add = [&](const std::string& name) {
    if (seen.insert(Upper(name)).second) names.push_back(name);
  };
  for (int i = 1; i < Files_.SourceCount(); ++i) {
    opal::TVrFileCollection& source = Files_.Source(i);
    for (int32_t k = 0; k < source.EntryCount(); ++k) add(source.Entry(k)->Name());
  }
  try {
    for (const opal::TFolderFile& f : opal::WalkFolder(GameDir_)) add(f.Name);
  } catch (const std::exception& e) {
    Report(TProblemKind::Damaged, GameDir_, 0, e.what());
  }
  // The project first: its tile seed reads the pictures.
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    // An .opb orders before anything else, and all other pairs compare equal, so stable_sort keeps
    // the rest in the order they were found.
    return opal::LowerExtension(a) == ".opb" && opal::LowerExtension(b) != ".opb";
  });
  return names;
}

// Parses a page and records one reference for each target a command's fields name, with that
// command's line. The page is then kept by upper-case name for Resolve.
void TGameChecker::CheckPage(const std::string& name, opal::TMemoryStream& data) {
  auto page = std::make_unique<opal::TPage>();
  page->Name = name;
  page->LoadFromStream(data);
  for (const auto& command : page->Commands) {
    TReferenceWalk walk;
    command->Fields(walk);
    for (const TReferenceWalk::TFound& f : walk.Found) {
      References_.push_back({name, command->Line, f.Target, f.Label, f.Index, f.Page});
    }
  }
  Pages_[Upper(name)] = std::move(page);
}

void TGameChecker::ReadEntry(const std::string& name) {
  const std::string ext = opal::LowerExtension(name);
  // One reader per extension; each throws on a bad entry and returns quietly otherwise.
  struct TKind {
    const char* Ext;
    void (*Read)(TGameChecker& self, const std::string& name, opal::TMemoryStream& data);
  };
  static const TKind kKinds[] = {
      {".osb", [](TGameChecker& self, const std::string& n, opal::TMemoryStream& d) { self.CheckPage(n, d); }},
      {".opb",
       [](TGameChecker& self, const std::string& n, opal::TMemoryStream& d) {
         opal::TProjectFile project;
         project.LoadFromStream(d);
         // Stored for the .bri entries read after the project, which the ordering in EntryNames
         // ensures.
         self.TileSeed_ = project.ImageTileSeed;
         for (const std::string* page : {&project.StartPage, &project.ClosingPage}) {
           if (!page->empty()) self.References_.push_back({n, 0, *page, "", -1, true});
         }
       }},
      {".bri",
       [](TGameChecker& self, const std::string&, opal::TMemoryStream& d) {
         opal::TBrioFrameList list(self.TileSeed_);
         list.LoadFromStream(d, false);
       }},
      {".png",
       [](TGameChecker&, const std::string&, opal::TMemoryStream& d) {
         opal::TDIBSurface picture;
         int32_t transparent = 0;
         opal::LoadPng(d, picture, transparent);
       }},
      {".bmp",
       [](TGameChecker&, const std::string&, opal::TMemoryStream& d) {
         opal::TDIBSurface picture;
         opal::LoadBmp(d, picture);
       }},
      {".ocm", [](TGameChecker&, const std::string& n, opal::TMemoryStream& d) { LoadFilmEntry(n, d); }},
      {".omt", [](TGameChecker&, const std::string& n, opal::TMemoryStream& d) { LoadFilmEntry(n, d); }},
      {".wav", [](TGameChecker&, const std::string&, opal::TMemoryStream& d) { DecodeSound(d, false); }},
      {".ogg", [](TGameChecker&, const std::string&, opal::TMemoryStream& d) { DecodeSound(d, true); }},
      {".mid",
       [](TGameChecker&, const std::string&, opal::TMemoryStream& d) {
         // MIDI is only checked for a header: at least 14 bytes beginning with "MThd".
         if (d.Size() < 14 || std::memcmp(d.Memory(), "MThd", 4) != 0) throw opal::EFormatError("not a MIDI file");
       }},
  };
  const TKind* kind = nullptr;
  for (const TKind& k : kKinds) {
    // Each extension appears once in the table, so at most one reader matches.
    if (ext == k.Ext) kind = &k;
  }
  // install.dat is matched by name in any letter case and has its own reader outside the table.
  const bool install = opal::cp932::SameText(name, "install.dat");
  // Entries with no reader are neither loaded nor counted in EntriesRead.
  if (kind == nullptr && !install) return;
  ++EntriesRead;
  try {
    opal::TMemoryStream data;
    Files_.LoadToStream(data, name);
    data.SetPosition(0);
    if (install) {
      opal::TOpalInstallSet set;
      set.LoadFromStream(data);
    } else {
      kind->Read(*this, name, data);
    }
  } catch (const opal::EPageTooOld& e) {
    Report(TProblemKind::Unsupported, name, 0, e.what());
  } catch (const opal::EPageTooNew& e) {
    Report(TProblemKind::Unsupported, name, 0, e.what());
  } catch (const std::exception& e) {
    Report(TProblemKind::Damaged, name, 0, e.what());
  }
}

// Looks one reference up and reports it as missing when it does not resolve.
void TGameChecker::Resolve(const TReference& r) {
  const std::string word = r.Page ? "page" : FileWord(opal::LowerExtension(r.Target));
  if (!r.Page) {
    // A file reference is only checked for existence; the file is not read.
    if (!Files_.Exists(r.Target)) Report(TProblemKind::Missing, r.From, r.Line, word + " " + r.Target);
    return;
  }
  const auto it = Pages_.find(Upper(r.Target));
  if (it == Pages_.end()) {
    // A page that exists but could not be read is reported as damaged.
    if (!Files_.Exists(r.Target)) Report(TProblemKind::Missing, r.From, r.Line, word + " " + r.Target);
    return;
  }
  const opal::TPage& page = *it->second;
  // A label is checked first, and only a reference without a failing label has its index checked.
  // Index 5 on a page of 5 commands is reported as "command #5 of page P, which has 5"; an index
  // of 0 or -1 is never reported.
  if (!r.Label.empty() && page.IndexOfLabel(r.Label) < 0) {
    Report(TProblemKind::Missing, r.From, r.Line, "label " + r.Label + " in page " + r.Target);
  } else if (r.Index > 0 && r.Index >= static_cast<int32_t>(page.Commands.size())) {
    Report(TProblemKind::Missing, r.From, r.Line,
           Format("command #%d of page %s, which has %zu", r.Index, r.Target.c_str(), page.Commands.size()));
  }
}

// References are resolved only after every entry has been read, since a page can name a page that
// comes later in the list.
void TGameChecker::Run(const TProgress& progress) {
  OpenSources();
  const std::vector<std::string> names = EntryNames();
  const bool has_project = std::any_of(names.begin(), names.end(), [](const std::string& n) {
    return opal::LowerExtension(n) == ".opb";
  });
  // A game with no .opb is reported once under opal.opb, but its entries are still read.
  if (!has_project) Report(TProblemKind::Missing, "opal.opb", 0, "the game has no project file");
  for (size_t i = 0; i < names.size(); ++i) {
    if (progress) progress(static_cast<int>(i), static_cast<int>(names.size()), names[i]);
    ReadEntry(names[i]);
  }
  for (const TReference& r : References_) Resolve(r);
}

}  // namespace opaltool
