// The tap-sum kernel's columns, terms and edges (qf_arb_tap_sum_p.h).
#include <algorithm>
#include <cmath>
#include <tuple>

#include "qf/arb/qf_arb_scratch_p.h"

namespace {

const int32_t* column_row(const TArbTapSumMemory& m, size_t tap, int part) {
  return m.Columns.data() + (tap * 3 + static_cast<size_t>(part)) * static_cast<size_t>(m.Width);
}

// The taps' terms of one output row, same-place terms of one sign merged while below 1.
void real_terms(TArbTapSumMemory& m) {
  m.Real.clear();
  for (size_t k = 0; k < m.Weights.size(); ++k) {
    const TArbTapRow& r = m.Rows[k];
    const int32_t rows[2][2] = {{r.I0, 256 - r.Frac}, {r.I1, r.Frac}};
    const int32_t cols[2][2] = {{m.Offset[k], 256 - m.Frac[k]}, {m.Offset[k] + 1, m.Frac[k]}};
    for (const auto& ry : rows)
      for (const auto& cx : cols) {
        if (ry[1] == 0 || cx[1] == 0) continue;
        const double w = m.Weights[k] * ry[1] * cx[1] / 65536.0;
        auto same = [&](const TArbTapReal& t) {
          return t.Row == ry[0] && t.Col == cx[0] && (t.W > 0) == (w > 0) &&
                 std::fabs(t.W + w) < 0.999;
        };
        const auto it = std::find_if(m.Real.begin(), m.Real.end(), same);
        if (it != m.Real.end())
          it->W += w;
        else
          m.Real.push_back({ry[0], cx[0], w});
      }
  }
}

// m.Fixed for output row y: m.Real in fixed point, sorted, or the last row's moved down when the
// taps read at the same distances from the row with the same weights.
void sorted_terms(TArbTapSumMemory& m, int32_t y) {
  bool same = m.TermsRows.size() == m.Rows.size() && m.TermsWeights == m.Weights;
  for (size_t k = 0; same && k < m.Rows.size(); ++k) {
    const TArbTapRow& a = m.Rows[k];
    const TArbTapRow& b = m.TermsRows[k];
    same = a.I0 - y == b.I0 && a.I1 - y == b.I1 && a.Frac == b.Frac;
  }
  if (same) {
    for (std::vector<TArbTapFixed>& sign : m.Fixed)
      for (TArbTapFixed& f : sign)
        f.Row += y - m.TermsY;
    m.TermsY = y;
    return;
  }
  real_terms(m);
  for (std::vector<TArbTapFixed>& sign : m.Fixed)
    sign.clear();
  for (const TArbTapReal& r : m.Real) {
    const auto w = static_cast<uint32_t>(std::lround(std::fabs(r.W) * 65536.0));
    if (w != 0) m.Fixed[r.W > 0 ? 0 : 1].push_back({w, r.Row, r.Col});
  }
  for (std::vector<TArbTapFixed>& sign : m.Fixed)
    std::sort(sign.begin(), sign.end(), [](const TArbTapFixed& a, const TArbTapFixed& b) {
      return std::tie(a.W, a.Row, a.Col) < std::tie(b.W, b.Row, b.Col);
    });
  m.TermsY = y;
  m.TermsRows = m.Rows;
  for (TArbTapRow& r : m.TermsRows) {
    r.I0 -= y;
    r.I1 -= y;
  }
  m.TermsWeights = m.Weights;
}

// m.Terms from m.Fixed over columns [x0, x1): sources from `source(row, col)`, the 16-bit view
// of the texel read at x0 by a term at that place. Equal weights pair up.
template <class F>
void bind_terms(TArbTapSumMemory& m, F source) {
  auto pair_up = [&](const std::vector<TArbTapFixed>& in, std::vector<TArbTapTerm>& out,
                     uint32_t& bias) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
      TArbTapTerm q{source(in[i].Row, in[i].Col), nullptr, in[i].W};
      if (i + 1 < in.size() && in[i + 1].W == in[i].W)
        q.B = source(in[i + 1].Row, in[i + 1].Col), ++i;
      out.push_back(q);
    }
    bias = static_cast<uint32_t>(out.size() / 2);
  };
  pair_up(m.Fixed[0], m.Terms.Pos, m.Terms.PosBias);
  pair_up(m.Fixed[1], m.Terms.Neg, m.Terms.NegBias);
}

}  // namespace

namespace {

// How a column's fetch of a tap stands to the middle column's read moved to the column: texel j0
// = x + Offset weighted 256 - Frac and j0 + 1 weighted Frac. The fetch blends texels I0 and I1
// at its own fraction F: the same pair at a fraction a few 256ths off (Same), a pair one texel
// lower (F near 256, the middle's near 0: I1 stands for j0) or higher (I0 stands for j0 + 1), or
// neither (Apart), which a fetch clamped to one texel centre still serves exactly.
enum class TColumnRead { Same, Lower, Higher, Apart };

TColumnRead column_read(const TArbTapSumMemory& m, size_t tap, int32_t x) {
  const int32_t f = column_row(m, tap, 2)[x] - m.Frac[tap];
  if (f >= -kArbTapSumMaxShift && f <= kArbTapSumMaxShift) return TColumnRead::Same;
  if (f >= 256 - kArbTapSumMaxShift) return TColumnRead::Lower;
  if (f <= kArbTapSumMaxShift - 256) return TColumnRead::Higher;
  return TColumnRead::Apart;
}

// In 256ths, how much of the fetch's weight the read of texels t0 (weighted 256 - Frac) and t1
// (Frac) puts on other texels than the fetch does: the sum strays at most that many 256ths of
// 255 levels, times the tap's weight, from the fetch's.
int32_t moved_weight(const TArbTapSumMemory& m, size_t tap, int32_t x, int32_t t0, int32_t t1) {
  const int32_t f = column_row(m, tap, 2)[x];
  const int32_t fm = m.Frac[tap];
  const int32_t texel[4] = {t0, t1, column_row(m, tap, 0)[x], column_row(m, tap, 1)[x]};
  const int32_t weight[4] = {256 - fm, fm, f - 256, -f};  // ours less the fetch's
  int32_t moved = 0;
  for (int i = 0; i < 4; ++i) {
    int32_t net = 0;
    bool first = true;
    for (int j = 0; j < 4; ++j) {
      if (texel[j] != texel[i]) continue;
      first = first && j >= i;
      net += weight[j];
    }
    if (first && net > 0) moved += net;
  }
  return moved;
}

}  // namespace

void ArbTapSumColumns(TArbTapSumMemory& m, int32_t width, int32_t texels, size_t taps) {
  m.Width = width;
  m.TermsRows.clear();  // the terms' columns change with the offsets
  const int32_t mid = width / 2;
  m.Offset.assign(taps, 0);
  m.Frac.assign(taps, 0);
  m.Shift.assign(taps, 0);
  int32_t lo = 0, hi = 0;
  for (size_t k = 0; k < taps; ++k) {
    m.Offset[k] = column_row(m, k, 0)[mid] - mid;
    m.Frac[k] = column_row(m, k, 2)[mid];
    lo = std::min(lo, m.Offset[k]);
    hi = std::max(hi, m.Offset[k] + 1);
  }
  // A column reads the texture rows as they stand where every tap's read moved to it lies in
  // the row and moves little of the fetch's weight.
  auto as_middle = [&](int32_t x) {
    for (size_t k = 0; k < taps; ++k) {
      const int32_t j0 = x + m.Offset[k];
      if (j0 < 0 || (m.Frac[k] != 0 ? j0 + 1 : j0) >= texels ||
          moved_weight(m, k, x, j0, j0 + 1) > kArbTapSumMaxShift)
        return false;
    }
    return true;
  };
  m.InteriorBegin = mid;
  m.InteriorEnd = mid;
  if (width > 0 && as_middle(mid)) {
    while (m.InteriorBegin > 0 && as_middle(m.InteriorBegin - 1))
      --m.InteriorBegin;
    while (m.InteriorEnd < width && as_middle(m.InteriorEnd))
      ++m.InteriorEnd;
  }
  for (size_t k = 0; k < taps; ++k)
    for (int32_t x = m.InteriorBegin; x < m.InteriorEnd; ++x)
      m.Shift[k] =
          std::max(m.Shift[k], moved_weight(m, k, x, x + m.Offset[k], x + m.Offset[k] + 1));
  // The others through one map from column + offset to texel, if one map serves every tap.
  // First each column's fetch claims the place of the texel it weights most, and a clamped
  // fetch both places of the middle's read; places no column claimed take what their fetches
  // blend there. A column's texels then move little of its fetch's weight, or there is no map.
  m.MapFirst = lo;
  m.Map.assign(static_cast<size_t>(width + hi - lo), -1);
  m.Mapped = true;
  auto at = [&](int32_t j) -> int32_t& { return m.Map[static_cast<size_t>(j - lo)]; };
  auto claim = [&](int32_t j, int32_t texel) {
    if (at(j) >= 0 && at(j) != texel) m.Mapped = false;
    at(j) = texel;
  };
  for (size_t k = 0; k < taps && m.Mapped; ++k)
    for (int32_t x = 0; x < width; ++x) {
      const int32_t j0 = x + m.Offset[k];
      const int32_t i0 = column_row(m, k, 0)[x], i1 = column_row(m, k, 1)[x];
      const int32_t f = column_row(m, k, 2)[x];
      switch (column_read(m, k, x)) {
        case TColumnRead::Same:
          if (f < 128)
            claim(j0, i0);
          else
            claim(j0 + 1, i1);
          break;
        case TColumnRead::Lower:
          claim(j0, i1);
          break;
        case TColumnRead::Higher:
          claim(j0 + 1, i0);
          break;
        case TColumnRead::Apart:
          // Exact for a fetch clamped to one texel centre; any other is too far off (below).
          claim(j0, i0);
          if (m.Frac[k] != 0) claim(j0 + 1, i0);
          break;
      }
    }
  for (size_t k = 0; k < taps && m.Mapped; ++k)
    for (int32_t x = 0; x < width; ++x) {
      const int32_t j0 = x + m.Offset[k];
      const int32_t i0 = column_row(m, k, 0)[x], i1 = column_row(m, k, 1)[x];
      const TColumnRead read = column_read(m, k, x);
      if (at(j0) < 0) at(j0) = read == TColumnRead::Lower ? i1 : i0;
      if (m.Frac[k] != 0 && at(j0 + 1) < 0) at(j0 + 1) = read == TColumnRead::Same ? i1 : i0;
      if (x >= m.InteriorBegin && x < m.InteriorEnd) continue;
      const int32_t moved = moved_weight(m, k, x, at(j0), m.Frac[k] != 0 ? at(j0 + 1) : at(j0));
      if (moved > kArbTapSumMaxShift) m.Mapped = false;
      m.Shift[k] = std::max(m.Shift[k], moved);
    }
}

bool ArbTapSumCovers(const TArbTapSumMemory& m) {
  if (!m.Mapped && !(m.InteriorBegin == 0 && m.InteriorEnd == m.Width)) return false;
  // Columns read a few 256ths of a texel off the fetch's place only while the sum's strays add
  // up to less than a quarter of a level, besides the three quarters of its fixed point.
  double stray = 0;
  for (size_t k = 0; k < m.Shift.size(); ++k)
    stray += std::fabs(m.Weights[k]) * m.Shift[k] * 255.0 / 256.0;
  return stray < 0.25;
}

void ArbTapSumRow(TArbTapSumMemory& m, const TArbTexture& tex, uint32_t* out, int32_t y,
                  int32_t width, TArbTapLanes lanes) {
  sorted_terms(m, y);
  auto words = [](const uint32_t* p) { return reinterpret_cast<const uint16_t*>(p); };
  auto run = [&](int32_t x0, int32_t x1, auto source) {
    if (x0 >= x1) return;
    bind_terms(m, source);
    lanes(m.Terms, reinterpret_cast<uint16_t*>(out + x0), 2 * static_cast<size_t>(x1 - x0));
  };
  const auto stride = static_cast<size_t>(tex.Width);
  run(m.InteriorBegin, m.InteriorEnd, [&](int32_t row, int32_t col) {
    return words(tex.Texels + static_cast<size_t>(row) * stride +
                 static_cast<size_t>(m.InteriorBegin + col));
  });
  const int32_t edges[2][2] = {{0, m.InteriorBegin}, {m.InteriorEnd, width}};
  for (const auto& edge : edges) {
    const int32_t x0 = edge[0], x1 = edge[1];
    if (x0 >= x1) continue;
    // Each texture row's texels that the span's terms read, through the map, one row after
    // another in m.Edge: the terms of one row (all of them, along a row) share them.
    const size_t reach = m.Map.size() - static_cast<size_t>(width);
    const size_t length = static_cast<size_t>(x1 - x0) + reach;
    m.Edge.resize((m.Fixed[0].size() + m.Fixed[1].size()) * length);
    m.EdgeRows.clear();
    run(x0, x1, [&](int32_t row, int32_t col) {
      const auto seen = std::find(m.EdgeRows.begin(), m.EdgeRows.end(), row);
      uint32_t* e = m.Edge.data() + static_cast<size_t>(seen - m.EdgeRows.begin()) * length;
      if (seen == m.EdgeRows.end()) {
        m.EdgeRows.push_back(row);
        const uint32_t* texels = tex.Texels + static_cast<size_t>(row) * stride;
        const int32_t* map = m.Map.data() + x0;
        for (size_t i = 0; i < length; ++i)
          e[i] = map[i] < 0 ? 0 : texels[map[i]];
      }
      return words(e + (col - m.MapFirst));
    });
  }
}
