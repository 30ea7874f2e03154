/*
 * Implements the stream fallbacks, the memory and file streams, and the string, extended and copy
 * primitives that are too large to inline. The header's ReadBuffer and WriteBuffer first try
 * direct access to a memory stream's bytes. Only when that fails do they call the virtual helpers
 * here, which turn a short count into EStreamError. TMemoryStream keeps a byte vector and a
 * position that may lie past its end. TFileStream wraps a POSIX descriptor, retrying on EINTR.
 * Strings are an int32 length followed by that many bytes.
 */
#include "storage/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "common/error.h"
#include "storage/atomic_file.h"

namespace opal {

// Finds the size by seeking to the end and then back to the saved position, so the caller's
// position is unchanged.
int64_t TStream::Size() {
  const int64_t pos = Seek(0, SeekOrigin::Current);
  const int64_t end = Seek(0, SeekOrigin::End);
  Seek(pos, SeekOrigin::Begin);
  return end;
}

void TStream::SetSize(int64_t) { throw EStreamError("stream cannot change its size"); }

// Reached only when an in-place read is impossible, either because the stream is not in memory or
// because fewer bytes remain; a partial read then throws instead of returning a short count.
void TStream::ReadBufferVirtual(void* buffer, int64_t count) {
  if (Read(buffer, count) != count) throw EStreamError("stream read error: unexpected end of data");
}

void TStream::WriteBufferVirtual(const void* buffer, int64_t count) {
  if (Write(buffer, count) != count) throw EStreamError("stream write error");
}

// --- TMemoryStream ---

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  // Pos_ may lie past the end after a Seek, which makes `left` negative; nothing is read then.
  const int64_t left = Size() - Pos_;
  if (count <= 0 || left <= 0) return 0;
  const int64_t n = std::min(count, left);
  std::memcpy(buffer, Data_.data() + Pos_, static_cast<size_t>(n));
  Pos_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const int64_t end = Pos_ + count;
  // When the position is past the end, the else branch runs and resize zero-fills the gap. With a
  // size of 4, a position of 10 and a 2-byte write, the data grows to 12 and bytes 4..9 are zero.
  if (Pos_ == Size()) {
    // Appending, the usual case: no zero fill before the copy.
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    Data_.insert(Data_.end(), bytes, bytes + count);
  } else {
    if (end > Size()) Data_.resize(static_cast<size_t>(end));
    std::memcpy(Data_.data() + Pos_, buffer, static_cast<size_t>(count));
  }
  Pos_ = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, SeekOrigin origin) {
  // Only a negative target is clamped: Seek(-3, Current) at position 1 gives 0. Targets past the
  // end are kept.
  int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? Pos_ : Size();
  int64_t target = base + offset;
  // A memory stream may be positioned past its end; a
  // later write fills the gap with zeros.
  Pos_ = std::max<int64_t>(0, target);
  return Pos_;
}

void TMemoryStream::SetSize(int64_t size) {
  // A negative size empties the stream, and a position beyond the new end is pulled back to it.
  Data_.resize(static_cast<size_t>(std::max<int64_t>(0, size)));
  Pos_ = std::min(Pos_, Size());
}

void TMemoryStream::Clear() {
  Data_.clear();
  // shrink_to_fit also releases the capacity, which clear alone keeps.
  Data_.shrink_to_fit();
  Pos_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& path) {
  // Reads into a local vector first, so a throw leaves Data_ and Pos_ as they were.
  TFileStream file(path, fm::OpenRead | fm::ShareDenyWrite);
  const int64_t size = file.Size();
  std::vector<uint8_t> data(static_cast<size_t>(size));
  file.ReadBuffer(data.data(), size);
  Data_ = std::move(data);
  Pos_ = 0;
}

void TMemoryStream::SaveToFile(const std::string& path) const { WriteFileAtomic(path, Data_); }

// --- TFileStream ---

TFileStream::TFileStream(const std::string& path, uint32_t mode) : Path_(path) {
  int flags = O_CLOEXEC;
  // Only the access nibble picks the open flags; the sharing bits never reach open. Create (0xF)
  // and any other unlisted nibble open read/write, making or truncating the file; 0644 applies
  // only when the file is made.
  switch (fm::Access(mode)) {
    case fm::OpenRead: flags |= O_RDONLY; break;
    case fm::OpenWrite: flags |= O_WRONLY; break;
    case fm::OpenReadWrite: flags |= O_RDWR; break;
    default: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  Fd_ = ::open(path.c_str(), flags, 0644);
  if (Fd_ < 0) {
    throw EStreamError(Format("cannot open %s: %s", path.c_str(), std::strerror(errno)));
  }
  struct stat st{};
  // open can succeed on a directory when reading, so folders are rejected here. Fd_ is closed
  // first because the destructor does not run when a constructor throws.
  if (::fstat(Fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(Fd_);
    Fd_ = -1;
    throw EStreamError(Format("cannot open %s: is a folder", path.c_str()));
  }
}

TFileStream::~TFileStream() {
  if (Fd_ >= 0) ::close(Fd_);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  int64_t done = 0;
  auto* p = static_cast<uint8_t*>(buffer);
  while (done < count) {
    // Each call asks for at most 1 GiB. An interrupted call is retried, while an error or end of
    // file stops the loop and returns the bytes read so far.
    const size_t chunk = static_cast<size_t>(std::min<int64_t>(count - done, 1 << 30));
    const ssize_t n = ::read(Fd_, p + done, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  int64_t done = 0;
  auto* p = static_cast<const uint8_t*>(buffer);
  while (done < count) {
    // Same loop for writing: a short total reaches WriteBufferVirtual, which throws.
    const size_t chunk = static_cast<size_t>(std::min<int64_t>(count - done, 1 << 30));
    const ssize_t n = ::write(Fd_, p + done, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, SeekOrigin origin) {
  const int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
  const off_t r = ::lseek(Fd_, static_cast<off_t>(offset), whence);
  // A failed seek throws instead of returning -1, so callers can use the result as a position.
  if (r < 0) throw EStreamError(Format("cannot seek in %s", Path_.c_str()));
  return r;
}

int64_t TFileStream::Size() {
  struct stat st{};
  if (::fstat(Fd_, &st) != 0) throw EStreamError(Format("cannot read the size of %s", Path_.c_str()));
  return st.st_size;
}

void TFileStream::SetSize(int64_t size) {
  if (::ftruncate(Fd_, static_cast<off_t>(size)) != 0) {
    throw EStreamError(Format("cannot resize %s: %s", Path_.c_str(), std::strerror(errno)));
  }
}

// The result of fsync is not checked.
void TFileStream::Flush() { ::fsync(Fd_); }

// --- primitives ---

std::string ReadString(TStream& s) {
  std::string out;
  ReadString(s, out);
  return out;
}

void ReadString(TStream& s, std::string& out) {
  // The view points into `out` when the slow path used it as scratch, and nothing is copied then.
  // Otherwise it points into the memory stream and is copied in. An empty result has no data
  // pointer, so `out` is cleared.
  const std::string_view v = ReadStringView(s, out);
  if (v.data() != out.data()) AssignString(out, v);
}

std::string_view ReadStringViewSlow(TStream& s, std::string& scratch) {
  const int32_t len = ReadInt32(s);
  if (len <= 0) return {};
  // The length is checked against the remaining bytes before any allocation, so a damaged length
  // throws instead of allocating up to 2 GiB.
  if (len > s.Remaining()) throw EStreamError(Format("string of %d bytes runs past the end of the data", len));
  if (const uint8_t* p = s.ReadInPlace(len)) return {reinterpret_cast<const char*>(p), static_cast<size_t>(len)};
  scratch.resize(static_cast<size_t>(len));
  s.ReadBuffer(scratch.data(), len);
  return scratch;
}

Extended ReadExtended(TStream& s) {
  uint8_t b[10];
  s.ReadBuffer(b, 10);
  return DecodeExtended(b);
}

void WriteExtended(TStream& s, Extended v) {
  // Extended values are 10 bytes, encoded and decoded by the ext80 helpers.
  const auto b = EncodeExtended(v);
  s.WriteBuffer(b.data(), 10);
}

void WriteString(TStream& s, std::string_view v) {
  if (v.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw EStreamError("string too long to store");
  }
  const int32_t len = static_cast<int32_t>(v.size());
  // On a memory stream positioned at its end, the length and the bytes go into one appended block.
  // Any other stream gets two buffered writes.
  if (uint8_t* p = s.AppendInPlace(4 + static_cast<int64_t>(len))) {
    StoreLE32(p, static_cast<uint32_t>(len));
    if (len > 0) std::memcpy(p + 4, v.data(), v.size());
    return;
  }
  WriteInt32(s, len);
  s.WriteBuffer(v.data(), len);
}

int64_t CopyStream(TStream& dest, TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  // A memory source is written in one call, limited to what lies after its position, and its
  // position moves past the copied bytes.
  if (auto* mem = dynamic_cast<TMemoryStream*>(&source)) {
    const int64_t pos = mem->Position();
    const int64_t n = std::max<int64_t>(0, std::min(count, mem->Size() - pos));
    dest.WriteBuffer(mem->Memory() + pos, n);
    mem->SetPosition(pos + n);
    return count;
  }
  // The buffer is 1 byte to 10 MiB. Copying 25 MiB reads 10, 10 and then 5 MiB; a negative count
  // never enters the loop.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(count, 1), 0xA00000)));
  int64_t left = count;
  while (left > 0) {
    const int64_t n = source.Read(buffer.data(), std::min<int64_t>(left, static_cast<int64_t>(buffer.size())));
    if (n <= 0) break;
    dest.WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return count;
}

}  // namespace opal
