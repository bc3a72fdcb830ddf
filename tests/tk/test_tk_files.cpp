// Whole-file reading and the safe file writer: failures name the file and keep the old content.
#include "tk/tk_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class TkFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/tk_files_XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  static void write(const std::string& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }
  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  size_t entries() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }

  fs::path dir_;
};

// The message of the error `run` raises, or "" when it raises none.
template <class Error, class Run>
std::string error_of(Run run) {
  try {
    run();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

TEST_F(TkFiles, ReadingNamesTheFileAndTheReason) {
  write(path("a.txt"), "hello");
  EXPECT_EQ(ReadFileText(path("a.txt")), "hello");
  fs::create_directory(path("sub"));
  EXPECT_EQ(error_of<EFOpenError>([&] { ReadFileBytes(path("sub")); }),
            path("sub") + ": is a directory");
  EXPECT_EQ(error_of<EFOpenError>([&] { ReadFileBytes(path("none")); }),
            path("none") + ": no such file or directory");
  EXPECT_NE(error_of<EReadError>([&] { ReadFileBytes(path("a.txt"), 4); }).find("exceed the limit"),
            std::string::npos);
  // A device has no size up front; it is read to its end.
  EXPECT_TRUE(ReadFileBytes("/dev/null").empty());
}

TEST_F(TkFiles, CommitReplacesTheFileAndKeepsItsMode) {
  const std::string out = path("out.bin");
  write(out, "old");
  ::chmod(out.c_str(), 0640);
  {
    TSafeFileStream file(out);
    file.WriteBuffer("new content", 11);
    EXPECT_EQ(read(out), "old") << "the output changes only on Commit";
    file.Commit();
  }
  EXPECT_EQ(read(out), "new content");
  EXPECT_EQ(fs::status(out).permissions(), fs::perms(0640));
  EXPECT_EQ(entries(), 1u) << "no temporary file is left";
}

TEST_F(TkFiles, WithoutCommitNothingChanges) {
  const std::string out = path("out.bin");
  write(out, "old");
  {
    TSafeFileStream file(out);
    file.WriteBuffer("half", 4);
  }
  EXPECT_EQ(read(out), "old");
  EXPECT_EQ(entries(), 1u);
}

// A link at the output may point anywhere, outside the folder the user meant to write: the new
// file replaces the link, the same way whether it points to a file, nowhere or at itself.
TEST_F(TkFiles, ALinkedOutputIsReplacedAndItsFileNeverWritten) {
  write(path("elsewhere"), "old");
  ::chmod(path("elsewhere").c_str(), 0600);
  struct Case {
    const char* link;
    const char* points_to;
  } const cases[] = {{"to_file", "elsewhere"}, {"dangling", "nowhere"}, {"loop", "loop"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    fs::create_symlink(c.points_to, path(c.link));
    WriteFileSafely(path(c.link),
                    std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("new"), 3));
    EXPECT_FALSE(fs::is_symlink(path(c.link)));
    EXPECT_EQ(read(path(c.link)), "new");
    EXPECT_EQ(read(path("elsewhere")), "old");
    EXPECT_FALSE(fs::exists(path("nowhere")));
    // A new file's permissions, not those of the file the link pointed to.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(fs::status(path(c.link)).permissions(), static_cast<fs::perms>(0666 & ~mask));
  }
}

TEST_F(TkFiles, OpeningFailuresNameTheOutput) {
  fs::create_directory(path("sub"));
  EXPECT_EQ(error_of<EFOpenError>([&] { TSafeFileStream file(path("sub")); }),
            path("sub") + ": is a directory");
  EXPECT_EQ(error_of<EFOpenError>([&] { TSafeFileStream file(path("no/x")); }),
            path("no/x") + ": no such file or directory");
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
  EXPECT_EQ(error_of<EFOpenError>([&] { TSafeFileStream file(path("pipe")); }),
            path("pipe") + ": no process reads the pipe");
}

TEST_F(TkFiles, AReadOnlyOutputIsNotReplaced) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  const std::string out = path("out.bin");
  write(out, "old");
  ::chmod(out.c_str(), 0444);
  EXPECT_EQ(error_of<EFOpenError>([&] { TSafeFileStream file(out); }), out + ": permission denied");
  EXPECT_EQ(read(out), "old");
}

TEST_F(TkFiles, DevicesAreWrittenDirectly) {
  {
    TSafeFileStream file("/dev/null");
    file.WriteBuffer("x", 1);
    file.Commit();
  }
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  TSafeFileStream full("/dev/full");
  full.WriteBuffer("x", 1);  // buffered
  EXPECT_EQ(error_of<EWriteError>([&] { full.Commit(); }), "/dev/full: no space left on device");
}

}  // namespace
