// The start-up logo's label step: the words of the logo film, a label its
// cinema made, become "Label" with the logo's hand cursor, once; the film's
// other objects keep their names. The hand cursor is made from its PNG by
// opaltool image cursor.
#include <gtest/gtest.h>

#include <string>

#include "components/choice_test_util.h"
#include "film/film_text.h"
#include "film/opal_cinema.h"
#include "shell/game_runtime.h"
#include "stage/cursor_file.h"
#include "test_util.h"

namespace opal {
namespace {

TEST(StartLogo, TheFilmsLabelBecomesLabelWithTheHandCursor) {
  struct TFiles : TStageFiles {
    void Load(std::string_view, TStream& out) override { out.WriteBuffer(Film.data(), static_cast<int64_t>(Film.size())); }
    std::vector<uint8_t> Film = FilmBytesOfText(
        "OpalCinema 108\nStageSize 80 40\ntrack box\n  TrackLength 30\n  SizeStart 8 8\n  SizeEnd 8 8\n"
        "track label\n  TrackLength 30\n  Text \"made with opal\"\n  FontName \"Fake\"\n",
        0, nullptr);
  } files;
  testing::TChoiceStage s;
  s.Services.Files = &files;
  RegisterFilmComponents(s.Stage);
  TOpalObject* logo = s.Stage.CreateByKind(LT_CINEMA);
  logo->SetParent(s.Stage.ActiveBase());
  logo->SetProperty(PR_SOURCE, TPropValue::OfStr("logo.ocm"));
  s.Stage.Update(17);

  ASSERT_TRUE(TGameRuntime::MarkLogoLabel(s.Stage));
  int labels = 0, boxes = 0;
  for (const auto& o : s.Stage.Objects()) {
    if (o->Kind() == LT_LABEL) {
      ++labels;
      EXPECT_EQ(o->Name(), "Label");
      TPropValue cursor;
      ASSERT_TRUE(o->GetProperty(PR_CURSOR, cursor));
      EXPECT_EQ(cursor.Str, "MadeWithOpal\\hand.cur");
    } else if (o->Kind() == LT_BOX) {
      ++boxes;
      EXPECT_EQ(o->Name()[0], '\x01');
    }
  }
  EXPECT_EQ(labels, 1);
  EXPECT_EQ(boxes, 1);
  // Renamed, it is not marked again; the film goes on holding it.
  EXPECT_FALSE(TGameRuntime::MarkLogoLabel(s.Stage));
  s.Stage.Update(17);
  EXPECT_NE(s.Stage.FindObject("Label"), nullptr);
}

TEST(StartLogo, TheHandCursorIsMadeFromItsPicture) {
  testing::TempDir dir;
  const std::string hand = std::string(OPAL_SOURCE_DIR) + "/data/madewith/hand.png";
  testing::RunResult r = testing::RunTool({"image", "cursor", "--hotspot", "12,1", hand, "-o", dir / "hand.cur"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string bytes = testing::ReadFile(dir / "hand.cur");
  const TCursorImage image = ReadCursorFile(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_EQ(image.Width, 32);
  EXPECT_EQ(image.Height, 32);
  EXPECT_EQ(image.HotX, 12);
  EXPECT_EQ(image.HotY, 1);
  EXPECT_EQ(image.Pixels[0] >> 24, 0u);                  // clear around the hand
  EXPECT_EQ(image.Pixels[5 * 32 + 12], 0xFFFFFFFFu);     // the white finger
  EXPECT_EQ(image.Pixels[5 * 32 + 9], 0xFF000000u);      // its black edge
  // A hot spot outside the picture is refused.
  r = testing::RunTool({"image", "cursor", "--hotspot", "32,0", hand, "-o", dir / "bad.cur"});
  EXPECT_EQ(r.exit_code, 1) << r.out;
}

}  // namespace
}  // namespace opal
