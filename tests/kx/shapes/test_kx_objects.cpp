// Shapes, text and images painted into headless bitmaps; the image's wrap modes and nine slices;
// scenes built from their stored text form.
#include "kx/shapes/kx_objects.h"

#include <gtest/gtest.h>

#include <memory>

#include "kx/core/kx_scene_encodings.h"
#include "kx/kx_units_p.h"
#include "kx/scene/kx_scene_bitmap_object.h"
#include "tk/tk_classes_filer.h"
#include "tk/tk_classes_text.h"

namespace {

// A host that only counts repaint requests.
class CountingHost : public TkxSceneHost {
 public:
  void InvalidateRect(const TkxRectF&) override { ++invalidations; }
  void ObjectRemoved(TkxVisualObject*) override {}
  int invalidations = 0;
};

// Paints the tree into a new bitmap, which the tests expect to read 0 wherever nothing was drawn.
// Pixels are read only after EndScene, and because each call starts with a fresh bitmap, nothing
// of an earlier painting can show through.
std::unique_ptr<TkxBitmap> Render(TkxVisualObject& root, int w, int h) {
  auto bmp = std::make_unique<TkxBitmap>(w, h);
  TkxCanvas* c = bmp->Canvas();
  EXPECT_NE(c, nullptr);
  c->BeginScene();
  root.PaintTo(*c);
  c->EndScene();
  return bmp;
}

class ObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override { kxCanvasCairoInitialize(); }
};

TEST_F(ObjectsTest, ShapesPaintWhereTheyAreAligned) {
  TkxLayout root;
  root.SetBounds(0, 0, 100, 100);
  // The margins leave the area from 10 to 90 in both directions. The top rectangle takes rows 10
  // to 30, and the circle gets the remaining 80 x 60, with its centre at (50, 60).
  root.Margins()->SetRect({10, 10, 10, 10});
  auto* top = new TkxRectangle(&root);
  top->SetHeight(20);
  top->Fill()->SetColor(0xFFFF0000);
  // Without an outline the fill reaches the edges, so the pixels tested hold the exact fill
  // colour.
  top->Stroke()->SetKind(static_cast<int>(TkxBrushKind::kxBrushNone));
  root.AddObject(top);
  top->SetAlign(kaTop);
  auto* circle = new TkxCircle(&root);
  circle->Fill()->SetColor(0xFF0000FF);
  circle->Stroke()->SetKind(static_cast<int>(TkxBrushKind::kxBrushNone));
  root.AddObject(circle);
  circle->SetAlign(kaClient);
  auto bmp = Render(root, 100, 100);
  EXPECT_EQ(bmp->ScanLine(5)[50], 0u);  // margin
  EXPECT_EQ(bmp->ScanLine(15)[12], 0xFFFF0000u);
  EXPECT_EQ(bmp->ScanLine(60)[50], 0xFF0000FFu);  // the circle's centre (client 80 x 60)
  EXPECT_EQ(bmp->ScanLine(32)[12], 0u);           // outside the circle, inside the client area

  // Opacity of a parent reaches the children; invisible objects paint nothing.
  root.SetOpacity(0.5f);
  bmp = Render(root, 100, 100);
  // Half of 255 is 127.5, so the alpha may be rounded either way.
  EXPECT_NEAR(static_cast<int>(bmp->ScanLine(15)[12] >> 24), 128, 1);
  circle->SetVisible(false);
  bmp = Render(root, 100, 100);
  EXPECT_EQ(bmp->ScanLine(60)[50], 0u);
}

TEST_F(ObjectsTest, TextPaintsInsideItsRectangle) {
  TkxLayout root;
  root.SetBounds(0, 0, 120, 40);
  auto* text = new TkxText(&root);
  // The text gets the right half only, so any painted pixel with x below 60 has left its
  // rectangle.
  text->SetBounds(60, 0, 60, 40);
  text->SetText("Hi there");
  text->Fill()->SetColor(0xFF000000);
  root.AddObject(text);
  auto bmp = Render(root, 120, 40);
  int left = 0, right = 0;
  // Counts each pixel with a non-zero alpha on the side where it lies. The lower limit of 20 is
  // kept small because the number of pixels depends on the font that is found.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x)
      if (bmp->ScanLine(y)[x] >> 24) ++(x < 60 ? left : right);
  EXPECT_EQ(left, 0);
  EXPECT_GT(right, 20);
}

struct FitCase {
  const char* name;
  int bw, bh;
  TkxImageWrap mode;
  TkxRectF expected;
};

TEST_F(ObjectsTest, ImageDestinationByWrapMode) {
  // Fit uses the smaller ratio: for 1000 x 800 in 500 x 500 that is 0.5, giving 500 x 400 with 50
  // left above and below. A 100 x 100 bitmap keeps its size and gets (500 - 100) / 2 = 200 on each
  // side. Original ignores the bounds, so its rectangle may reach beyond the image.
  const FitCase cases[] = {
      {"large bitmap fits, centred", 1000, 800, kxImageFit, {0, 50, 500, 450}},
      {"small bitmap is never enlarged", 100, 100, kxImageFit, {200, 200, 300, 300}},
      {"stretch", 100, 10, kxImageStretch, {0, 0, 500, 500}},
      {"original", 1000, 800, kxImageOriginal, {0, 0, 1000, 800}},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    TkxImage image;
    image.SetBounds(0, 0, 500, 500);
    image.Bitmap()->SetSize(c.bw, c.bh);
    image.SetWrapMode(c.mode);
    EXPECT_EQ(image.ImageDestRect(), c.expected);
  }
}

TEST_F(ObjectsTest, ImagePaintsEveryMode) {
  TkxBitmap src(4, 4);
  src.Clear(0xFF00FF00);
  src.ScanLine(0)[0] = 0xFFFF0000;  // a red top-left pixel marks the origin
  struct Case {
    const char* name;
    TkxImageWrap mode;
    TkxRectF margins;
    int x, y;
    TkxColor expected;
  } cases[] = {
      {"original shows the top-left part only", kxImageOriginal, {}, 0, 0, 0xFFFF0000},
      {"original leaves the rest empty", kxImageOriginal, {}, 10, 10, 0},
      {"fit keeps a small bitmap at its size, centred", kxImageFit, {}, 10, 10, 0xFFFF0000},
      {"fit leaves the border empty", kxImageFit, {}, 5, 5, 0},
      {"stretch fills the image", kxImageStretch, {}, 23, 23, 0xFF00FF00},
      {"tile repeats the bitmap", kxImageTile, {}, 8, 12, 0xFFFF0000},
      {"nine slice keeps the corner at its size", kxImageFit, {1, 1, 1, 1}, 0, 0, 0xFFFF0000},
      {"nine slice stretches the centre", kxImageFit, {1, 1, 1, 1}, 12, 12, 0xFF00FF00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkxImage image;
    image.SetBounds(0, 0, 24, 24);
    image.SetBitmap(&src);
    image.SetWrapMode(c.mode);
    // Interpolation would blend the single red pixel with its green neighbours, and the exact
    // colours could not be compared.
    image.SetDisableInterpolation(true);
    image.BitmapMargins()->SetRect(c.margins);
    auto bmp = Render(image, 24, 24);
    EXPECT_EQ(bmp->ScanLine(c.y)[c.x], c.expected);
  }
}

TEST_F(ObjectsTest, ImageRepaintsWhenItsBitmapChanges) {
  CountingHost host;
  TkxImage image;
  image.SetBounds(0, 0, 10, 10);
  image.SetSceneHost(&host);
  TkxBitmap other(3, 3);
  image.SetBitmap(&other);
  EXPECT_GT(host.invalidations, 0);
  // Reset so that the next check counts only what the Clear causes, not the earlier assignment.
  host.invalidations = 0;
  image.Bitmap()->Clear(0xFF123456);
  EXPECT_GT(host.invalidations, 0);
  EXPECT_EQ(image.Bitmap()->Width(), 3);
  // The binding value names the bitmap; an object reference assigns another one.
  TkxBitmap four(4, 4);
  image.SetData(ObjectToBindingVariant(&four));
  EXPECT_EQ(image.Bitmap()->Width(), 4);
  // The value handed out refers to the image's own bitmap, so it can be passed on to another
  // image's SetData.
  EXPECT_EQ(BindingVariantToObject(image.GetData()), image.Bitmap());
}

TEST_F(ObjectsTest, SceneFromItsStoredText) {
  // Registers the classes the text names; the reader looks them up by name.
  kxObjectsInitialize();
  const char* text = R"(object Root: TkxLayout
  Width = 200.000000000000000000
  Height = 100.000000000000000000
  object Side: TkxRectangle
    Align = kaLeft
    Width = 50.000000000000000000
    Padding.Rect = '(0,0,5,0)'
    Fill.Color = '#FF00FF00'
    XRadius = 4.000000000000000000
  end
  object Label: TkxText
    Align = kaClient
    Text = 'Hello'
    Font.Size = 20.000000000000000000
    Font.Style = [kxFontBold]
    HorzTextAlign = kxTextLeading
  end
end
)";
  const std::vector<uint8_t> binary = ObjectTextToBinary(text);
  TReader reader(binary);
  std::unique_ptr<TComponent> root(reader.ReadRootComponent(nullptr));
  auto* layout = dynamic_cast<TkxLayout*>(root.get());
  ASSERT_NE(layout, nullptr);
  auto* side = dynamic_cast<TkxRectangle*>(layout->Children(0));
  auto* label = dynamic_cast<TkxText*>(layout->Children(1));
  ASSERT_NE(side, nullptr);
  ASSERT_NE(label, nullptr);
  // The text gives the rectangle no height: left alignment stretches it to the parent's 100.
  EXPECT_EQ(side->Height(), 100);
  EXPECT_EQ(side->Fill()->Color(), 0xFF00FF00u);
  // The label starts after the rectangle's width of 50 and its right padding of 5, and takes the
  // remaining 200 - 55 = 145.
  EXPECT_EQ(label->Position()->X(), 55);
  EXPECT_EQ(label->Width(), 145);
  EXPECT_EQ(label->Font()->Style(), kxFontBold);
  auto bmp = Render(*layout, 200, 100);
  EXPECT_EQ(bmp->ScanLine(50)[20], 0xFF00FF00u);
}

// The dotted paths the stream format names as its examples ("Fill.Color", "Position.Point",
// "Bitmap.PNG"), with the other point and bounds texts, all read into their objects.
TEST_F(ObjectsTest, StoredDottedPathsRead) {
  kxObjectsInitialize();
  TkxBitmap picture(2, 1);
  picture.Bits()[0] = 0x80400000;  // translucent, so stored as PNG
  picture.Bits()[1] = 0xFF00FF00;
  TMemoryStream png;
  picture.SaveToStream(png);
  std::string hex;
  // Writes each byte as two hex digits, high half first, so 0x89 becomes "89". This is the form a
  // binary property takes between braces in the text.
  for (uint8_t b : png.Bytes()) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  const std::string text = R"(object Root: TkxLayout
  Width = 100.0
  Height = 100.0
  object Box: TkxRectangle
    Position.Point = '(12.5,7)'
    Scale.Point = '(2,0.5)'
    Margins.Rect = '(1,2,3,4)'
    Fill.Color = '#FF112233'
  end
  object Picture: TkxImage
    Position.X = 3.0
    Position.Y = 4.0
    Bitmap.PNG = {)" + hex +
                           R"(}
  end
end
)";
  TReader reader(ObjectTextToBinary(text));
  std::unique_ptr<TComponent> root(reader.ReadRootComponent(nullptr));
  auto* layout = dynamic_cast<TkxLayout*>(root.get());
  ASSERT_NE(layout, nullptr);
  auto* box = dynamic_cast<TkxRectangle*>(layout->Children(0));
  auto* image = dynamic_cast<TkxImage*>(layout->Children(1));
  ASSERT_NE(box, nullptr);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(box->Position()->X(), 12.5f);
  EXPECT_EQ(box->Position()->Y(), 7.0f);
  EXPECT_EQ(box->Scale()->X(), 2.0f);
  EXPECT_EQ(box->Scale()->Y(), 0.5f);
  EXPECT_EQ(box->Margins()->Rect(), (TkxRectF{1, 2, 3, 4}));
  EXPECT_EQ(box->Fill()->Color(), 0xFF112233u);
  // The two coordinates were read as separate properties, and the combined text must show both.
  EXPECT_EQ(image->Position()->PointText(), "(3,4)");
  ASSERT_EQ(image->Bitmap()->Width(), 2);
  // The opaque pixel is the one compared, since its colour does not depend on how alpha is stored.
  EXPECT_EQ(image->Bitmap()->Bits()[1], 0xFF00FF00u);
  // Malformed point texts give the origin, as rectangle texts give all zeros.
  box->Position()->SetPointText("(1;2)");
  EXPECT_EQ(box->Position()->PointText(), "(0,0)");
}

}  // namespace

TEST_F(ObjectsTest, ImageDrawsTheLinkedResourceBitmapInsteadOfItsOwn) {
  // Declared before the image, so it outlives the link that the image's bitmap holds to it.
  TkxBitmapObject resource;
  resource.Bitmap()->SetSize(2, 2);
  resource.Bitmap()->Clear(0xFF0000FF);
  TkxImage image;
  image.SetBounds(0, 0, 8, 8);
  image.SetWrapMode(kxImageStretch);
  // The own bitmap differs from the resource in both size and colour, so each check below can tell
  // which of the two was used.
  image.Bitmap()->SetSize(4, 4);
  image.Bitmap()->Clear(0xFFFF0000);
  image.Bitmap()->SetResource(&resource);
  EXPECT_EQ(Render(image, 8, 8)->ScanLine(4)[4], 0xFF0000FFu);
  // Fit places the resource's size, not the own bitmap's.
  image.SetWrapMode(kxImageFit);
  // The 2 x 2 resource is centred at (8 - 2) / 2 = 3. The own 4 x 4 bitmap would give (2, 2, 6,
  // 6).
  EXPECT_EQ(image.ImageDestRect(), (TkxRectF{3, 3, 5, 5}));
  // Without the link the own pixels show again.
  image.Bitmap()->SetResource(nullptr);
  // The mode is still fit, so the own bitmap covers 2 to 6 and (4, 4) lies inside it.
  EXPECT_EQ(Render(image, 8, 8)->ScanLine(4)[4], 0xFFFF0000u);
}
