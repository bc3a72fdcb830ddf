// Unit kx_objects: shapes (rectangles, ellipses, lines, paths), text, layouts, backgrounds and
// the image object, each with its published properties.
#pragma once

#include <memory>
#include <string>

#include "kx/picture/kx_scene_bitmap.h"
#include "kx/scene/kx_scene_visual.h"

extern const TEnumInfo kxBrushKindInfo;
extern const TEnumInfo kxStrokeDashInfo;
extern const TEnumInfo kxFontStyleInfo;
extern const TEnumInfo kxTextAlignInfo;
extern const TEnumInfo kxTextTrimmingInfo;
extern const TEnumInfo kxCornerInfo;
extern const TEnumInfo kxImageWrapInfo;
extern const TEnumInfo kxLineTypeInfo;

// A published brush: kind and colour (gradients are set in code through Data).
class TkxBrush : public TPersistent {
 public:
  static const TPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxBrush(TkxBrushKind kind = TkxBrushKind::kxBrushSolid, TkxColor color = 0xFF000000);
  int Kind() const { return static_cast<int>(data_.Kind); }
  void SetKind(int v);
  std::string ColorText() const;
  void SetColorText(const std::string& v);
  TkxColor Color() const { return data_.Color; }
  void SetColor(TkxColor c);
  const TkxBrushData& Data() const { return data_; }
  void SetData(const TkxBrushData& d);
  std::function<void()> OnChange;

 private:
  TkxBrushData data_;
};

// A published font: family, size in scene pixels, style.
class TkxFont : public TPersistent {
 public:
  static const TPropertyTable Properties;
  TK_CLASS_INFO()
  const std::string& Family() const { return data_.Family; }
  void SetFamily(const std::string& v);
  float Size() const { return data_.Size; }
  void SetSize(float v);
  int64_t Style() const { return data_.Style; }
  void SetStyle(int64_t v);
  const TkxFontData& Data() const { return data_; }
  std::function<void()> OnChange;

 private:
  void changed() {
    if (OnChange) OnChange();
  }
  TkxFontData data_;
};

// A visual object that paints nothing: a container for aligned children.
class TkxLayout : public TkxVisualObject {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  using TkxVisualObject::TkxVisualObject;
};

// The base of shapes: fill, stroke and the stroke's thickness and dash.
class TkxShape : public TkxVisualObject {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxShape(TComponent* owner = nullptr);
  TkxBrush* Fill() { return &fill_; }
  TkxBrush* Stroke() { return &stroke_; }
  float StrokeThickness() const { return thickness_; }
  void SetStrokeThickness(float v);
  int StrokeDash() const { return static_cast<int>(dash_); }
  void SetStrokeDash(int v);

 protected:
  // The local rectangle inset by half the stroke, so the stroke stays inside the object.
  TkxRectF ShapeRect() const;
  // Sets the canvas's brushes and stroke from this shape.
  void ApplyTo(TkxCanvas& canvas) const;

 private:
  TkxBrush fill_{TkxBrushKind::kxBrushSolid, 0xFFFFFFFF};
  TkxBrush stroke_{TkxBrushKind::kxBrushSolid, 0xFF000000};
  float thickness_ = 1;
  TkxStrokeDash dash_ = TkxStrokeDash::kxDashSolid;
};

class TkxRectangle : public TkxShape {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  using TkxShape::TkxShape;
  float XRadius() const { return x_radius_; }
  void SetXRadius(float v);
  float YRadius() const { return y_radius_; }
  void SetYRadius(float v);
  int64_t Corners() const { return corners_; }
  void SetCorners(int64_t v);

 protected:
  void Paint(TkxCanvas& canvas) override;

 private:
  float x_radius_ = 0, y_radius_ = 0;
  int64_t corners_ = kxAllCorners;
};

// A rectangle whose short sides are half circles.
class TkxRoundRect : public TkxShape {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  using TkxShape::TkxShape;

 protected:
  void Paint(TkxCanvas& canvas) override;
};

class TkxEllipse : public TkxShape {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  using TkxShape::TkxShape;

 protected:
  void Paint(TkxCanvas& canvas) override;
};

// The largest circle centred in the object.
class TkxCircle : public TkxEllipse {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  using TkxEllipse::TkxEllipse;

 protected:
  void Paint(TkxCanvas& canvas) override;
};

enum TkxLineType : int { kxLineDiagonal, kxLineTop, kxLineLeft };

class TkxLine : public TkxShape {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  using TkxShape::TkxShape;
  int LineType() const { return line_type_; }
  void SetLineType(int v);

 protected:
  void Paint(TkxCanvas& canvas) override;

 private:
  int line_type_ = kxLineDiagonal;
};

// A path from its text ("M 0 0 L 10 0 ..."), stretched over the object's rectangle.
class TkxPath : public TkxShape {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  using TkxShape::TkxShape;
  const std::string& PathText() const { return text_; }
  void SetPathText(const std::string& v);
  const TkxPathData& PathData() const { return path_; }

 protected:
  void Paint(TkxCanvas& canvas) override;

 private:
  std::string text_;
  TkxPathData path_;
};

class TkxText : public TkxVisualObject {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxText(TComponent* owner = nullptr);
  const std::string& Text() const { return text_; }
  void SetText(const std::string& v);
  TkxFont* Font() { return &font_; }
  TkxBrush* Fill() { return &fill_; }
  int HorzTextAlign() const { return static_cast<int>(horz_); }
  void SetHorzTextAlign(int v);
  int VertTextAlign() const { return static_cast<int>(vert_); }
  void SetVertTextAlign(int v);
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool v);
  int Trimming() const { return static_cast<int>(trimming_); }
  void SetTrimming(int v);
  // Binding value: the text, read and written.
  TVariant GetData() const override;
  void SetData(const TVariant& value) override;

 protected:
  void Paint(TkxCanvas& canvas) override;

 private:
  std::string text_;
  TkxFont font_;
  TkxBrush fill_{TkxBrushKind::kxBrushSolid, 0xFF000000};
  TkxTextAlign horz_ = TkxTextAlign::kxTextCenter;
  TkxTextAlign vert_ = TkxTextAlign::kxTextCenter;
  TkxTextTrimming trimming_ = TkxTextTrimming::kxTrimNone;
  bool word_wrap_ = false;
};

// A plain filled area behind other objects.
class TkxBackground : public TkxVisualObject {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxBackground(TComponent* owner = nullptr);
  TkxBrush* Fill() { return &fill_; }

 protected:
  void Paint(TkxCanvas& canvas) override;

 private:
  TkxBrush fill_{TkxBrushKind::kxBrushSolid, 0xFFFFFFFF};
};

enum TkxImageWrap : int { kxImageOriginal, kxImageFit, kxImageStretch, kxImageTile };

// The stream face of an owned bitmap: its pixels as the binary property "PNG".
class TkxBitmapProperty : public TPersistent {
 public:
  static const TPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxBitmapProperty(TkxBitmap& bitmap) : bitmap_(bitmap) {}
  // The bitmap behind the face, for code that reaches it through the property table.
  TkxBitmap& Bitmap() const { return bitmap_; }
  void DefineProperties(TFiler& filer) override;

 private:
  TkxBitmap& bitmap_;
};

class TkxImage : public TkxVisualObject {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxImage(TComponent* owner = nullptr);
  ~TkxImage() override;

  TkxBitmap* Bitmap() { return bitmap_.get(); }
  // Takes a copy of `bitmap`'s content.
  void SetBitmap(const TkxBitmap* bitmap);
  TkxBounds* BitmapMargins() { return &bitmap_margins_; }
  TkxImageWrap WrapMode() const { return wrap_mode_; }
  void SetWrapMode(TkxImageWrap v);
  bool DisableInterpolation() const { return disable_interpolation_; }
  void SetDisableInterpolation(bool v);
  TNotifyEvent OnBitmapLoaded;

  // The object reference text of Bitmap.
  TVariant GetData() const override;
  // An object reference to a bitmap assigns it; any other value loads a file of that name.
  void SetData(const TVariant& value) override;

  // The picture drawn: the bitmap's linked resource bitmap when it has one, else its own pixels.
  const TkxBitmap& ShownBitmap() const;
  // Where the shown bitmap lands in local coordinates for the fit, stretch and original modes.
  TkxRectF ImageDestRect() const;

 protected:
  void Paint(TkxCanvas& canvas) override;

 private:
  TPersistent* bitmap_property() { return &bitmap_property_; }
  void paint_nine_slice(TkxCanvas& canvas, const TkxBitmap& bmp, float opacity);

  std::unique_ptr<TkxBitmap> bitmap_;
  TkxBitmapProperty bitmap_property_;
  TkxBounds bitmap_margins_;
  TkxImageWrap wrap_mode_ = kxImageFit;
  bool disable_interpolation_ = false;
};

// A round handle that the user drags inside its parent. Position is the handle's centre in the
// parent's coordinates; width and height are always twice the grip size.
class TkxSelectionPoint : public TkxVisualObject {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxSelectionPoint(TComponent* owner = nullptr);

  float GripSize() const { return grip_size_; }
  // Limited to 1..20.
  void SetGripSize(float v);
  bool ParentBounds() const { return parent_bounds_; }
  void SetParentBounds(bool v) { parent_bounds_ = v; }
  // True while the left button, pressed on the handle, is held.
  bool Pressed() const { return pressed_; }
  // A short text shown in a tag beside the grip while the handle is dragged (where it is going);
  // none when empty.
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& v);
  // Store 2 * GripSize whatever is asked: the handle's size follows its grip.
  void SetWidth(float v) override;
  void SetHeight(float v) override;
  // Fired once when a drag ends.
  TNotifyEvent OnChange;
  // Fired on every move during a drag.
  TNotifyEvent OnTrack;

  // The local origin is the centre: a point hits when |x| and |y| are below the grip size.
  bool PointInObject(TkxPointF local) const override;
  TkxRectF UpdateRect() const override;
  void RecalcMatrix() override;
  void MouseDown(TkxMouseButton button, unsigned shift, float x, float y) override;
  void MouseMove(unsigned shift, float x, float y) override;
  void MouseUp(TkxMouseButton button, unsigned shift, float x, float y) override;
  void MouseEnter() override;
  void MouseLeave() override;

 protected:
  void Paint(TkxCanvas& canvas) override;

 private:
  // The caption's tag in local coordinates; empty without a caption.
  TkxRectF caption_rect() const;

  std::string caption_;
  float caption_width_ = 0;
  float grip_size_ = 3;
  bool parent_bounds_ = true;
  bool pressed_ = false;
};
