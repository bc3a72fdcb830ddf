// Text of the cairo canvas: pango layouts, long texts in pieces of a few lines, the pieces'
// extents kept per text, and drawing only the pieces that can show.
#include "kx/canvas/kx_canvas_cairo_p.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Tahoma comes with the wine fonts, a folder fontconfig does not index by itself.
constexpr const char* kWineFontDir = "/usr/share/wine/fonts";

// pango's time for one layout grows with the square of its paragraphs, so a long text is laid
// out as pieces of this many lines, each on its own: the time then grows with the lines.
constexpr size_t kLinesPerPiece = 64;
// How many long texts keep their pieces' extents between paints.
constexpr size_t kKeptLayouts = 8;

// Made when text is first laid out or measured: fontconfig reads its configuration and caches
// then, which programs that draw no text never need to pay for.
PangoFontMap* font_map() {
  static PangoFontMap* map = [] {
    FcConfigAppFontAddDir(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(kWineFontDir));
    return pango_cairo_font_map_new();
  }();
  return map;
}

// Whether the layout has the rectangle's width: lines then wrap or are cut there and align in
// it. Otherwise each line is whole, and the lines align on the widest.
bool has_width(const TkxTextRequest& t) {
  return t.Width > 0 && (t.WordWrap || t.Trimming != TkxTextTrimming::kxTrimNone);
}

PangoLayout* new_layout(cairo_t* cr, const TkxTextRequest& t, std::string_view text) {
  PangoContext* ctx = pango_font_map_create_context(font_map());
  // Explicit options, so that text looks the same on every machine whatever its settings.
  cairo_font_options_t* fo = cairo_font_options_create();
  cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_ON);
  pango_cairo_context_set_font_options(ctx, fo);
  cairo_font_options_destroy(fo);
  pango_cairo_context_set_resolution(ctx, 96);
  pango_cairo_update_context(cr, ctx);
  PangoLayout* layout = pango_layout_new(ctx);
  g_object_unref(ctx);

  const TkxFontData& font = t.Font;
  PangoFontDescription* fd = pango_font_description_new();
  pango_font_description_set_family(fd, font.Family.empty() ? "Tahoma" : font.Family.c_str());
  pango_font_description_set_absolute_size(fd, std::max(font.Size, 1.0f) * PANGO_SCALE);
  pango_font_description_set_weight(
      fd, (font.Style & kxFontBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(
      fd, (font.Style & kxFontItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_layout_set_font_description(layout, fd);
  pango_font_description_free(fd);

  if (font.Style & (kxFontUnderline | kxFontStrikeOut)) {
    PangoAttrList* attrs = pango_attr_list_new();
    if (font.Style & kxFontUnderline)
      pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (font.Style & kxFontStrikeOut)
      pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }

  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  if (has_width(t)) {
    pango_layout_set_width(layout, static_cast<int>(t.Width * PANGO_SCALE));
    if (t.WordWrap)
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    else
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  }
  switch (t.Horz) {
    case TkxTextAlign::kxTextLeading:
      pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
      break;
    case TkxTextAlign::kxTextCenter:
      pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
      break;
    case TkxTextAlign::kxTextTrailing:
      pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
      break;
  }
  return layout;
}

// A run of whole lines of the text and its logical rectangle, in pango units from the point
// where it is drawn.
struct TPiece {
  size_t Begin, End;
  PangoRectangle Logical;
};

// The pieces of a text, laid out from the top as far as was needed: Top is where each laid-out
// piece goes from the text's top, Shift from its left (the lines of a text without a width
// align on the widest line of all pieces, known once all are laid out).
struct TTextLayout {
  std::vector<TPiece> Pieces;
  size_t LaidOut = 0;
  int64_t Bottom = 0;  // the bottom of the laid-out pieces
  std::vector<int64_t> Top;
  std::vector<int> Shift;
  PangoRectangle Logical{};  // the whole text's, once all are laid out

  bool Complete() const { return LaidOut == Pieces.size(); }
};

// The text cut after every kLinesPerPiece-th line break, the break itself belonging to neither
// side: pango starts a paragraph there either way. A text ending in a break ends with an empty
// piece, as pango ends it with an empty line.
std::vector<TPiece> cut_pieces(std::string_view text) {
  std::vector<TPiece> pieces;
  size_t begin = 0, lines = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' || ++lines < kLinesPerPiece) continue;
    pieces.push_back({begin, i, {}});
    begin = i + 1;
    lines = 0;
  }
  pieces.push_back({begin, text.size(), {}});
  return pieces;
}

// Whether a piece's place depends on the pieces after it: lines without a width align on the
// widest of all unless they align left.
bool needs_all_pieces(const TkxTextRequest& t) {
  return !has_width(t) && t.Horz != TkxTextAlign::kxTextLeading;
}

// Lays out further pieces until their bottom passes `limit` (pango units from the text's top)
// or none is left; the whole text's extents follow once all are laid out.
void lay_out(cairo_t* cr, const TkxTextRequest& t, TTextLayout& layout, int64_t limit) {
  if (layout.Pieces.empty()) layout.Pieces = cut_pieces(t.Text);
  if (layout.Complete()) return;
  while (!layout.Complete() && layout.Bottom <= limit) {
    TPiece& p = layout.Pieces[layout.LaidOut++];
    PangoLayout* piece = new_layout(cr, t, t.Text.substr(p.Begin, p.End - p.Begin));
    pango_layout_get_extents(piece, nullptr, &p.Logical);
    g_object_unref(piece);
    layout.Top.push_back(layout.Bottom);
    layout.Shift.push_back(0);
    layout.Bottom += p.Logical.height;
  }
  if (!layout.Complete()) return;
  int widest = 0;
  for (const TPiece& p : layout.Pieces)
    widest = std::max(widest, p.Logical.width);
  int left = INT32_MAX, right = INT32_MIN;
  for (size_t i = 0; i < layout.Pieces.size(); ++i) {
    const PangoRectangle& r = layout.Pieces[i].Logical;
    if (needs_all_pieces(t))
      layout.Shift[i] = static_cast<int>(
          kxAlignOffset(t.Horz, static_cast<float>(widest), static_cast<float>(r.width)));
    left = std::min(left, layout.Shift[i] + r.x);
    right = std::max(right, layout.Shift[i] + r.x + r.width);
  }
  layout.Logical = {left, 0, right - left,
                    static_cast<int>(std::min<int64_t>(layout.Bottom, INT32_MAX))};
}

// What decides a text's layout besides its characters, compared exactly.
struct TLayoutKey {
  size_t Hash = 0, Size = 0;
  TkxFontData Font;
  float Width = 0;
  bool WordWrap = false;
  TkxTextAlign Horz{};
  TkxTextTrimming Trimming{};
  double Xx = 0, Yx = 0, Xy = 0, Yy = 0;  // the transform's part that hinting sees

  bool operator==(const TLayoutKey& o) const {
    return Hash == o.Hash && Size == o.Size && Font.Family == o.Font.Family &&
           Font.Size == o.Font.Size && Font.Style == o.Font.Style && Width == o.Width &&
           WordWrap == o.WordWrap && Horz == o.Horz && Trimming == o.Trimming && Xx == o.Xx &&
           Yx == o.Yx && Xy == o.Xy && Yy == o.Yy;
  }
};

// The layouts of the last long texts, newest last: a text is laid out once (as far as it was
// shown) and drawn again from its pieces' extents until it, its font or its width change.
std::mutex g_kept_mutex;
std::vector<std::pair<TLayoutKey, TTextLayout>> g_kept;

// The layout of the text, laid out at least down to `limit` (pango units from its top).
TTextLayout layout_of(cairo_t* cr, const TkxTextRequest& t, int64_t limit) {
  TTextLayout layout;
  // A short text is one piece: laying it out again costs less than recognising it.
  if (std::count(t.Text.begin(), t.Text.end(), '\n') < static_cast<ptrdiff_t>(kLinesPerPiece)) {
    lay_out(cr, t, layout, limit);
    return layout;
  }
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  const TLayoutKey key{std::hash<std::string_view>{}(t.Text),
                       t.Text.size(),
                       t.Font,
                       t.Width,
                       t.WordWrap,
                       t.Horz,
                       t.Trimming,
                       m.xx,
                       m.yx,
                       m.xy,
                       m.yy};
  const std::lock_guard lock(g_kept_mutex);
  auto kept = std::find_if(g_kept.begin(), g_kept.end(),
                           [&key](const auto& entry) { return entry.first == key; });
  if (kept == g_kept.end()) {
    if (g_kept.size() >= kKeptLayouts) g_kept.erase(g_kept.begin());
    kept = g_kept.insert(g_kept.end(), {key, TTextLayout{}});
  }
  lay_out(cr, t, kept->second, limit);
  return kept->second;
}

// The whole text's logical rectangle in whole pixels, as pango rounds a layout's.
PangoRectangle pixel_extents(const TTextLayout& layout) {
  PangoRectangle r = layout.Logical;
  pango_extents_to_pixels(&r, nullptr);
  return r;
}

// Where the text's left edge goes in `r`: a text without a width is aligned by hand as a whole,
// so that a line wider than the rectangle is not wrapped by pango.
float left_offset(const TkxTextRequest& t, const PangoRectangle& pixels) {
  if (has_width(t) || t.Width <= 0) return 0;
  return kxAlignOffset(t.Horz, t.Width, static_cast<float>(pixels.width));
}

}  // namespace

float kxAlignOffset(TkxTextAlign a, float space, float size) {
  switch (a) {
    case TkxTextAlign::kxTextLeading:
      return 0;
    case TkxTextAlign::kxTextCenter:
      return (space - size) / 2;
    case TkxTextAlign::kxTextTrailing:
      return space - size;
  }
  return 0;
}

void kxCairoShowText(cairo_t* cr, const TkxTextRequest& t, const TkxRectF& r, TkxTextAlign vert) {
  double clip_left = 0, clip_top = 0, clip_right = 0, clip_bottom = 0;
  cairo_clip_extents(cr, &clip_left, &clip_top, &clip_right, &clip_bottom);
  // A text at the top whose lines align by themselves is laid out only down to the clip's
  // bottom; any other needs its whole height or its widest line.
  const bool from_top = vert == TkxTextAlign::kxTextLeading && !needs_all_pieces(t);
  const double below = std::max(0.0, clip_bottom - r.Top) * PANGO_SCALE;
  const int64_t limit = from_top && below < static_cast<double>(INT64_MAX / 2)
                            ? static_cast<int64_t>(below)
                            : INT64_MAX;
  const TTextLayout layout = layout_of(cr, t, limit);
  double x = r.Left, y = r.Top;
  if (layout.Complete()) {
    const PangoRectangle pixels = pixel_extents(layout);
    x += left_offset(t, pixels);
    y += kxAlignOffset(vert, r.Bottom - r.Top, static_cast<float>(pixels.height));
  }
  // Only pieces that reach the clip are laid out again and drawn; a neighbour on each side
  // covers glyphs that reach beyond their line.
  const size_t n = layout.LaidOut;
  size_t first = n, last = 0;
  for (size_t i = 0; i < n; ++i) {
    const double top = y + static_cast<double>(layout.Top[i]) / PANGO_SCALE;
    const double bottom = top + static_cast<double>(layout.Pieces[i].Logical.height) / PANGO_SCALE;
    if (bottom < clip_top || top > clip_bottom) continue;
    first = std::min(first, i);
    last = i + 1;
  }
  if (first >= last) return;
  first = first > 0 ? first - 1 : 0;
  last = std::min(n, last + 1);
  for (size_t i = first; i < last; ++i) {
    const TPiece& p = layout.Pieces[i];
    PangoLayout* piece = new_layout(cr, t, t.Text.substr(p.Begin, p.End - p.Begin));
    cairo_move_to(cr, x + static_cast<double>(layout.Shift[i]) / PANGO_SCALE,
                  y + static_cast<double>(layout.Top[i]) / PANGO_SCALE);
    pango_cairo_show_layout(cr, piece);
    g_object_unref(piece);
  }
}

TkxRectF kxCairoMeasureText(cairo_t* cr, const TkxTextRequest& t, const TkxRectF& r,
                            TkxTextAlign vert) {
  const PangoRectangle pixels = pixel_extents(layout_of(cr, t, INT64_MAX));
  const float dx = left_offset(t, pixels);
  const float y = r.Top + kxAlignOffset(vert, r.Bottom - r.Top, static_cast<float>(pixels.height));
  TkxRectF out{r.Left + dx + static_cast<float>(pixels.x), y,
               r.Left + dx + static_cast<float>(pixels.x + pixels.width),
               y + static_cast<float>(pixels.height)};
  if (t.Text.empty()) out.Right = out.Left;
  return out;
}

void kxCairoForgetTextLayouts() {
  const std::lock_guard lock(g_kept_mutex);
  g_kept.clear();
}
