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

void ArbTapSumColumns(TArbTapSumMemory& m, int32_t width, size_t taps) {
  m.Width = width;
  m.TermsRows.clear();  // the terms' columns change with the offsets
  const int32_t mid = width / 2;
  m.Offset.assign(taps, 0);
  m.Frac.assign(taps, 0);
  int32_t lo = 0, hi = 0;
  for (size_t k = 0; k < taps; ++k) {
    m.Offset[k] = column_row(m, k, 0)[mid] - mid;
    m.Frac[k] = column_row(m, k, 2)[mid];
    lo = std::min(lo, m.Offset[k]);
    hi = std::max(hi, m.Offset[k] + 1);
  }
  // A column reads the texture rows as they stand where every tap reads at the middle's offset.
  auto as_middle = [&](int32_t x) {
    for (size_t k = 0; k < taps; ++k) {
      const int32_t i0 = x + m.Offset[k];
      if (column_row(m, k, 0)[x] != i0 || column_row(m, k, 2)[x] != m.Frac[k] ||
          (m.Frac[k] != 0 && column_row(m, k, 1)[x] != i0 + 1))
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
  // The others through one map from column + offset to texel, if one map serves every tap.
  m.MapFirst = lo;
  m.Map.assign(static_cast<size_t>(width + hi - lo), -1);
  m.Mapped = true;
  auto map = [&](int32_t j, int32_t texel) {
    int32_t& at = m.Map[static_cast<size_t>(j - lo)];
    if (at >= 0 && at != texel) m.Mapped = false;
    at = texel;
  };
  for (size_t k = 0; k < taps && m.Mapped; ++k)
    for (int32_t x = 0; x < width; ++x) {
      if (column_row(m, k, 2)[x] != m.Frac[k]) m.Mapped = false;
      map(x + m.Offset[k], column_row(m, k, 0)[x]);
      if (m.Frac[k] != 0) map(x + m.Offset[k] + 1, column_row(m, k, 1)[x]);
    }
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
