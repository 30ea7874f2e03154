// The caret of the text inputs over CP932: every move and deletion keeps it
// on a character boundary, double-byte characters (a trail byte of 0x5C
// included) go whole, a lone lead byte at the end is one character, and
// the text stays within its bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/text_buffer.h"

namespace opal {
namespace {

// "aソb表" : ソ is 0x83 0x5C and 表 is 0x95 0x5C, trail bytes that look like '\'.
const std::string kText = "a\x83\x5C" "b\x95\x5C";

TEST(TextBufferTest, BoundariesStepOverWholeCharacters) {
  TTextBuffer b(false);
  b.SetText(kText);
  EXPECT_EQ(b.Caret(), 6u);
  std::vector<size_t> left;
  for (int i = 0; i < 6; ++i) {
    b.Left();
    left.push_back(b.Caret());
  }
  EXPECT_EQ(left, (std::vector<size_t>{4, 3, 1, 0, 0, 0}));
  std::vector<size_t> right;
  for (int i = 0; i < 5; ++i) {
    b.Right();
    right.push_back(b.Caret());
  }
  EXPECT_EQ(right, (std::vector<size_t>{1, 3, 4, 6, 6}));
  // A caret asked for inside a character stands before it.
  for (auto [asked, at] : {std::pair<size_t, size_t>{2, 1}, {5, 4}, {3, 3}, {99, 6}}) {
    b.SetCaret(asked);
    EXPECT_EQ(b.Caret(), at) << asked;
  }
}

TEST(TextBufferTest, KeysDeleteWholeCharacters) {
  struct Case {
    size_t Caret;
    bool Back;  // Backspace, else Delete
    std::string Want;
    size_t WantCaret;
  };
  const Case cases[] = {
      {6, true, "a\x83\x5C" "b", 4},
      {3, true, "ab\x95\x5C", 1},
      {1, false, "ab\x95\x5C", 1},
      {4, false, "a\x83\x5C" "b", 4},
      {0, true, kText, 0},
      {6, false, kText, 6},
  };
  for (const Case& c : cases) {
    TTextBuffer b(false);
    b.SetText(kText);
    b.SetCaret(c.Caret);
    if (c.Back) b.Backspace();
    else b.Delete();
    EXPECT_EQ(b.Text(), c.Want) << c.Caret << c.Back;
    EXPECT_EQ(b.Caret(), c.WantCaret) << c.Caret << c.Back;
  }
}

TEST(TextBufferTest, ALoneLeadByteAtTheEndIsOneCharacter) {
  TTextBuffer b(false);
  b.SetText("ab\x83");
  b.Left();
  EXPECT_EQ(b.Caret(), 2u);
  b.End();
  EXPECT_TRUE(b.Backspace());
  EXPECT_EQ(b.Text(), "ab");
  // Typed after a lone lead byte, the caret still lands on a boundary.
  b.SetText("ab\x83");
  b.Insert("xy");
  EXPECT_EQ(b.Caret(), b.Text().size());
  b.Left();
  EXPECT_EQ(b.Caret(), 4u);  // "ab", 0x83 'x', 'y'
}

TEST(TextBufferTest, InsertTakesWholeCharactersWithinTheBound) {
  TTextBuffer b(false);
  b.SetText("ab");
  b.SetCaret(1);
  // Control characters and a lead byte without its trail stay out.
  EXPECT_EQ(b.Insert("\x82\xA0\r\n\t\x83"), 2u);
  EXPECT_EQ(b.Text(), "a\x82\xA0" "b");
  EXPECT_EQ(b.Caret(), 3u);

  std::string big(TTextBuffer::kMaxBytes - 1, 'x');
  b.SetText(big);
  EXPECT_EQ(b.Insert("\x82\xA0"), 0u);  // two bytes do not fit in one
  EXPECT_EQ(b.Insert("yz"), 1u);
  EXPECT_EQ(b.Text().size(), TTextBuffer::kMaxBytes);
  b.SetText(big + "\x82\xA0");
  EXPECT_EQ(b.Text(), big);  // cut before the character that does not fit
}

TEST(TextBufferTest, MultiLineKeepsCrLfWholeAndHomeEndOnTheLine) {
  TTextBuffer b(true);
  b.SetText("ab\r\ncd");
  b.SetCaret(5);
  b.Home();
  EXPECT_EQ(b.Caret(), 4u);
  b.Left();
  EXPECT_EQ(b.Caret(), 2u);  // over CR LF at once
  b.Home();
  EXPECT_EQ(b.Caret(), 0u);
  b.End();
  EXPECT_EQ(b.Caret(), 2u);
  EXPECT_TRUE(b.Delete());
  EXPECT_EQ(b.Text(), "abcd");
  EXPECT_EQ(b.Insert("\r\n"), 2u);
  EXPECT_EQ(b.Text(), "ab\r\ncd");
}

}  // namespace
}  // namespace opal
