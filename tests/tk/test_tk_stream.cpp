// Memory and file streams: reading, writing, seeking and their errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "tk/tk_stream.h"

namespace {

TEST(MemoryStream, WritesReadsAndSeeks) {
  TMemoryStream s;
  s.WriteBuffer("abcdef", 6);
  EXPECT_EQ(s.Position(), 6);
  EXPECT_EQ(s.Size(), 6);
  s.SetPosition(2);
  char buf[8] = {};
  // Four bytes remain between position 2 and the end at 6.
  EXPECT_EQ(s.Read(buf, 8), 4u);  // short read at the end
  EXPECT_EQ(std::string(buf, 4), "cdef");
  EXPECT_EQ(s.Read(buf, 1), 0u);
  // Writing past the end after a seek leaves a zero-filled gap.
  s.Seek(2, TSeekOrigin::End);
  // The position is 6 + 2 = 8, so the size becomes 9 and bytes 6 and 7 are the gap.
  s.WriteBuffer("z", 1);
  EXPECT_EQ(s.Size(), 9);
  EXPECT_EQ(s.Bytes()[7], 0);
  s.SetPosition(1);
  EXPECT_EQ(s.ReadRest().size(), 8u);
  EXPECT_THROW(s.Seek(-1, TSeekOrigin::Begin), EStreamError);
  s.SetPosition(8);
  // One byte is left at position 8. ReadBuffer raises where Read would return a short count.
  EXPECT_THROW(s.ReadBuffer(buf, 2), EReadError);
  s.SetPosition(0);
  // Nine bytes remain, more than the limit of 3.
  EXPECT_THROW(s.ReadRest(3), EReadError);
}

TEST(FileStream, RoundTripsAndNamesAFileItCannotOpen) {
  // The process id keeps test runs going on at the same time from sharing a file.
  const std::string name =
      (std::filesystem::temp_directory_path() / ("tk_stream_test_" + std::to_string(getpid())))
          .string();
  {
    // The block ends the writer's life before the file is opened for reading.
    TFileStream out(name, TFileStream::fmCreate);
    out.WriteBuffer("hello", 5);
    out.Flush();
  }
  {
    TFileStream in(name, TFileStream::fmOpenRead);
    EXPECT_EQ(in.Size(), 5);
    in.SetPosition(1);
    const std::vector<uint8_t> rest = in.ReadRest();
    EXPECT_EQ(std::string(rest.begin(), rest.end()), "ello");
  }
  // Once removed, the same name serves as the missing file below.
  std::filesystem::remove(name);
  try {
    TFileStream missing(name, TFileStream::fmOpenRead);
    ADD_FAILURE() << "opened a missing file";
  } catch (const EFOpenError& e) {
    EXPECT_NE(std::string(e.what()).find(name), std::string::npos);
  }
}

}  // namespace
