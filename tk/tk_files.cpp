// Whole-file reading and the safe file writer over the system's file descriptors.
#include "tk/tk_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace {

// Big enough that a picture encoder's many small writes cost few system calls, small enough
// to be nothing beside a picture.
constexpr size_t kBufferSize = size_t{256} << 10;
// Bytes asked of the system per read of a pipe or device, whose size is not known up front.
constexpr size_t kReadChunk = size_t{64} << 10;
// The temporary name adds a dot and ".XXXXXX" to the output's name; a longer name would make
// the temporary file's name too long for the file system.
constexpr size_t kMaxTempBase = 200;

// The system's reason as our messages write it: "is a directory", "permission denied".
std::string reason_of(int error) {
  std::string text = std::strerror(error);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
      !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z'))
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

std::string message(const std::string& file_name, int error) {
  return file_name + ": " + reason_of(error);
}

// Closes a descriptor on every way out of the reader.
struct TDescriptor {
  int fd;
  ~TDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Writing past the file size limit sends SIGXFSZ, which ends the process before it can remove
// its temporary file or say what happened; ignored, the write fails with EFBIG instead.
void ignore_file_size_signal() {
  static const bool ignored = [] {
    std::signal(SIGXFSZ, SIG_IGN);
    return true;
  }();
  (void)ignored;
}

// The permissions a newly created file gets: everything the process's umask allows.
mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string parent_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The temporary files of the safe writers not yet committed or abandoned, and the lock under
// which a writer makes, renames or removes one. Never freed: the signal thread may use them while
// the process exits.
struct TTemporaryFiles {
  std::mutex Lock;
  std::set<std::string> Names;
};

TTemporaryFiles& temporary_files() {
  static auto* files = new TTemporaryFiles;
  return *files;
}

// The signals after which a run's temporary files go: an interrupt from the terminal, a request
// to stop, a closed terminal.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The signal thread: waits for one of `signals`, removes every temporary file and ends the
// process by that signal. The lock stays held, so that no writer makes or renames a file after
// the removal.
[[noreturn]] void remove_on_signal(sigset_t signals) {
  int sig = 0;
  while (::sigwait(&signals, &sig) != 0) {
  }
  TTemporaryFiles& files = temporary_files();
  files.Lock.lock();
  for (const std::string& name : files.Names)
    ::unlink(name.c_str());
  // Default action, unblocked in this thread only: the signal now ends the process with the
  // status the caller expects of it.
  std::signal(sig, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  ::raise(sig);
  std::_Exit(128 + sig);  // not reached
}

}  // namespace

void RemoveTemporaryFilesOnSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
    sigset_t signals;
    sigemptyset(&signals);
    bool any = false;
    for (int sig : kCleanupSignals) {
      struct sigaction current {};
      if (::sigaction(sig, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
      sigaddset(&signals, sig);
      any = true;
    }
    if (!any) return;
    temporary_files();  // made before any writer can need it
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread(remove_on_signal, signals).detach();
  });
}

int FinishStandardOutput(const char* tool, int status) {
  // A write that failed earlier leaves the stream's error flag; the flush finds what is still
  // buffered. errno tells the reason only for the flush itself.
  const bool failed_before = std::ferror(stdout) != 0;
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (flushed && !failed_before) return status;
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", tool,
               !flushed && error != 0 ? reason_of(error).c_str() : "a write was lost");
  return status == 0 ? 1 : status;
}

std::vector<uint8_t> ReadFileBytes(const std::string& file_name, size_t limit) {
  TDescriptor file{::open(file_name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)};
  if (file.fd < 0) throw EFOpenError(message(file_name, errno));
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) throw EFOpenError(message(file_name, errno));
  // A directory opens for reading; only the first read would fail.
  if (S_ISDIR(st.st_mode)) throw EFOpenError(message(file_name, EISDIR));
  auto too_large = [&](uint64_t size) {
    return EReadError(file_name + ": " + std::to_string(size) + " bytes exceed the limit of " +
                      std::to_string(limit) + " bytes");
  };
  std::vector<uint8_t> bytes;
  if (S_ISREG(st.st_mode)) {
    if (static_cast<uint64_t>(st.st_size) > limit) throw too_large(st.st_size);
    bytes.reserve(static_cast<size_t>(st.st_size));
  }
  size_t used = 0;
  for (;;) {
    // A regular file is read into the room its size promised; the extra chunk sees whether it
    // grew meanwhile.
    if (bytes.size() - used < kReadChunk)
      bytes.resize(std::max(bytes.capacity(), used + kReadChunk));
    const ssize_t n = ::read(file.fd, bytes.data() + used, bytes.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EReadError(message(file_name, errno));
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
    if (used > limit) throw too_large(used);
  }
  bytes.resize(used);
  return bytes;
}

std::string ReadFileText(const std::string& file_name, size_t limit) {
  const std::vector<uint8_t> bytes = ReadFileBytes(file_name, limit);
  return std::string(bytes.begin(), bytes.end());
}

TSafeFileStream::TSafeFileStream(const std::string& file_name) : file_name_(file_name) {
  ignore_file_size_signal();
  if (file_name == "-") {
    fd_ = STDOUT_FILENO;
    own_fd_ = false;
    return;
  }
  struct stat link {};
  const bool is_link = ::lstat(file_name.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
  struct stat st {};
  if (::stat(file_name.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw EFOpenError(message(file_name, EISDIR));
    if (!S_ISREG(st.st_mode)) {
      // Devices and pipes are written as they are: they cannot be replaced, and replacing
      // them with a regular file would lose what they are. A pipe is opened without waiting,
      // so that one nobody reads is an error instead of a hang.
      const bool fifo = S_ISFIFO(st.st_mode);
      fd_ = ::open(file_name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (fifo ? O_NONBLOCK : 0));
      if (fd_ < 0) {
        if (fifo && errno == ENXIO) throw EFOpenError(file_name + ": no process reads the pipe");
        throw EFOpenError(message(file_name, errno));
      }
      if (fifo) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
      return;
    }
    // Renaming over a file needs only the folder's permission; a file its owner made
    // read-only is refused as writing it in place would be. A link's file is never touched.
    if (!is_link && ::access(file_name.c_str(), W_OK) != 0)
      throw EFOpenError(message(file_name, errno));
  } else if (errno != ENOENT && !is_link) {
    throw EFOpenError(message(file_name, errno));
  }
  // A link (to a file, dangling, or in a loop) is replaced by the rename, as any file would be.
  replaces_link_ = is_link;
  std::string base = base_of(file_name);
  if (base.size() > kMaxTempBase) base.resize(kMaxTempBase);
  std::string temp = parent_of(file_name) + "/." + base + ".XXXXXX";
  // mkostemp creates the file with O_EXCL under random letters, so a link planted at any name
  // in the folder cannot redirect the write, and no two writers share a temporary file. It is
  // made and listed under the lock, so that a signal never finds it made but not listed.
  TTemporaryFiles& files = temporary_files();
  const std::lock_guard lock(files.Lock);
  fd_ = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd_ < 0) throw EFOpenError(message(file_name, errno));
  files.Names.insert(temp);
  temp_ = std::move(temp);
}

TSafeFileStream::~TSafeFileStream() {
  if (fd_ >= 0 && own_fd_) ::close(fd_);
  if (temp_.empty()) return;
  TTemporaryFiles& files = temporary_files();
  const std::lock_guard lock(files.Lock);
  ::unlink(temp_.c_str());
  files.Names.erase(temp_);
}

void TSafeFileStream::fail_write(int error) {
  throw EWriteError(message(file_name_, error));
}

size_t TSafeFileStream::Read(void*, size_t) {
  return 0;
}

void TSafeFileStream::flush_buffer() {
  const uint8_t* p = buffer_.data();
  size_t left = buffer_.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail_write(errno);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  buffer_.clear();
}

size_t TSafeFileStream::Write(const void* buffer, size_t count) {
  if (committed_ || fd_ < 0) throw EWriteError(file_name_ + ": the file is already complete");
  if (count == 0) return 0;
  if (buffer_.capacity() < kBufferSize) buffer_.reserve(kBufferSize);
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  size_t left = count;
  while (left > 0) {
    if (buffer_.size() == kBufferSize) flush_buffer();
    const size_t n = std::min(left, kBufferSize - buffer_.size());
    buffer_.insert(buffer_.end(), bytes, bytes + n);
    bytes += n;
    left -= n;
  }
  position_ += static_cast<int64_t>(count);
  return count;
}

int64_t TSafeFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (offset == 0 && origin == TSeekOrigin::Current) return position_;
  if (committed_ || fd_ < 0) throw EStreamError(file_name_ + ": the file is already complete");
  flush_buffer();
  const int whence = origin == TSeekOrigin::Begin     ? SEEK_SET
                     : origin == TSeekOrigin::Current ? SEEK_CUR
                                                      : SEEK_END;
  const off_t at = ::lseek(fd_, offset, whence);
  if (at < 0) throw EStreamError(message(file_name_, errno));
  position_ = at;
  return at;
}

void TSafeFileStream::Commit() {
  if (committed_) return;
  flush_buffer();
  if (temp_.empty()) {
    committed_ = true;
    if (own_fd_ && ::close(std::exchange(fd_, -1)) != 0) fail_write(errno);
    return;
  }
  struct stat old {};
  if (!replaces_link_ && ::stat(file_name_.c_str(), &old) == 0) {
    // The file keeps its permissions, and its owner where the process may give it.
    if (::fchmod(fd_, old.st_mode & 07777) != 0) fail_write(errno);
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
      (void)!::fchown(fd_, old.st_uid, old.st_gid);
  } else if (::fchmod(fd_, new_file_mode()) != 0) {
    fail_write(errno);
  }
  // On the disk before the rename, so that a crash leaves the old content or the new one.
  if (::fsync(fd_) != 0) fail_write(errno);
  if (::close(std::exchange(fd_, -1)) != 0) fail_write(errno);
  TTemporaryFiles& files = temporary_files();
  const std::lock_guard lock(files.Lock);
  if (::rename(temp_.c_str(), file_name_.c_str()) != 0) fail_write(errno);
  files.Names.erase(temp_);
  temp_.clear();
  committed_ = true;
}

void WriteFileSafely(const std::string& file_name, std::span<const uint8_t> bytes) {
  TSafeFileStream file(file_name);
  file.WriteBuffer(bytes.data(), bytes.size());
  file.Commit();
}
