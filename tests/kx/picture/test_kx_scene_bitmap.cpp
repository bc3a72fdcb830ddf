// TkxBitmap: size and notifications, fills, assignment, the pixel helpers and the handle hook.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kx/scene/kx_scene.h"

namespace {

// A bitmap whose OnChange and OnReleaseHandle calls are counted.
struct Watched {
  TkxBitmap bmp;
  int changes = 0;
  int releases = 0;
  explicit Watched(int w = 0, int h = 0) : bmp(w, h) {
    // The handlers are attached after the bitmap has its first size, so creation is not counted.
    // They capture this, so a Watched must stay where it was built: a copy would still count into
    // the old object.
    bmp.OnChange = [this](TObject* sender) {
      EXPECT_EQ(sender, &bmp);
      ++changes;
    };
    bmp.OnReleaseHandle = [this](TkxBitmap* b) {
      EXPECT_EQ(b, &bmp);
      ++releases;
    };
  }
};

std::vector<TkxColor> pixels(const TkxBitmap& b) {
  std::vector<TkxColor> out(static_cast<size_t>(b.Width()) * b.Height());
  // An empty bitmap has null Bits(), and memcpy must not be given a null pointer even for zero
  // bytes.
  if (!out.empty()) std::memcpy(out.data(), b.Bits(), out.size() * sizeof(TkxColor));
  return out;
}

TEST(Bitmap, EmptyBitmap) {
  Watched w(0, 0);
  EXPECT_TRUE(w.bmp.IsEmpty());
  EXPECT_EQ(w.bmp.Bits(), nullptr);
  EXPECT_EQ(w.bmp.ScanLine(0), nullptr);
  w.bmp.Clear(0xFFFFFFFF);  // nothing to fill, but still a notification
  EXPECT_EQ(w.changes, 1);
  // One side 0 is empty too.
  TkxBitmap wide(5, 0);
  EXPECT_TRUE(wide.IsEmpty());
  TkxBitmap negative(-3, 4);
  EXPECT_EQ(negative.Width(), 0);
  EXPECT_TRUE(negative.IsEmpty());
}

TEST(Bitmap, SetSizeKeepsOrReplacesPixels) {
  Watched w(3, 2);
  EXPECT_FALSE(w.bmp.IsEmpty());
  for (TkxColor c : pixels(w.bmp))
    EXPECT_EQ(c, 0u);
  w.bmp.Clear(0xFF102030);
  w.changes = 0;
  w.bmp.Bits()[0] = 0xFF000000;
  // Only the address is stored and compared here, so any pointer that is not null will do as a
  // handle.
  w.bmp.SetHandle(&w);

  // Setting the size it already has must change nothing: the edited pixel and the handle stay, and
  // neither callback fires.
  w.bmp.SetSize(3, 2);
  EXPECT_EQ(w.changes, 0);
  EXPECT_EQ(w.releases, 0);
  EXPECT_EQ(w.bmp.Bits()[0], 0xFF000000u);
  EXPECT_EQ(w.bmp.Handle(), &w);

  // A real change of size drops the old pixels instead of cropping or moving them, gives up the
  // handle once and notifies once. The new pixels all start as transparent 0.
  w.bmp.SetSize(4, 5);
  EXPECT_EQ(w.changes, 1);
  EXPECT_EQ(w.releases, 1);
  EXPECT_EQ(w.bmp.Handle(), nullptr);
  EXPECT_EQ(w.bmp.Width(), 4);
  EXPECT_EQ(w.bmp.Height(), 5);
  for (TkxColor c : pixels(w.bmp))
    EXPECT_EQ(c, 0u);

  // Rows are top-down and unpadded.
  EXPECT_EQ(w.bmp.ScanLine(1), w.bmp.Bits() + 4);
  EXPECT_EQ(w.bmp.ScanLine(4), w.bmp.Bits() + 16);
  EXPECT_EQ(w.bmp.ScanLine(5), nullptr);
  EXPECT_EQ(w.bmp.ScanLine(-1), nullptr);

  w.bmp.SetSize(0, 0);
  EXPECT_TRUE(w.bmp.IsEmpty());
  EXPECT_EQ(w.changes, 2);
}

TEST(Bitmap, DestructionReleasesTheHandle) {
  int releases = 0;
  {
    TkxBitmap b(2, 2);
    b.OnReleaseHandle = [&](TkxBitmap*) { ++releases; };
  }
  // The hook fires on destruction even though no handle was set, so a handler has to cope with a
  // bitmap that has none.
  EXPECT_EQ(releases, 1);
}

TEST(Bitmap, ClearPremultiplies) {
  Watched w(2, 2);
  // Clear takes a straight colour and stores it premultiplied: 100 * 128 / 255 is about 50, which
  // is 0x32.
  w.bmp.Clear(0x80640000);  // alpha 128, red 100
  for (TkxColor c : pixels(w.bmp))
    EXPECT_EQ(c, 0x80320000u);
  EXPECT_EQ(w.changes, 1);
}

TEST(Bitmap, ClearRectTruncatesRoundsAndClips) {
  struct Case {
    TkxRectF rect;
    int left, top, right, bottom;  // expected filled area, right and bottom exclusive
  };
  // Left and top drop their fraction while right and bottom round to the nearest: 1.9 and 0.9
  // become 1 and 0, 2.4 and 1.5 become 2 and 2. Clipping to the 10 x 5 bitmap follows, so a bottom
  // of 9.9 ends at 5. The last row has values far outside the range of int, which must still fill
  // the whole bitmap.
  const Case cases[] = {
      {{-5.7f, 2.2f, 3.6f, 9.9f}, 0, 2, 4, 5},       {{1.9f, 0.9f, 2.4f, 1.5f}, 1, 0, 2, 2},
      {{4.0f, 1.0f, 2.0f, 3.0f}, 4, 1, 4, 3},    // right below left: nothing
      {{10.0f, 0.0f, 20.0f, 5.0f}, 0, 0, 0, 0},  // starts beyond the bitmap
      {{-1e30f, -1e30f, 1e30f, 1e30f}, 0, 0, 10, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rect.Left << "," << c.rect.Top << "," << c.rect.Right
                                    << "," << c.rect.Bottom);
    Watched w(10, 5);
    w.bmp.ClearRect(c.rect, 0xFFFF0000);
    // Unlike Clear, ClearRect does not notify, so a caller that needs the change to be seen has to
    // fire it.
    EXPECT_EQ(w.changes, 0);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 10; ++x) {
        const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
        ASSERT_EQ(w.bmp.ScanLine(y)[x], inside ? 0xFFFF0000u : 0u) << x << "," << y;
      }
  }
  TkxBitmap empty;
  empty.ClearRect({0, 0, 5, 5}, 0xFFFFFFFF);  // must not crash
}

TEST(Bitmap, AssignCopiesSizeAndPixelsAndClearsTheResourceName) {
  TkxBitmap src(3, 2);
  for (int i = 0; i < 6; ++i)
    src.Bits()[i] = 0xFF000000u | static_cast<uint32_t>(i);
  Watched dst(1, 1);
  dst.bmp.SetResourceName("old");
  dst.changes = 0;
  dst.bmp.Assign(&src);
  EXPECT_EQ(dst.bmp.Width(), 3);
  EXPECT_EQ(dst.bmp.Height(), 2);
  EXPECT_EQ(pixels(dst.bmp), pixels(src));
  // Clearing the name must not add a notification of its own, or the count below would be 3.
  EXPECT_EQ(dst.bmp.ResourceName(), "");
  EXPECT_EQ(dst.changes, 2);  // the size change, then the copy

  TkxBitmap other;
  src.AssignTo(&other);
  EXPECT_EQ(pixels(other), pixels(src));
  other.Assign(&other);  // self-assignment keeps everything
  EXPECT_EQ(pixels(other), pixels(src));
}

TEST(Bitmap, AssignFromOrToOtherObjectsRaises) {
  struct NotABitmap : TObject {};
  NotABitmap thing;
  TkxBitmap b(1, 1);
  EXPECT_THROW(b.Assign(&thing), EConvertError);
  EXPECT_THROW(b.Assign(nullptr), EConvertError);
  EXPECT_THROW(b.AssignTo(&thing), EConvertError);
  // Caught by hand because the text matters too: it has to name the class of the object that could
  // not be assigned. That something is thrown at all is already checked above.
  try {
    b.Assign(&thing);
  } catch (const EConvertError& e) {
    EXPECT_NE(std::string(e.what()).find("NotABitmap"), std::string::npos) << e.what();
  }
}

TEST(Bitmap, FlipVerticalSwapsRows) {
  // Odd heights have a middle row that stays in place, even ones have none, and height 1 has
  // nothing to swap but still notifies.
  for (int h : {1, 2, 3, 4}) {
    SCOPED_TRACE(h);
    Watched w(2, h);
    for (int y = 0; y < h; ++y)
      w.bmp.ScanLine(y)[0] = w.bmp.ScanLine(y)[1] = 0xFF000000u | y;
    w.bmp.FlipVertical();
    for (int y = 0; y < h; ++y) {
      EXPECT_EQ(w.bmp.ScanLine(y)[0], 0xFF000000u | (h - 1 - y));
      EXPECT_EQ(w.bmp.ScanLine(y)[1], 0xFF000000u | (h - 1 - y));
    }
    EXPECT_EQ(w.changes, 1);
  }
}

TEST(Bitmap, InvertAlpha) {
  Watched w(4, 1);
  TkxColor* p = w.bmp.Bits();
  p[0] = 0x00000000;
  p[1] = 0xFF123456;
  p[2] = 0x80400000;  // red 0x40 premultiplied by 128/255: straight 127
  p[3] = 0xFFFFFFFF;
  w.bmp.InvertAlpha();
  EXPECT_EQ(p[0], 0xFF000000u);
  EXPECT_EQ(p[1], 0x00000000u);
  // Alpha 128 turns into 255 - 128 = 127, or 0x7F. The colour has to be taken back to straight
  // form first and premultiplied again with the new alpha; keeping the stored 0x40 would leave red
  // above what alpha 127 allows in other pictures and too bright here.
  EXPECT_EQ(p[2], PremultiplyColor(0x7F000000u | (UnpremultiplyColor(0x80400000u) & 0xFFFFFF)));
  EXPECT_EQ(p[3], 0x00000000u);
  EXPECT_EQ(w.changes, 1);
}

TEST(Bitmap, FillColorKeepsTheShape) {
  Watched w(3, 1);
  TkxColor* p = w.bmp.Bits();
  p[0] = 0x00000000;
  p[1] = 0xFF102030;
  p[2] = 0x33050505;
  w.bmp.FillColor(0xFF00FF00);
  EXPECT_EQ(p[0], 0u);
  EXPECT_EQ(p[1], 0xFF00FF00u);
  // The new colour takes over the old coverage: alpha 0x33 is 51 / 255 = 0.2, so green also ends
  // near 51. Fully transparent pixels therefore stay 0.
  EXPECT_EQ(p[2], PremultiplyColor(MakeColor(0xFF00FF00u, 0x33 / 255.0f)));
  EXPECT_EQ(p[2] >> 24, 0x33u);
  EXPECT_EQ(w.changes, 1);
}

TEST(Bitmap, CreateMaskAndApplyMask) {
  TkxBitmap shape(3, 2);
  shape.Bits()[0] = 0xFF000000;
  shape.Bits()[4] = 0x80000000;
  const auto mask = shape.CreateMask();
  // The mask has one byte per pixel, the alpha, row by row. Pixel 4 of a picture 3 wide lies at x
  // 1, y 1.
  const uint8_t expected[6] = {0xFF, 0, 0, 0, 0x80, 0};
  EXPECT_EQ(std::vector<uint8_t>(mask.get(), mask.get() + 6),
            std::vector<uint8_t>(expected, expected + 6));

  struct Case {
    int dx, dy;
    int cut_x, cut_y;  // where the opaque mask byte lands
  };
  for (const Case& c : {Case{0, 0, 0, 0}, Case{1, 1, 1, 1}, Case{2, 0, 2, 0}}) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
    Watched w(3, 2);
    w.bmp.Clear(0xFF808080);
    // No mask size is passed, only the pointer and the shift. Mask and bitmap are both 3 x 2 here.
    w.bmp.ApplyMask(mask.get(), c.dx, c.dy);
    EXPECT_EQ(w.changes, 2);
    EXPECT_EQ(w.bmp.ScanLine(c.cut_y)[c.cut_x], 0u);  // opaque mask: cut away
    // Mask byte 0x80 sits at (1, 1) before the shift: opacity (255 - 128) / 255 remains.
    const int hx = 1 + c.dx, hy = 1 + c.dy;
    // Shifted by (1, 1) or (2, 0) the half-opaque byte falls outside the bitmap and must be
    // dropped, not wrapped to another row. Only the unshifted case can check its pixel.
    if (hx < 3 && hy < 2) {
      EXPECT_EQ(w.bmp.ScanLine(hy)[hx], PremultiplyColor(MakeColor(0xFF808080u, 127 / 255.0f)));
    }
    int untouched = 0;
    for (TkxColor p : pixels(w.bmp))
      untouched += p == 0xFF808080u;
    // Pixels under a zero mask byte, or not reached by the shifted mask, keep their colour: 6 - 1
    // - 1 = 4 without a shift and 6 - 1 = 5 with one.
    EXPECT_EQ(untouched, 6 - 1 - (hx < 3 && hy < 2 ? 1 : 0));
  }
}

TEST(Bitmap, ResourceNameFiresOnlyOnChange) {
  Watched w;
  w.bmp.SetResourceName("clouds");
  w.bmp.SetResourceName("clouds");
  EXPECT_EQ(w.bmp.ResourceName(), "clouds");
  EXPECT_EQ(w.changes, 1);
}

}  // namespace
