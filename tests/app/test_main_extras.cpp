// The main window beyond its stored handlers: the user's own picture (opened or dropped),
// Ctrl+S saving the result beside it, and the notes that confirm them.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "kx/picture/kx_scene_codec.h"
#include "tests/app/main_window_fixture.h"

namespace {

namespace fs = std::filesystem;

TEST_F(MainWindowFilesTest, OpensAPictureOfAnySizeAsTheSource) {
  const std::string path = picture("mine.png", 123, 45, 0xFF336699);
  window->OpenPicture(path);
  EXPECT_EQ(window->SourceFileName(), path);
  EXPECT_EQ(window->Source->Bitmap()->Width(), 123);
  // No effect has been chosen yet, so the result has to equal the source pixel for pixel.
  EXPECT_TRUE(same_pixels(*window->Dest->Bitmap(), *window->Source->Bitmap()));
  // Later runs take it as their input.
  choose("Blur", "GaussianBlur");
  EXPECT_EQ(window->Dest->Bitmap()->Width(), 123);
  // The direct run reads the window's current source, so equal pixels show that the blur took the
  // opened picture and not the built-in one.
  EXPECT_TRUE(same_pixels(*window->Dest->Bitmap(), *apply_directly(*window, "GaussianBlur")));
}

TEST_F(MainWindowFilesTest, APictureThatDoesNotReadLeavesTheSourceAsItWas) {
  const fs::path junk = dir / "junk.png";
  {
    // The file starts with the eight-byte PNG signature, so its name and first bytes both look
    // right and only the decoding can fail.
    std::FILE* f = std::fopen(junk.c_str(), "wb");
    std::fputs("\x89PNG\r\n\x1a\n but not really", f);
    std::fclose(f);
  }
  struct Case {
    std::string path;
    const char* says;
  };
  const fs::path pipe = dir / "pipe.png";
  // Opening a pipe for reading normally blocks until a writer comes, and none does here: the path
  // has to be refused before such an open, or the test would hang.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const Case& c :
       {Case{(dir / "missing.png").string(), "no such file"},
        Case{junk.string(), "Cannot read the picture"}, Case{dir.string(), "is a directory"},
        Case{pipe.string(), "is a named pipe"}, Case{"/dev/zero", "is a device"}}) {
    SCOPED_TRACE(c.path);
    try {
      window->OpenPicture(c.path);
      // This records a failure without throwing, so the checks below still run for the case.
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
    }
    // Checked after every case: 600 is the built-in picture's width, and the empty name shows that
    // the failed path was not kept.
    EXPECT_EQ(window->Source->Bitmap()->Width(), 600);
    EXPECT_TRUE(window->SourceFileName().empty());
  }
}

TEST_F(MainWindowFilesTest, ADroppedPictureReplacesTheSource) {
  // With an effect chosen before the drop, the result's width of 64 below shows that the drop also
  // made the result anew.
  choose("Blur", "GaussianBlur");
  const std::string path = picture("dropped.png", 64, 32, 0xFFCC3300);
  TApplication::Instance().PostDropFile(*window, path);
  pump();
  EXPECT_EQ(window->Source->Bitmap()->Width(), 64);
  EXPECT_EQ(window->Dest->Bitmap()->Width(), 64);
  ASSERT_NE(window->Note(), nullptr);
  EXPECT_TRUE(window->Note()->Visible());
  EXPECT_EQ(window->Note()->Text(), "Opened dropped.png");
  // Something that is no picture: a message, and the picture stays.
  TApplication::Instance().PostDropFile(*window, (dir / "nothing.txt").string());
  pump();
  // A failed drop is handled inside the event loop, so it shows as a popup here, where a direct
  // OpenPicture call throws to its caller.
  ASSERT_NE(window->MessagePopup(), nullptr);
  EXPECT_TRUE(window->MessagePopup()->Visible());
  EXPECT_EQ(window->Source->Bitmap()->Width(), 64);
}

TEST_F(MainWindowFilesTest, CtrlSSavesTheResultBesideTheSourceWithoutOverwriting) {
  window->OpenPicture(picture("cup.png", 40, 30, 0xFF808080));
  choose("Blur", "GaussianBlur");
  // The result stays the same across the three saves, so only the taken names can cause the
  // endings -2 and -3.
  for (int i = 0; i < 3; ++i) {
    post_key('s', ssCtrl);
    pump();
  }
  for (const char* name :
       {"cup-GaussianBlur.png", "cup-GaussianBlur-2.png", "cup-GaussianBlur-3.png"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(dir / name));
    TkxBitmap saved;
    saved.LoadFromFile((dir / name).string());
    // PNG is lossless, so the file read back can be compared exactly.
    EXPECT_TRUE(same_pixels(saved, *window->Dest->Bitmap()));
  }
  EXPECT_EQ(window->Note()->Text(), "Saved cup-GaussianBlur-3.png");
  // The note fades out by itself.
  run_for(4, [&] { return !window->Note()->Visible(); });
  EXPECT_FALSE(window->Note()->Visible());
  // A plain S types nothing and saves nothing.
  post_key('s');
  pump();
  // A fourth save would have taken this name.
  EXPECT_FALSE(fs::exists(dir / "cup-GaussianBlur-4.png"));
}

TEST_F(MainWindowFilesTest, TheBuiltInPictureSavesInTheCurrentFolder) {
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  const std::string written = window->SaveResult();
  // The current folder belongs to the whole process, so it is put back before the checks and
  // before TearDown removes the folder.
  fs::current_path(before);
  EXPECT_EQ(fs::path(written), dir / "source-Original.png");
  EXPECT_TRUE(fs::exists(dir / "source-Original.png"));
}

}  // namespace
