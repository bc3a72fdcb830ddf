// Whole-file reading and the safe file writer that every tool and picture save goes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tk/tk_stream.h"

// The whole content of a file (a regular file, a pipe or a device), at most `limit` bytes.
// Failures raise EFOpenError (cannot open, a directory) or EReadError (a read that fails, more
// than `limit` bytes); the message is "NAME: reason" with the system's reason in lower case,
// such as "scene.kxt: is a directory".
std::vector<uint8_t> ReadFileBytes(const std::string& file_name, size_t limit = SIZE_MAX);
std::string ReadFileText(const std::string& file_name, size_t limit = SIZE_MAX);

// Writes a file so that a failure never loses the previous content. A regular output (or a
// name that does not exist yet) is written to a fresh temporary file beside it, created
// exclusively under an unpredictable name; Commit flushes it to the disk, gives it the old
// file's permissions and renames it over the output. An output that is a symbolic link is never
// written through (the file it points to may lie anywhere): the new file replaces the link
// itself, whether the link dangles or not, with the permissions of a new file. A device, a pipe
// or "-" (standard output) is written directly, through a link too (/dev/stdout). Destroying
// the stream without Commit removes the temporary file and leaves the output as it was; so does
// SIGINT, SIGTERM or SIGHUP once RemoveTemporaryFilesOnSignals has been called.
//
// Every failure raises EFOpenError or EWriteError with "NAME: reason", NAME being the output as
// given (never the temporary file). A pipe that nobody reads is refused at once instead of
// waiting for a reader. Writing beyond the process's file size limit is reported as "file too
// large" (the writer ignores the signal that would otherwise end the process).
class TSafeFileStream final : public TStream {
 public:
  explicit TSafeFileStream(const std::string& file_name);
  ~TSafeFileStream() override;

  // Reading is not supported: returns 0.
  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  // Seeking works on regular outputs; on a pipe only the current position can be asked for.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

  // Makes the written bytes the output's content; further writes are not allowed.
  void Commit();
  const std::string& FileName() const { return file_name_; }

 private:
  void flush_buffer();
  [[noreturn]] void fail_write(int error);

  std::string file_name_;       // as given, for messages, and the name the rename replaces
  std::string temp_;            // empty when writing directly
  bool replaces_link_ = false;  // the output is a link: the new file gets a new file's mode
  int fd_ = -1;
  bool own_fd_ = true;  // false for standard output
  bool committed_ = false;
  int64_t position_ = 0;
  std::vector<uint8_t> buffer_;
};

// Writes `bytes` as the whole content of `file_name` through TSafeFileStream.
void WriteFileSafely(const std::string& file_name, std::span<const uint8_t> bytes);

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary files of every unfinished safe writer and
// then end the process with that signal's status, as the signal alone would have: an interrupted
// run leaves no partial file, and the outputs it already wrote stay. The signals are taken by a
// thread of their own, which the other threads never race (a writer makes, renames and removes
// its temporary file under the same lock). Call it once at the start of main, before any thread
// starts, so that every thread inherits the signals blocked. A signal the process ignores (a
// job started with nohup) stays ignored.
void RemoveTemporaryFilesOnSignals();

// Flushes standard output and returns `status`, or 1 (keeping a failing status) when something
// written to it was lost, such as on a full disk or a device that refuses writes, having said
// so on standard error as "TOOL: cannot write to standard output: REASON". A tool's main
// returns through it, so that a lost write is never reported as success.
int FinishStandardOutput(const char* tool, int status);
