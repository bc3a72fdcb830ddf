// Byte streams over memory and files.
#include "tk/tk_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

// Implements the checked and whole-stream operations of the base class on top of the virtual Read,
// Write and Seek, then supplies those three for a memory block and for a C file. Short transfers
// come back as counts from Read and Write; ReadBuffer and WriteBuffer turn them into exceptions.
// Each stream has a single position that reading and writing share, so code that mixes the two has
// to seek between them.
TStream::~TStream() = default;

int64_t TStream::Size() {
  const int64_t pos = Position();
  const int64_t size = Seek(0, TSeekOrigin::End);
  // Measuring moves the position to the end, so it is put back for the caller's next read or
  // write.
  Seek(pos, TSeekOrigin::Begin);
  return size;
}

// On a short read the bytes that did arrive are already in the buffer and the position has moved
// past them.
void TStream::ReadBuffer(void* buffer, size_t count) {
  const size_t done = Read(buffer, count);
  if (done != count)
    throw EReadError("Stream read error: wanted " + std::to_string(count) + " bytes, got " +
                     std::to_string(done));
}

void TStream::WriteBuffer(const void* buffer, size_t count) {
  const size_t done = Write(buffer, count);
  if (done != count)
    throw EWriteError("Stream write error: wrote " + std::to_string(done) + " of " +
                      std::to_string(count) + " bytes");
}

std::vector<uint8_t> TStream::ReadRest(size_t limit) {
  // A position past the end would make the difference negative; it counts as nothing left, and the
  // result is empty.
  const int64_t rest = std::max<int64_t>(0, Size() - Position());
  // Checked before the vector is allocated, so an oversized stream costs no memory.
  if (static_cast<uint64_t>(rest) > limit)
    throw EReadError("Stream read error: " + std::to_string(rest) + " bytes exceed the limit of " +
                     std::to_string(limit));
  std::vector<uint8_t> bytes(static_cast<size_t>(rest));
  ReadBuffer(bytes.data(), bytes.size());
  return bytes;
}

size_t TMemoryStream::Read(void* buffer, size_t count) {
  // Also covers a position past the end, where the unsigned subtraction below would wrap.
  if (pos_ >= data_.size()) return 0;
  const size_t n = std::min(count, data_.size() - pos_);
  std::memcpy(buffer, data_.data() + pos_, n);
  pos_ += n;
  return n;
}

// Overwrites in place and grows only past the end: with 4 bytes held and the position at 6,
// writing 2 gives 8 bytes, with bytes 4 and 5 zero.
size_t TMemoryStream::Write(const void* buffer, size_t count) {
  // Returning before the resize keeps an empty write past the end from growing the data.
  if (count == 0) return 0;
  // A position beyond the end (after a seek) leaves a zero-filled gap, as with files.
  if (data_.size() < pos_ + count) data_.resize(pos_ + count);
  std::memcpy(data_.data() + pos_, buffer, count);
  pos_ += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == TSeekOrigin::Current) base = static_cast<int64_t>(pos_);
  if (origin == TSeekOrigin::End) base = static_cast<int64_t>(data_.size());
  const int64_t target = base + offset;
  // Thrown before pos_ changes, so a failed seek leaves the position alone. With 10 bytes, -3 from
  // the end gives 7, and -11 throws.
  if (target < 0) throw EStreamError("Stream seek error: position " + std::to_string(target));
  pos_ = static_cast<size_t>(target);
  return target;
}

std::vector<uint8_t> TMemoryStream::TakeBytes() {
  pos_ = 0;
  return std::exchange(data_, {});
}

void TMemoryStream::Clear() {
  data_.clear();
  pos_ = 0;
}

TFileStream::TFileStream(const std::string& file_name, TMode mode) : file_name_(file_name) {
  file_ = std::fopen(file_name.c_str(), mode == fmCreate ? "w+b" : "rb");
  // Throwing from the constructor means the destructor does not run, so fclose is never given a
  // null file.
  if (!file_) throw EFOpenError("Cannot open file \"" + file_name + "\". " + std::strerror(errno));
}

TFileStream::~TFileStream() {
  // The result of the close is not reported; a caller that must know its bytes were accepted calls
  // Flush first.
  std::fclose(file_);
}

void TFileStream::Flush() {
  if (std::fflush(file_) != 0)
    throw EWriteError("Cannot write file \"" + file_name_ + "\". " + std::strerror(errno));
}

size_t TFileStream::Read(void* buffer, size_t count) {
  return std::fread(buffer, 1, count, file_);
}

// The C library requires a Seek or Flush between writing and then reading the same file.
size_t TFileStream::Write(const void* buffer, size_t count) {
  return std::fwrite(buffer, 1, count, file_);
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int whence = origin == TSeekOrigin::Begin     ? SEEK_SET
                     : origin == TSeekOrigin::Current ? SEEK_CUR
                                                      : SEEK_END;
  if (fseeko(file_, offset, whence) != 0)
    throw EStreamError("Stream seek error in \"" + file_name_ + "\": " + std::strerror(errno));
  return ftello(file_);
}
