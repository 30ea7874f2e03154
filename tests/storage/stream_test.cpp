/*
 * Tests the stream primitives: little-endian round trips of integers, strings and extended values,
 * checks on string lengths read from data, agreement between a memory stream and a stream with
 * only virtual operations, CopyStream's count rules and fixed TSkRandom sequences. Each test
 * builds its own streams, so no state is shared between them.
 */
#include "storage/stream.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "storage/sk_random.h"
#include "virtual_only_stream.h"

namespace opal {
namespace {

TEST(StreamPrimitives, IntegersAndStringsRoundTripLittleEndian) {
  TMemoryStream s;
  WriteInt32(s, -2);
  WriteInt64(s, 0x0102030405060708ll);
  WriteByte(s, 0xAB);
  WriteString(s, "abc");
  WriteString(s, "");
  WriteExtended(s, 1.5L);
  // Low byte first: −2 starts with 0xFE, and the int64 written at byte 4 starts with its low byte
  // 0x08.
  EXPECT_EQ(s.Bytes()[0], 0xFE);
  EXPECT_EQ(s.Bytes()[4], 0x08);
  s.SetPosition(0);
  EXPECT_EQ(ReadInt32(s), -2);
  EXPECT_EQ(ReadInt64(s), 0x0102030405060708ll);
  EXPECT_EQ(ReadByte(s), 0xAB);
  EXPECT_EQ(ReadString(s), "abc");
  EXPECT_EQ(ReadString(s), "");
  EXPECT_EQ(ReadExtended(s), 1.5L);
  // Every value has been read back, so the stream is at its end and one more byte throws.
  EXPECT_THROW(ReadByte(s), EStreamError);
}

TEST(StreamPrimitives, StringLengthsFromDataAreChecked) {
  // A negative length reads as empty and consumes only the length.
  TMemoryStream neg(std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 'x'});
  EXPECT_EQ(ReadString(neg), "");
  EXPECT_EQ(neg.Position(), 4);
  // A length past the end is an error, not a 2 GiB allocation.
  TMemoryStream huge(std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x7F, 'x'});
  EXPECT_THROW(ReadString(huge), EStreamError);
}

using testing::TVirtualOnly;

TEST(StreamPrimitives, InPlaceAndVirtualPathsAgree) {
  TMemoryStream direct;
  TVirtualOnly general;
  for (TStream* s : {static_cast<TStream*>(&direct), static_cast<TStream*>(&general)}) {
    WriteString(*s, "name");
    WriteUInt16(*s, 0x1234);
    // Past the end: the gap fills with zeros.
    s->SetPosition(s->Size() + 2);
    WriteByte(*s, 7);
    // In the middle: the bytes are overwritten, nothing is inserted.
    s->SetPosition(4);
    WriteInt32(*s, 0x61616161);
    s->SetPosition(0);
    EXPECT_EQ(ReadString(*s), "aaaa");
    EXPECT_EQ(ReadUInt16(*s), 0x1234);
    // The size is 13 (8 for the string, 2 for the UInt16, a 2-byte zero gap, then the byte) and
    // the position is 10, leaving 3.
    EXPECT_EQ(s->Remaining(), 3);
    std::string reused = "a long string whose storage is used again";
    // The 4-byte length cannot be read from the 3 bytes left.
    EXPECT_THROW(ReadString(*s, reused), EStreamError);
    s->SetPosition(10);
    EXPECT_THROW(ReadInt32(*s), EStreamError);
    // A short read still takes the bytes that were there, as Read does.
    EXPECT_EQ(s->Position(), 13);
    s->SetPosition(20);
    // Remaining is size minus position, so past the end it goes negative: 13 − 20 = −7.
    EXPECT_EQ(s->Remaining(), -7);
    EXPECT_THROW(ReadByte(*s), EStreamError);
  }
  EXPECT_EQ(direct.Bytes(), general.M.Bytes());
  EXPECT_EQ(direct.Bytes(), (std::vector<uint8_t>{4, 0, 0, 0, 'a', 'a', 'a', 'a', 0x34, 0x12, 0, 0, 7}));
}

TEST(StreamPrimitives, CopyStreamCopiesAllOnZeroAndStopsAtTheEnd) {
  TMemoryStream src(std::vector<uint8_t>{1, 2, 3, 4, 5});
  src.SetPosition(3);
  TMemoryStream all;
  // A count of 0 copies the whole source from its start, so all 5 bytes despite position 3.
  CopyStream(all, src, 0);
  EXPECT_EQ(all.Size(), 5);
  src.SetPosition(3);
  TMemoryStream part;
  // A count past the end stops there: only bytes 4 and 5 follow position 3.
  CopyStream(part, src, 100);
  EXPECT_EQ(part.Bytes(), (std::vector<uint8_t>{4, 5}));
}

TEST(SkRandom, FixedSequences) {
  TSkRandom gen(TSkRandom::kArchiveSeed);
  const uint32_t expected[] = {0x5E642353, 0x3658D3F2, 0x6E20470D, 0x85058694};
  for (uint32_t e : expected) EXPECT_EQ(static_cast<uint32_t>(gen.Next()), e);

  TSkRandom draw(7);
  draw.SetPool(5);
  std::vector<int32_t> order;
  while (draw.PoolCount() > 0) order.push_back(draw.Draw());
  EXPECT_EQ(order, (std::vector<int32_t>{2, 3, 1, 0, 4}));
}

}  // namespace
}  // namespace opal
