// Byte streams: the abstract stream, a growable memory stream and a file stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

// Stream errors carry the file name or the byte counts involved.
class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
// A stream that ends early or holds what cannot be read. Component streams also give the byte
// offset where the problem was found.
class EReadError : public EStreamError {
 public:
  explicit EReadError(const std::string& message)
      : EStreamError(message), reason_(message), offset_(kNoOffset) {}
  EReadError(std::string reason, size_t offset);
  const std::string& Reason() const { return reason_; }
  // The byte offset, or kNoOffset when the error is not tied to one.
  size_t Offset() const { return offset_; }
  static constexpr size_t kNoOffset = static_cast<size_t>(-1);

 private:
  std::string reason_;
  size_t offset_;
};
class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

enum class TSeekOrigin { Begin, Current, End };

class TStream {
 public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  virtual ~TStream();

  // Reads up to `count` bytes; returns how many were read (fewer only at the end).
  virtual size_t Read(void* buffer, size_t count) = 0;
  // Writes `count` bytes; returns how many were written.
  virtual size_t Write(const void* buffer, size_t count) = 0;
  // Moves the position and returns the new one; a position before the start raises EStreamError.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size();

  int64_t Position() { return Seek(0, TSeekOrigin::Current); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::Begin); }

  // Exactly `count` bytes or EReadError / EWriteError.
  void ReadBuffer(void* buffer, size_t count);
  void WriteBuffer(const void* buffer, size_t count);
  // The bytes from the position to the end; EReadError when there are more than `limit`.
  std::vector<uint8_t> ReadRest(size_t limit = SIZE_MAX);
};

// A stream over a growable block of memory it owns.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }

  const std::vector<uint8_t>& Bytes() const { return data_; }
  // Takes the bytes out, leaving the stream empty at position 0.
  std::vector<uint8_t> TakeBytes();
  void Clear();

 private:
  std::vector<uint8_t> data_;
  size_t pos_ = 0;
};

// A stream over a file of the file system.
class TFileStream : public TStream {
 public:
  enum TMode { fmOpenRead, fmCreate };
  // Opens `file_name` for reading, or creates (truncates) it for writing; EFOpenError naming the
  // file and the system's reason when that fails.
  TFileStream(const std::string& file_name, TMode mode);
  ~TFileStream() override;

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

  // Hands buffered bytes to the system; EWriteError when that fails (a full disk, say).
  void Flush();
  const std::string& FileName() const { return file_name_; }

 private:
  std::string file_name_;
  FILE* file_ = nullptr;
};
