// Ordinary streams (32/64-bit positions in one piece of storage) and the
// little-endian primitives every file format of the player reads and writes.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/ext80.h"

namespace opal {

enum class SeekOrigin { Begin, Current, End };

class TMemoryStream;

class TStream {
 public:
  virtual ~TStream() = default;
  // Reads up to `count` bytes; returns how many were read (0 at the end).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Writes `count` bytes; returns how many were written.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Moves the position; returns the new position.
  virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
  virtual int64_t Size();
  // Resizes the stream; streams that cannot resize throw EStreamError.
  virtual void SetSize(int64_t size);

  inline int64_t Position();
  void SetPosition(int64_t pos) { Seek(pos, SeekOrigin::Begin); }
  inline int64_t Remaining();
  // Read or write exactly `count` bytes, else EStreamError.
  inline void ReadBuffer(void* buffer, int64_t count);
  inline void WriteBuffer(const void* buffer, int64_t count);

  // The primitives below reach the bytes of a memory stream directly,
  // without a virtual call; any other stream answers nullptr to both.
  // The next `count` (> 0) bytes where they lie, the position moved past
  // them; nullptr, the position unchanged, when fewer remain.
  inline const uint8_t* ReadInPlace(int64_t count);
  // The bytes after the position where they lie; empty for any other
  // stream. SkipInPlace moves the position on over `count` of them.
  inline std::span<const uint8_t> RestInPlace();
  inline void SkipInPlace(size_t count);
  // Room for `count` (> 0) bytes appended at the end, the position moved
  // past them; nullptr unless the position is at the end.
  inline uint8_t* AppendInPlace(int64_t count);

 protected:
  // Set by the memory stream.
  bool InMemory_ = false;

 private:
  // This stream as a memory stream; nullptr for any other.
  inline TMemoryStream* AsMemory();
  void ReadBufferVirtual(void* buffer, int64_t count);
  void WriteBufferVirtual(const void* buffer, int64_t count);
};

// The operations are final: the in-place reads and appends of TStream
// stand for them.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() { InMemory_ = true; }
  explicit TMemoryStream(std::vector<uint8_t> data) : Data_(std::move(data)) { InMemory_ = true; }
  int64_t Read(void* buffer, int64_t count) final;
  int64_t Write(const void* buffer, int64_t count) final;
  int64_t Seek(int64_t offset, SeekOrigin origin) final;
  int64_t Size() final { return static_cast<int64_t>(Data_.size()); }
  void SetSize(int64_t size) final;

  void Clear();
  // Replaces the content with the file's bytes (native path); EStreamError on failure.
  void LoadFromFile(const std::string& path);
  // Replaces the file with the content through the atomic writer
  // (storage/atomic_file.h): the old file stays whole when the write fails.
  void SaveToFile(const std::string& path) const;
  uint8_t* Memory() { return Data_.data(); }
  const std::vector<uint8_t>& Bytes() const { return Data_; }
  std::vector<uint8_t>& Bytes() { return Data_; }

 private:
  friend class TStream;
  std::vector<uint8_t> Data_;
  int64_t Pos_ = 0;
};

TMemoryStream* TStream::AsMemory() { return InMemory_ ? static_cast<TMemoryStream*>(this) : nullptr; }

int64_t TStream::Position() {
  if (TMemoryStream* m = AsMemory()) return m->Pos_;
  return Seek(0, SeekOrigin::Current);
}

int64_t TStream::Remaining() {
  if (TMemoryStream* m = AsMemory()) return m->Size() - m->Pos_;
  return Size() - Position();
}

const uint8_t* TStream::ReadInPlace(int64_t count) {
  TMemoryStream* m = AsMemory();
  if (m == nullptr || count > m->Size() - m->Pos_) return nullptr;
  const uint8_t* p = m->Data_.data() + m->Pos_;
  m->Pos_ += count;
  return p;
}

std::span<const uint8_t> TStream::RestInPlace() {
  TMemoryStream* m = AsMemory();
  if (m == nullptr || m->Pos_ >= m->Size()) return {};
  return {m->Data_.data() + m->Pos_, m->Data_.size() - static_cast<size_t>(m->Pos_)};
}

void TStream::SkipInPlace(size_t count) { AsMemory()->Pos_ += static_cast<int64_t>(count); }

uint8_t* TStream::AppendInPlace(int64_t count) {
  TMemoryStream* m = AsMemory();
  if (m == nullptr || m->Pos_ != m->Size()) return nullptr;
  m->Data_.resize(m->Data_.size() + static_cast<size_t>(count));
  uint8_t* p = m->Data_.data() + m->Pos_;
  m->Pos_ += count;
  return p;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count <= 0) return;
  if (const uint8_t* p = ReadInPlace(count)) {
    std::memcpy(buffer, p, static_cast<size_t>(count));
  } else {
    ReadBufferVirtual(buffer, count);
  }
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count <= 0) return;
  if (uint8_t* p = AppendInPlace(count)) {
    std::memcpy(p, buffer, static_cast<size_t>(count));
  } else {
    WriteBufferVirtual(buffer, count);
  }
}

// Marks in-memory archive entries and save records.
class TSkMemoryStream : public TMemoryStream {
 public:
  using TMemoryStream::TMemoryStream;
};

// Open modes: the access nibble and the sharing bits that stored games use.
namespace fm {
inline constexpr uint32_t OpenRead = 0x0;
inline constexpr uint32_t OpenWrite = 0x1;
inline constexpr uint32_t OpenReadWrite = 0x2;
inline constexpr uint32_t Create = 0xF;
inline constexpr uint32_t ShareExclusive = 0x10;
inline constexpr uint32_t ShareDenyWrite = 0x20;
inline constexpr uint32_t ShareDenyRead = 0x30;
inline constexpr uint32_t ShareDenyNone = 0x40;
inline uint32_t Access(uint32_t mode) { return mode & 0xF; }
}  // namespace fm

// A file on disk by native path. Create truncates or makes the file.
class TFileStream : public TStream {
 public:
  TFileStream(const std::string& path, uint32_t mode);
  ~TFileStream() override;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Size() override;
  void SetSize(int64_t size) override;
  // Flushes the file's data to the device.
  void Flush();
  const std::string& Path() const { return Path_; }

 private:
  std::string Path_;
  int Fd_ = -1;
};

// Little-endian helpers on raw buffers.
inline uint32_t LoadLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t LoadLE64(const uint8_t* p) {
  return static_cast<uint64_t>(LoadLE32(p)) | (static_cast<uint64_t>(LoadLE32(p + 4)) << 32);
}
inline void StoreLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void StoreLE64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// --- primitives (little-endian) ---
// Inline: on a memory stream each is a few moves. A read past the end is
// an EStreamError.
inline uint32_t ReadUInt32(TStream& s) {
  uint8_t b[4];
  s.ReadBuffer(b, 4);
  return LoadLE32(b);
}
inline int32_t ReadInt32(TStream& s) { return static_cast<int32_t>(ReadUInt32(s)); }
inline int64_t ReadInt64(TStream& s) {
  uint8_t b[8];
  s.ReadBuffer(b, 8);
  return static_cast<int64_t>(LoadLE64(b));
}
inline uint8_t ReadByte(TStream& s) {
  uint8_t b;
  s.ReadBuffer(&b, 1);
  return b;
}
inline uint16_t ReadUInt16(TStream& s) {
  uint8_t b[2];
  s.ReadBuffer(b, 2);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
Extended ReadExtended(TStream& s);
// int32 length, then the bytes; a length <= 0 is the empty string. A length
// past the end of the stream is an EStreamError, never an allocation.
std::string ReadString(TStream& s);
// The same into `out`, whose storage serves again.
void ReadString(TStream& s, std::string& out);
// Sets `out` to `v`, which lies elsewhere: a string read over one of its
// length (a value loaded again) is copied in place; otherwise appended,
// which skips assign's overlap test.
inline void AssignString(std::string& out, std::string_view v) {
  if (v.size() == out.size()) {
    if (!v.empty()) std::memcpy(out.data(), v.data(), v.size());
    return;
  }
  out.clear();
  out.append(v);
}
// The same as a view: of the stream's own bytes when it is a memory stream
// (valid until the stream changes), else of `scratch`, which holds them.
std::string_view ReadStringViewSlow(TStream& s, std::string& scratch);
inline std::string_view ReadStringView(TStream& s, std::string& scratch) {
  // A whole string in memory: its length and its bytes where they lie.
  if (const uint8_t* p = s.ReadInPlace(4)) {
    const int32_t len = static_cast<int32_t>(LoadLE32(p));
    if (len <= 0) return {};
    if (const uint8_t* bytes = s.ReadInPlace(len)) return {reinterpret_cast<const char*>(bytes), static_cast<size_t>(len)};
    s.SetPosition(s.Position() - 4);
  }
  return ReadStringViewSlow(s, scratch);
}

inline void WriteUInt32(TStream& s, uint32_t v) {
  uint8_t b[4];
  StoreLE32(b, v);
  s.WriteBuffer(b, 4);
}
inline void WriteInt32(TStream& s, int32_t v) { WriteUInt32(s, static_cast<uint32_t>(v)); }
inline void WriteInt64(TStream& s, int64_t v) {
  uint8_t b[8];
  StoreLE64(b, static_cast<uint64_t>(v));
  s.WriteBuffer(b, 8);
}
inline void WriteByte(TStream& s, uint8_t v) { s.WriteBuffer(&v, 1); }
inline void WriteUInt16(TStream& s, uint16_t v) {
  const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  s.WriteBuffer(b, 2);
}
void WriteExtended(TStream& s, Extended v);
void WriteString(TStream& s, std::string_view v);
// Copies `count` bytes (0: rewind the source and copy all of it); stops early
// when the source ends. Returns `count` even then: callers take it as the
// length asked for.
int64_t CopyStream(TStream& dest, TStream& source, int64_t count);

}  // namespace opal
