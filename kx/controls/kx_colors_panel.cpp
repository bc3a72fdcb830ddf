// TkxColorPanel: the picker's layout, hue/saturation/value conversion, input and painting.
#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "kx/controls/kx_colors.h"
#include "kx/core/kx_scene_encodings.h"
#include "tk/tk_keys.h"

namespace {

// The palette: 21 columns of 7 rows hold the 147 keywords exactly, in 13-pixel cells.
constexpr float kPad = 6;
constexpr int kColumns = 21;
constexpr int kRows = 7;
constexpr float kCell = 13;
// One pixel less than kCell, so neighbouring swatches stand a pixel apart in both directions.
constexpr float kSwatch = 12;
constexpr float kGap = 8;
constexpr float kPaletteWidth = kColumns * kCell;
// The parts are stacked from these sums: the palette takes 7 * 13 = 91 pixels, so the square and
// bars start at 6 + 91 + 8 = 105 and end at 225, and the preview starts at 233.
constexpr float kPartsTop = kPad + kRows * kCell + kGap;
constexpr float kPartsHeight = 120;
constexpr float kBarWidth = 20;
constexpr float kPreviewTop = kPartsTop + kPartsHeight + kGap;
constexpr float kPreviewHeight = 22;
constexpr float kPanelWidth = kPad + kPaletteWidth + kPad;
// The panel comes to 285 by 261 pixels. The constructor sets this size, but the part rectangles
// are fixed and do not follow a later resize.
constexpr float kPanelHeight = kPreviewTop + kPreviewHeight + kPad;

constexpr TkxColor kTextColor = 0xFFEEEEEE;
constexpr TkxColor kFrameColor = 0xFF50555E;
constexpr TkxColor kHotOutline = 0xFFFFFFFF;
constexpr TkxColor kSelectedOutline = 0xFF3D8EE6;

static_assert(kColumns * kRows == 147, "one palette cell per colour keyword");

// The keywords in palette order: chromatic colours by hue, then by value, and the greys last
// from light to dark, so that neighbours look alike. Made once.
const std::array<uint8_t, 147>& palette_order() {
  static const std::array<uint8_t, 147> order = [] {
    std::array<uint8_t, 147> o{};
    std::iota(o.begin(), o.end(), uint8_t{0});
    auto key = [](uint8_t i) {
      std::string_view name;
      TkxColor c = 0;
      ColorKeywordAt(i, name, c);
      const TkxHSVA h = ColorToHSVA(c);
      // Nearly colourless keywords count as grey too. Their hue band is set to 0 below, so a faint
      // tint does not scatter them and value decides their order.
      const bool grey = h.S < 0.1f;
      // The tuple compares left to right: false sorts before true, which puts the greys last, then
      // come 15-degree hue bands. Negating V puts light before dark within a band.
      return std::tuple(grey, grey ? 0.0f : std::floor(h.H / 15), -h.V, h.S);
    };
    // Keywords with equal keys keep the order of the keyword table, so the layout is the same on
    // every run.
    std::stable_sort(o.begin(), o.end(), [&](uint8_t a, uint8_t b) { return key(a) < key(b); });
    return o;
  }();
  return order;
}

// `cell` is a position in the palette, not an index into the keyword table; palette_order()
// translates it. There is no range check, so it must be below 147.
TkxColor keyword_color(size_t cell, std::string_view* name = nullptr) {
  std::string_view n;
  TkxColor c = 0;
  ColorKeywordAt(palette_order()[cell], n, c);
  if (name) *name = n;
  return c;
}

// Right and bottom edges are excluded, so a point on the border of two touching rectangles belongs
// to one of them.
bool inside(const TkxRectF& r, TkxPointF p) {
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

TkxBrushData solid(TkxColor c) {
  TkxBrushData b;
  b.Color = c;
  return b;
}

TkxBrushData gradient(std::initializer_list<TkxGradientStop> stops, TkxPointF from, TkxPointF to) {
  TkxBrushData b;
  b.Kind = TkxBrushKind::kxBrushGradient;
  b.Stops = stops;
  b.StartPoint = from;
  b.StopPoint = to;
  return b;
}

// Sets brush, thickness and dash on each call, because the canvas keeps them from whatever was
// drawn before.
void outline(TkxCanvas& canvas, const TkxRectF& r, TkxColor c, float opacity, float thickness = 1) {
  canvas.Stroke = solid(c);
  canvas.StrokeThickness = thickness;
  canvas.StrokeDash = TkxStrokeDash::kxDashSolid;
  canvas.DrawRect(r, 0, 0, 0, opacity);
}

// The position of v between lo and hi, limited to 0..1. Pointers dragged past a part therefore
// stop at its end, and an empty range gives 0 instead of a division by zero.
float fraction(float v, float lo, float hi) {
  return hi > lo ? std::clamp((v - lo) / (hi - lo), 0.0f, 1.0f) : 0.0f;
}

}  // namespace

// ---- colour model ----

TkxHSVA ColorToHSVA(TkxColor c) {
  const float r = static_cast<float>((c >> 16) & 0xFF) / 255;
  const float g = static_cast<float>((c >> 8) & 0xFF) / 255;
  const float b = static_cast<float>(c & 0xFF) / 255;
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const float d = mx - mn;
  TkxHSVA out;
  out.A = static_cast<float>(c >> 24) / 255;
  out.V = mx;
  // Black has no largest channel to divide by, so its saturation is set to 0.
  out.S = mx > 0 ? d / mx : 0;
  if (d > 0) {
    // The largest channel picks the sextant and the other two give the offset in it. For
    // 0xFF3D8EE6 blue is largest: 4 + (61 - 142) / 169 = 3.52, times 60 is about 211 degrees. The
    // exact comparison works because mx is a copy of one channel.
    float h = mx == r ? (g - b) / d : mx == g ? 2 + (b - r) / d : 4 + (r - g) / d;
    h *= 60;
    // Reds that lean to blue come out negative: 0xFFFF0080 gives about -30, stored as 330. Greys
    // skip this block and keep hue 0.
    out.H = h < 0 ? h + 360 : h;
  }
  return out;
}

TkxColor HSVAToColor(const TkxHSVA& in) {
  // NaN would pass through std::clamp unchanged and reach lround, so any part that is not finite
  // becomes 0 first.
  auto unit = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
  float h = std::isfinite(in.H) ? std::fmod(in.H, 360.0f) : 0;
  // fmod keeps the sign of its argument, so -30 stays -30 and is turned into 330 here.
  if (h < 0) h += 360;
  const float s = unit(in.S), v = unit(in.V), a = unit(in.A);
  auto channel = [&](float n) {
    // One formula serves three channels, shifted by n: 5 for red, 3 for green, 1 for blue. With
    // hue 120 and full S and V, k is 1, 5 and 3; the limited term is 1, 0 and 1, so the channels
    // are 0, 255 and 0.
    const float k = std::fmod(n + h / 60, 6.0f);
    const float f = v - v * s * std::clamp(std::min(k, 4 - k), 0.0f, 1.0f);
    return static_cast<uint8_t>(std::lround(f * 255));
  };
  return MakeColor(channel(5), channel(3), channel(1), static_cast<uint8_t>(std::lround(a * 255)));
}

// Paints all of `r` white and then the grey squares over it. It leaves Fill grey, so callers must
// set their own brush afterwards.
void PaintCheckerboard(TkxCanvas& canvas, const TkxRectF& r, float opacity) {
  constexpr float kSquare = 4;
  canvas.Fill = solid(0xFFFFFFFF);
  canvas.FillRect(r, 0, 0, 0, opacity);
  canvas.Fill = solid(0xFFC4C4C4);
  int row = 0;
  // Odd rows start one square further right. Squares are cut at the right and bottom edges, so
  // nothing is painted outside `r` when its size is not a multiple of 4.
  for (float y = r.Top; y < r.Bottom; y += kSquare, ++row)
    for (float x = r.Left + (row % 2) * kSquare; x < r.Right; x += 2 * kSquare)
      canvas.FillRect({x, y, std::min(x + kSquare, r.Right), std::min(y + kSquare, r.Bottom)}, 0, 0,
                      0, opacity);
}

// ---- TkxColorPanel ----

const TkxPropertyTable TkxColorPanel::Properties{
    &TkxControl::Properties,
    {
        tkColor("Color", &TkxColorPanel::Color, &TkxColorPanel::SetColor, "#FF000000"),
    }};
const TClassInfo TkxColorPanel::Class =
    tkClass<TkxColorPanel>("TkxColorPanel", &TkxControl::Class, &Properties);

TkxColorPanel::TkxColorPanel(TComponent* owner) : TkxControl(owner) {
  SetWidth(kPanelWidth);
  SetHeight(kPanelHeight);
  SetCanFocus(true);
  hsva_ = ColorToHSVA(before_);
}

// Cells run row by row: cell 25 is column 4 of row 1, so its swatch starts at (58, 19). part_at
// does the reverse and must change together with this.
TkxRectF TkxColorPanel::SwatchRect(size_t cell) {
  const float x = kPad + static_cast<float>(cell % kColumns) * kCell;
  const float y = kPad + static_cast<float>(cell / kColumns) * kCell;
  return {x, y, x + kSwatch, y + kSwatch};
}

TkxRectF TkxColorPanel::AlphaRect() {
  // The -1 drops the gap after the last column, so the bar ends at 278, flush with the last
  // swatch.
  const float right = kPad + kPaletteWidth - 1;
  return {right - kBarWidth, kPartsTop, right, kPartsTop + kPartsHeight};
}

TkxRectF TkxColorPanel::HueRect() {
  const TkxRectF a = AlphaRect();
  return {a.Left - kPad - kBarWidth, kPartsTop, a.Left - kPad, kPartsTop + kPartsHeight};
}

// The parts are placed from the right: alpha spans 258 to 278, hue 232 to 252, and the square
// takes the rest, 6 to 226.
TkxRectF TkxColorPanel::SquareRect() {
  return {kPad, kPartsTop, HueRect().Left - kPad, kPartsTop + kPartsHeight};
}

int TkxColorPanel::CellOfKeyword(std::string_view name) {
  for (size_t cell = 0; cell < palette_order().size(); ++cell) {
    std::string_view n;
    keyword_color(cell, &n);
    if (SameText(n, name)) return static_cast<int>(cell);
  }
  return -1;
}

void TkxColorPanel::SetColor(const std::string& v) {
  color_ = v;
  before_ = TextToColor(v);
  // Black also keeps the saturation: from hue 210 and S 0.7, black changes V alone, while a grey
  // sets S to 0 and keeps hue 210.
  const TkxHSVA h = ColorToHSVA(before_);
  // A grey or black keeps the hue the user had, so the square does not jump back to red.
  hsva_ = {h.S > 0 && h.V > 0 ? h.H : hsva_.H, h.V > 0 ? h.S : hsva_.S, h.V, h.A};
  Repaint();
}

// Writes `cell` just for a palette hit, so callers set it to -1 beforehand.
TkxColorPanel::Part TkxColorPanel::part_at(TkxPointF p, int* cell) const {
  if (inside(SquareRect(), p)) return Part::Square;
  if (inside(HueRect(), p)) return Part::Hue;
  if (inside(AlphaRect(), p)) return Part::Alpha;
  const TkxRectF palette{kPad, kPad, kPad + kPaletteWidth, kPad + kRows * kCell};
  if (!inside(palette, p)) return Part::None;
  // The bounds check above keeps this within 0..146. The point (60, 20) gives row 1 and column 4,
  // cell 25; the gap right of or below a swatch counts as that swatch.
  const int i =
      static_cast<int>((p.Y - kPad) / kCell) * kColumns + static_cast<int>((p.X - kPad) / kCell);
  if (cell) *cell = i;
  return Part::Palette;
}

void TkxColorPanel::drag_to(TkxPointF p) {
  const TkxRectF sq = SquareRect(), hue = HueRect(), alpha = AlphaRect();
  switch (dragging_) {
    case Part::Square:
      // Dividing by the width less one lets the last pixel reach the full value: x = 6 gives S 0
      // and x = 225 gives S 1.
      hsva_.S = fraction(p.X, sq.Left, sq.Right - 1);
      hsva_.V = 1 - fraction(p.Y, sq.Top, sq.Bottom - 1);
      break;
    case Part::Hue:
      // The top and the bottom of the bar are both red; the top is hue 0.
      hsva_.H = std::min(fraction(p.Y, hue.Top, hue.Bottom - 1) * 360, 359.9f);
      break;
    case Part::Alpha:
      hsva_.A = 1 - fraction(p.Y, alpha.Top, alpha.Bottom - 1);
      break;
    case Part::None:
    case Part::Palette:
      return;
  }
  Repaint();
}

void TkxColorPanel::MouseDown(TkxMouseButton button, unsigned shift, float x, float y) {
  TkxControl::MouseDown(button, shift, x, y);
  if (button != kxMbLeft) return;
  int cell = -1;
  const Part part = part_at({x, y}, &cell);
  if (part == Part::Palette) {
    std::string_view name;
    keyword_color(static_cast<size_t>(cell), &name);
    // Storing the keyword itself lets paint_preview show the name that was picked, even if another
    // keyword has the same colour.
    SetColor(std::string(name));
    // The handler may close (and hide) the picker; nothing here runs after it.
    if (OnPick) OnPick(color_, true);
    return;
  }
  // A press between the parts stores None, and drag_to then returns without a change. On a part,
  // the value jumps to the pointer at once, so a click without movement also works.
  dragging_ = part;
  drag_to({x, y});
}

void TkxColorPanel::MouseMove(unsigned shift, float x, float y) {
  TkxControl::MouseMove(shift, x, y);
  // While dragging, the pointer may leave the part: its value keeps following, and no swatch
  // lights up on the way.
  if (dragging_ != Part::None) {
    drag_to({x, y});
    return;
  }
  int cell = -1;
  if (part_at({x, y}, &cell) != Part::Palette) cell = -1;
  if (cell == hot_cell_) return;
  hot_cell_ = cell;
  Repaint();
}

void TkxColorPanel::MouseUp(TkxMouseButton button, unsigned shift, float x, float y) {
  TkxControl::MouseUp(button, shift, x, y);
  // A palette press starts no drag, so its release stops here and does not report a second pick.
  if (button != kxMbLeft || dragging_ == Part::None) return;
  dragging_ = Part::None;
  // A drag ends in one pick: the colour as it stands at the release.
  const TkxHSVA kept = hsva_;
  // Written directly rather than through SetColor, so before_ still shows the earlier colour in
  // the preview and hsva_ is not rounded to 8-bit channels.
  color_ = ColorToText(HSVAToColor(hsva_));
  hsva_ = kept;
  Repaint();
  if (OnPick) OnPick(color_, false);
}

void TkxColorPanel::MouseLeave() {
  TkxControl::MouseLeave();
  // Clears the highlight alone; dragging_ stays set, so a drag survives the pointer leaving the
  // panel.
  if (hot_cell_ < 0) return;
  hot_cell_ = -1;
  Repaint();
}

void TkxColorPanel::KeyDown(int& key, uint32_t& key_char, unsigned shift) {
  TkxControl::KeyDown(key, key_char, shift);
  if (key != tk_key::kEscape && key != tk_key::kReturn) return;
  // Zeroing both marks the key as used, and it is done before the handler runs. Escape and Enter
  // act alike: neither takes back a colour already reported.
  key = 0;
  key_char = 0;
  if (OnDone) OnDone();
}

// ---- painting ----

void TkxColorPanel::paint_palette(TkxCanvas& canvas, float opacity) const {
  // Swatches are matched by colour, not name, so keywords that share a colour are all outlined.
  const TkxColor current = TextToColor(color_);
  for (size_t cell = 0; cell < palette_order().size(); ++cell) {
    const TkxColor c = keyword_color(cell);
    const TkxRectF r = SwatchRect(cell);
    canvas.Fill = solid(c);
    canvas.FillRect(r, 0, 0, 0, opacity);
    if (static_cast<int>(cell) == hot_cell_)
      outline(canvas, {r.Left - 0.5f, r.Top - 0.5f, r.Right + 0.5f, r.Bottom + 0.5f}, kHotOutline,
              opacity);
    else if (c == current)
      outline(canvas, {r.Left - 0.5f, r.Top - 0.5f, r.Right + 0.5f, r.Bottom + 0.5f},
              kSelectedOutline, opacity, 1.5f);
  }
}

void TkxColorPanel::paint_square(TkxCanvas& canvas, float opacity) const {
  const TkxRectF sq = SquareRect();
  const TkxColor pure = HSVAToColor({hsva_.H, 1, 1, 1});
  // White to the pure hue across, then transparent to black downwards over it.
  canvas.Fill = gradient({{0, 0xFFFFFFFF}, {1, pure}}, {0, 0}, {1, 0});
  canvas.FillRect(sq, 0, 0, 0, opacity);
  // Together the layers give the HSV colour. For red at S 0.5 and V 0.5, the first gives (1, 0.5,
  // 0.5), and half-opaque black over it leaves (0.5, 0.25, 0.25).
  canvas.Fill = gradient({{0, 0x00000000}, {1, 0xFF000000}}, {0, 0}, {0, 1});
  canvas.FillRect(sq, 0, 0, 0, opacity);
  outline(canvas, {sq.Left - 0.5f, sq.Top - 0.5f, sq.Right + 0.5f, sq.Bottom + 0.5f}, kFrameColor,
          opacity);
  // The marker: a ring, dark on light colours and light on dark ones.
  const float x = sq.Left + hsva_.S * (sq.Right - 1 - sq.Left);
  // The inverse of drag_to, with the same height less one, so the marker lands where the pointer
  // set it: V 0.25 gives 105 + 0.75 * 119 = 194.25.
  const float y = sq.Top + (1 - hsva_.V) * (sq.Bottom - 1 - sq.Top);
  // The ring relies on the solid dash that outline() has just set.
  canvas.Stroke = solid(hsva_.V > 0.6f && hsva_.S < 0.4f ? 0xFF000000 : 0xFFFFFFFF);
  canvas.StrokeThickness = 1.5f;
  canvas.DrawEllipse({x - 5, y - 5, x + 5, y + 5}, opacity);
}

void TkxColorPanel::paint_bars(TkxCanvas& canvas, float opacity) const {
  const TkxRectF hue = HueRect(), alpha = AlphaRect();
  // One stop per 60 degrees. Between two stops a single channel changes, and it does so linearly,
  // so the plain gradient shows the true hues.
  canvas.Fill = gradient({{0, 0xFFFF0000},
                          {1.0f / 6, 0xFFFFFF00},
                          {2.0f / 6, 0xFF00FF00},
                          {3.0f / 6, 0xFF00FFFF},
                          {4.0f / 6, 0xFF0000FF},
                          {5.0f / 6, 0xFFFF00FF},
                          {1, 0xFFFF0000}},
                         {0, 0}, {0, 1});
  canvas.FillRect(hue, 0, 0, 0, opacity);
  PaintCheckerboard(canvas, alpha, opacity);
  const TkxColor opaque = HSVAToColor({hsva_.H, hsva_.S, hsva_.V, 1});
  // The lower stop keeps the colour bits and drops just the alpha. Stops are straight colours, so
  // the bar fades without drifting to black.
  canvas.Fill = gradient({{0, opaque}, {1, opaque & 0x00FFFFFF}}, {0, 0}, {0, 1});
  canvas.FillRect(alpha, 0, 0, 0, opacity);
  // Each bar's marker: a light bar with a dark edge across the bar at the value.
  const float hy = hue.Top + hsva_.H / 360 * (hue.Bottom - 1 - hue.Top);
  const float ay = alpha.Top + (1 - hsva_.A) * (alpha.Bottom - 1 - alpha.Top);
  for (const auto& [bar, y] : {std::pair{hue, hy}, {alpha, ay}}) {
    outline(canvas, {bar.Left - 0.5f, bar.Top - 0.5f, bar.Right + 0.5f, bar.Bottom + 0.5f},
            kFrameColor, opacity);
    // The dark frame goes first and the light one, a pixel smaller on each side, inside it, so the
    // marker shows on any hue.
    outline(canvas, {bar.Left - 1.5f, y - 2.5f, bar.Right + 1.5f, y + 2.5f}, 0xFF000000, opacity);
    outline(canvas, {bar.Left - 0.5f, y - 1.5f, bar.Right + 0.5f, y + 1.5f}, 0xFFFFFFFF, opacity);
  }
}

void TkxColorPanel::paint_preview(TkxCanvas& canvas, float opacity) const {
  const TkxRectF r{kPad, kPreviewTop, kPad + 56, kPreviewTop + kPreviewHeight};
  const float mid = (r.Left + r.Right) / 2;
  PaintCheckerboard(canvas, r, opacity);
  canvas.Fill = solid(before_);
  canvas.FillRect({r.Left, r.Top, mid, r.Bottom}, 0, 0, 0, opacity);
  canvas.Fill = solid(HSVAToColor(hsva_));
  canvas.FillRect({mid, r.Top, r.Right, r.Bottom}, 0, 0, 0, opacity);
  outline(canvas, {r.Left - 0.5f, r.Top - 0.5f, r.Right + 0.5f, r.Bottom + 0.5f}, kFrameColor,
          opacity);
  // The keyword under the pointer, else the colour being made with its keyword when it has one.
  std::string text;
  std::string_view name;
  if (hot_cell_ >= 0) {
    keyword_color(static_cast<size_t>(hot_cell_), &name);
    text = std::string(name) + "  " + ColorToText(keyword_color(static_cast<size_t>(hot_cell_)));
  } else {
    const TkxColor c = HSVAToColor(hsva_);
    text = ColorToText(c);
    const int cell = CellOfKeyword(color_);
    // During a drag color_ still holds the old text while hsva_ moves on, so the name is shown
    // just while its colour equals the one being made.
    if (cell >= 0 && keyword_color(static_cast<size_t>(cell)) == c) {
      keyword_color(static_cast<size_t>(cell), &name);
      text = std::string(name) + "  " + text;
    }
  }
  canvas.Fill = solid(kTextColor);
  // Resets the font to the defaults, since the canvas may still hold one from earlier drawing.
  canvas.Font = TkxFontData{};
  canvas.FillText({r.Right + 10, r.Top, kPad + kPaletteWidth, r.Bottom}, text, false, opacity,
                  TkxTextAlign::kxTextLeading, TkxTextAlign::kxTextCenter);
}

void TkxColorPanel::AfterPaint(TkxCanvas& canvas) {
  TkxControl::AfterPaint(canvas);
  // The picker fades with the style's look (the disabled state dims the style copy).
  const float opacity = AbsoluteOpacity() * (ResourceLink() ? ResourceLink()->Opacity() : 1);
  paint_palette(canvas, opacity);
  paint_square(canvas, opacity);
  paint_bars(canvas, opacity);
  paint_preview(canvas, opacity);
}
