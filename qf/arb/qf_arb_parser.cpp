// Parser of ARB fragment program 1.0 text: declarations, bindings and instructions straight into
// the decoded instruction list over register rows and uniforms.
#include "qf/arb/qf_arb_decoded_p.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "qf/arb/qf_arb.h"
#include "qf/arb/qf_arb_lexer_p.h"

namespace {

// Limits that keep a hostile text from asking for unbounded memory; far above what any
// filter needs. Every device holds programs to them (see ArbCheckLimits).
constexpr size_t kMaxInstructions = 4096;
// The count is checked before a temporary is added, so exactly 256 are allowed. Each takes four
// rows, 1024 rows at most.
constexpr size_t kMaxTemps = 256;
constexpr size_t kMaxUniforms = 4096;
// Bounds both a declared array size and the number of elements read for an array without one.
constexpr size_t kMaxArraySize = 1024;

// Where the four components of a register live.
struct TRef {
  int32_t Index[4] = {};  // register row, or uniform float where UniformMask says so
  // Bit c belongs to component c: 0 means four register rows, 0xF four uniform floats, and 0xC
  // rows for x and y with uniforms for z and w.
  uint8_t UniformMask = 0;
};

// The kind decides where a name may appear: Temp is read and written, Output only written, Param
// and Attrib only read, and ParamArray only read through an index.
enum class TSymbolKind : uint8_t { Temp, Param, ParamArray, Attrib, Output };

struct TSymbol {
  TSymbolKind Kind = TSymbolKind::Temp;
  TRef Ref;              // everything but ParamArray
  size_t ArrayBase = 0;  // ParamArray: first uniform entry
  size_t ArraySize = 0;
};

// Thrown by the parser's fail functions and caught in ArbParse, which turns it into the error
// text. No parsing method therefore has to pass a failure code back.
struct TParseError {
  uint32_t Line;
  uint32_t Column;
  std::string Message;
  bool Limit = false;  // the text goes beyond one of the limits above
};

// 'text' (built step by step: GCC 12 misreads "'" + std::string as an overlapping copy).
std::string quoted(std::string_view text) {
  std::string s;
  s.reserve(text.size() + 2);
  s += '\'';
  s += text;
  s += '\'';
  return s;
}

// The four components sit in consecutive rows: a first row of 8 gives rows 8 to 11, with no
// uniform bits set.
TRef varying_ref(int32_t first_row) {
  TRef r;
  for (int c = 0; c < 4; ++c)
    r.Index[c] = first_row + c;
  return r;
}

// Uniform entries hold four floats each, so entry 2 refers to the floats kArbUniformFirst + 8 to
// kArbUniformFirst + 11.
TRef uniform_ref(size_t entry) {
  TRef r;
  for (int c = 0; c < 4; ++c)
    r.Index[c] = kArbUniformFirst + static_cast<int32_t>(4 * entry) + c;
  r.UniformMask = 0xF;
  return r;
}

// Attributes that are the same for every pixel mix varying rows with the uniforms 0 and 1.
TRef attrib_ref(int32_t row_x, int32_t row_y) {
  TRef r;
  r.Index[0] = row_x;
  r.Index[1] = row_y;
  r.Index[2] = kArbUniformZero;
  r.Index[3] = kArbUniformOne;
  r.UniformMask = 0xC;
  return r;
}

TRef constant_ref(int32_t x, int32_t y, int32_t z, int32_t w) {
  TRef r;
  r.Index[0] = x;
  r.Index[1] = y;
  r.Index[2] = z;
  r.Index[3] = w;
  r.UniformMask = 0xF;
  return r;
}

// Recursive descent over the token list with a single pass and no syntax tree. Declarations fill
// `symbols_` and the uniforms, and each instruction resolves its names at once to row or uniform
// indices. A name must therefore be declared before the statement that uses it. The first error
// throws, leaving `prog_` partly filled.
class TParser {
 public:
  TParser(const std::vector<TArbLexeme>& tokens, TArbDecoded& program)
      : toks_(tokens), prog_(program) {}

  void Run() {
    while (!at_ident("END")) {
      // The check must come before statement(), as the closing token would otherwise be reported
      // as a bad statement rather than a missing END.
      if (peek().Kind == TArbToken::End) fail(peek(), "missing END");
      statement();
    }
    next();
    // Text after END is ignored, as the format allows.
  }

 private:
  const TArbLexeme& peek(size_t ahead = 0) const {
    // Looking ahead past the list gives its last token, the End one. The subtraction relies on the
    // list not being empty, which ArbTokenize ensures when it succeeds.
    return toks_[std::min(pos_ + ahead, toks_.size() - 1)];
  }
  const TArbLexeme& next() {
    // The reference points into `toks_`, not at the cursor, so it stays valid after later moves.
    // Callers keep such references to place an error at a token already consumed.
    const TArbLexeme& t = peek();
    if (pos_ < toks_.size() - 1) ++pos_;
    return t;
  }
  [[noreturn]] static void fail(const TArbLexeme& at, std::string message) {
    throw TParseError{at.Line, at.Column, std::move(message)};
  }
  // Sets the Limit flag, the only thing by which ArbCheckLimits tells an oversized program from a
  // malformed one.
  [[noreturn]] static void fail_limit(const TArbLexeme& at, std::string message) {
    throw TParseError{at.Line, at.Column, std::move(message), true};
  }
  static std::string describe(const TArbLexeme& t) {
    if (t.Kind == TArbToken::End) return "end of text";
    return quoted(t.Text);
  }
  bool at_punct(char c) const { return peek().Kind == TArbToken::Punct && peek().Text[0] == c; }
  bool at_ident(std::string_view s) const {
    return peek().Kind == TArbToken::Ident && peek().Text == s;
  }
  void expect_punct(char c) {
    if (!at_punct(c))
      fail(peek(), std::string("expected '") + c + "' but found " + describe(peek()));
    next();
  }
  void expect_ident(std::string_view s) {
    if (!at_ident(s)) fail(peek(), "expected " + quoted(s) + " but found " + describe(peek()));
    next();
  }
  const TArbLexeme& expect_name() {
    if (peek().Kind != TArbToken::Ident)
      fail(peek(), "expected a name but found " + describe(peek()));
    return next();
  }
  // `limit` is exclusive: with 8, indices 0 to 7 pass. "1.0" is refused even though its value is
  // whole, because it was not written as an integer.
  uint32_t expect_index(uint32_t limit, std::string_view what) {
    const TArbLexeme& t = peek();
    if (t.Kind != TArbToken::Number || !t.Integer)
      fail(t, "expected an index but found " + describe(t));
    // Compared as a double before the cast below, so an index too large for uint32_t is reported
    // here instead of being converted.
    if (t.Value >= limit)
      fail(t, std::string(what) + " index " + std::string(t.Text) + " is out of range (0 to " +
                  std::to_string(limit - 1) + ")");
    next();
    return static_cast<uint32_t>(t.Value);
  }
  uint32_t bracket_index(uint32_t limit, std::string_view what) {
    expect_punct('[');
    const uint32_t i = expect_index(limit, what);
    expect_punct(']');
    return i;
  }

  // ---- statements ----

  void statement() {
    const TArbLexeme& t = peek();
    if (t.Kind != TArbToken::Ident) fail(t, "expected a statement but found " + describe(t));
    if (t.Text == "OPTION") {
      option();
    } else if (t.Text == "ATTRIB") {
      next();
      const TArbLexeme& name = declare_name();
      expect_punct('=');
      // The binding is parsed before the symbol is built. Declaring a texcoord or position
      // attribute is enough to set its Uses flag, even if no instruction reads it.
      TSymbol sym{TSymbolKind::Attrib, attrib_binding(), 0, 0};
      add_symbol(name, sym);
    } else if (t.Text == "PARAM") {
      param();
    } else if (t.Text == "TEMP") {
      next();
      do {
        // Each name is added before the next is checked, so "TEMP a, a" fails on the second a. The
        // first temporary gets rows kArbRowTemps to kArbRowTemps + 3, the second the next four.
        const TArbLexeme& name = declare_name();
        if (temps_ >= kMaxTemps) fail_limit(name, "too many temporaries");
        add_symbol(name, {TSymbolKind::Temp,
                          varying_ref(kArbRowTemps + 4 * static_cast<int32_t>(temps_++)), 0, 0});
      } while (at_punct(',') && (next(), true));
    } else if (t.Text == "OUTPUT") {
      next();
      const TArbLexeme& name = declare_name();
      expect_punct('=');
      add_symbol(name, {TSymbolKind::Output, result_binding(), 0, 0});
    } else if (t.Text == "ALIAS") {
      next();
      const TArbLexeme& name = declare_name();
      expect_punct('=');
      const TArbLexeme& target = expect_name();
      auto it = symbols_.find(std::string(target.Text));
      if (it == symbols_.end()) fail(target, "undefined name " + quoted(target.Text));
      // Copies the target's symbol, so both names share the same rows or uniform entries, and a
      // write through one is seen through the other. Arrays and outputs can be aliased too.
      add_symbol(name, it->second);
    } else {
      // Any other identifier is taken for an instruction, so a misspelt declaration word is
      // reported as an unknown instruction.
      instruction();
    }
    expect_punct(';');
  }

  void option() {
    next();
    const TArbLexeme& name = expect_name();
    const std::string_view o = name.Text;
    if (o == "ARB_precision_hint_fastest" || o == "ARB_precision_hint_nicest") {
      // The engine computes in 32-bit floats either way.
    } else if (o.starts_with("ARB_fog_")) {
      fail(name, "option " + std::string(o) + " is not supported: the device has no fog stage");
    } else {
      fail(name, "unknown option " + quoted(o));
    }
  }

  // Only checks the name; the caller adds it with add_symbol once the rest of the declaration is
  // read. This must run first, because add_symbol would silently keep an existing entry of the
  // same name.
  const TArbLexeme& declare_name() {
    const TArbLexeme& name = expect_name();
    static const char* const kReserved[] = {"fragment", "program", "result",
                                            "state",    "texture", "END"};
    for (const char* r : kReserved)
      if (name.Text == r) fail(name, quoted(name.Text) + " is a reserved word");
    TArbOpcode op;
    if (ArbFindOpcode(name.Text, op)) fail(name, quoted(name.Text) + " is an instruction name");
    if (symbols_.count(std::string(name.Text)))
      fail(name, quoted(name.Text) + " is already declared");
    return name;
  }
  void add_symbol(const TArbLexeme& name, const TSymbol& sym) {
    symbols_.emplace(std::string(name.Text), sym);
  }

  // The returned entry number is what uniform_ref turns into float indices. Entries are only
  // appended, so numbers handed out earlier stay valid.
  size_t add_uniform(const TArbUniform& u, const TArbLexeme& at) {
    if (prog_.Uniforms.size() >= kMaxUniforms) fail_limit(at, "too many constants");
    prog_.Uniforms.push_back(u);
    return prog_.Uniforms.size() - 1;
  }

  // A literal outside an array: equal values share one entry (compared bit for bit, so that
  // 0 and -0 stay apart), so that long programs repeating the same numbers do not run out of
  // constants. Array elements keep their own entries, which must be consecutive.
  size_t add_literal(const TArbUniform& u, const TArbLexeme& at) {
    std::array<uint32_t, 4> bits;
    std::memcpy(bits.data(), u.Value, sizeof bits);
    // One lookup serves both cases: a new key gets a placeholder 0 that is replaced at once by the
    // real entry, and a known key returns its entry without adding a uniform.
    const auto [it, added] = literal_entries_.try_emplace(bits, 0);
    if (added) it->second = add_uniform(u, at);
    return it->second;
  }

  // Fails when an array being read has grown beyond the limit a declared size meets.
  void check_array_size(size_t count, const TArbLexeme& at) const {
    if (count > kMaxArraySize)
      fail_limit(at, "array too large: more than " + std::to_string(kMaxArraySize) + " elements");
  }

  // "fragment.color[.primary|.secondary]", "fragment.texcoord[[0]]", "fragment.position",
  // "fragment.fogcoord".
  TRef attrib_binding() {
    const TArbLexeme& head = peek();
    if (!at_ident("fragment"))
      fail(head, "expected a fragment attribute but found " + describe(head));
    next();
    expect_punct('.');
    const TArbLexeme& what = expect_name();
    if (what.Text == "texcoord") {
      if (at_punct('[')) {
        // The index token is remembered before bracket_index consumes it, so that the message for
        // sets 1 to 7 points at the number. From 8 up, bracket_index itself fails.
        const TArbLexeme& idx = peek(1);
        const uint32_t unit = bracket_index(8, "texture coordinate");
        if (unit != 0) fail(idx, "only texture coordinate set 0 is interpolated");
      }
      prog_.UsesTexcoord = true;
      return attrib_ref(kArbRowTexcoordX, kArbRowTexcoordY);
    }
    if (what.Text == "position") {
      prog_.UsesPosition = true;
      return attrib_ref(kArbRowPositionX, kArbRowPositionY);
    }
    if (what.Text == "color") {
      // The dot may also start a swizzle, as in "fragment.color.x", so it is consumed only when
      // "primary" or "secondary" follows. Otherwise it is left for swizzle_suffix.
      if (at_punct('.') && peek(1).Kind == TArbToken::Ident &&
          (peek(1).Text == "primary" || peek(1).Text == "secondary")) {
        next();
        next();
      }
      // No vertex colours reach the pixels: the quad's colour is opaque white.
      return constant_ref(kArbUniformOne, kArbUniformOne, kArbUniformOne, kArbUniformOne);
    }
    if (what.Text == "fogcoord")
      return constant_ref(kArbUniformZero, kArbUniformZero, kArbUniformZero, kArbUniformOne);
    fail(what, "unknown fragment attribute " + quoted(what.Text));
  }

  TRef result_binding() {
    const TArbLexeme& head = peek();
    if (!at_ident("result")) fail(head, "expected a result binding but found " + describe(head));
    next();
    expect_punct('.');
    const TArbLexeme& what = expect_name();
    // Stops before any further dot, so that in "result.color.xyz" dest_operand reads the write
    // mask.
    if (what.Text == "color") return varying_ref(kArbRowColor);
    // Depth has no meaning for the device: writes land in a row nobody reads.
    if (what.Text == "depth") return varying_ref(kArbRowSink);
    fail(what, "unknown result binding " + quoted(what.Text));
  }

  // program.local[n] / program.env[n]; with `range`, also program.local[a..b].
  void program_binding(std::vector<TArbUniform>& out, bool range) {
    next();  // "program"
    expect_punct('.');
    const TArbLexeme& which = expect_name();
    TArbUniform u;
    if (which.Text == "local")
      u.Source = TArbUniformSource::Local;
    else if (which.Text == "env")
      u.Source = TArbUniformSource::Env;
    else
      fail(which, "expected 'local' or 'env' but found " + describe(which));
    expect_punct('[');
    const uint32_t first = expect_index(kArbMaxParameters, "parameter");
    uint32_t last = first;
    if (range && peek().Kind == TArbToken::DotDot) {
      next();
      const TArbLexeme& at = peek();
      last = expect_index(kArbMaxParameters, "parameter");
      // A range of one element, such as [3..3], is allowed; only a smaller end fails.
      if (last < first) fail(at, "range runs backwards");
    }
    expect_punct(']');
    for (uint32_t i = first; i <= last; ++i) {
      u.Index = static_cast<uint16_t>(i);
      out.push_back(u);
    }
  }

  float signed_number() {
    bool negative = false;
    if (at_punct('-') || at_punct('+')) negative = next().Text[0] == '-';
    const TArbLexeme& t = peek();
    if (t.Kind != TArbToken::Number) fail(t, "expected a number but found " + describe(t));
    next();
    const double v = negative ? -t.Value : t.Value;
    // 1e39 fits a double and passes the lexer but not a float. This bound lies just below the
    // largest float, so the cast cannot give infinity.
    if (std::fabs(v) > 3.4e38) fail(t, "number out of range");
    return static_cast<float>(v);
  }

  // A literal: a bare number (replicated to four components) or "{x[, y[, z[, w]]]}" (missing
  // components y and z are 0, w is 1).
  TArbUniform literal() {
    TArbUniform u;
    if (at_punct('{')) {
      next();
      // The defaults are set first and overwritten in order, so "{2, 3}" becomes (2, 3, 0, 1).
      float v[4] = {0, 0, 0, 1};
      int count = 0;
      do {
        // Checked before the store below, so a fifth component is refused rather than written past
        // the end of `v`.
        if (count == 4) fail(peek(), "a vector has at most four components");
        v[count++] = signed_number();
      } while (at_punct(',') && (next(), true));
      expect_punct('}');
      std::copy(v, v + 4, u.Value);
    } else {
      const float s = signed_number();
      std::fill(u.Value, u.Value + 4, s);
    }
    return u;
  }

  // A sign counts only when a number follows it directly. In "-c" or "-{1, 2}" it is an operand's
  // negation, which source_operand takes first.
  bool at_literal() const {
    if (at_punct('{')) return true;
    if (at_punct('-') || at_punct('+')) return peek(1).Kind == TArbToken::Number;
    return peek().Kind == TArbToken::Number;
  }

  void param() {
    next();
    const TArbLexeme& name = declare_name();
    if (at_punct('[')) {
      next();
      // 0 stands for "[]", where the element count is taken from the initialiser. It cannot be
      // confused with a written size, since an explicit 0 is refused below.
      size_t declared = 0;
      const TArbLexeme& size_at = peek();
      if (!at_punct(']')) {
        // The limit is exclusive, hence the + 1: a size of exactly 1024 is accepted.
        declared = expect_index(kMaxArraySize + 1, "array size");
        if (declared == 0) fail(size_at, "an array needs at least one element");
      }
      expect_punct(']');
      expect_punct('=');
      const TArbLexeme& open = peek();
      expect_punct('{');
      std::vector<TArbUniform> items;
      do {
        // Kept so that an error about this element points at its start, even after a range has
        // been read.
        const TArbLexeme& item = peek();
        if (at_ident("program"))
          program_binding(items, true);
        else if (at_ident("state"))
          fail(item, "state bindings are not supported");
        else
          items.push_back(literal());
        check_array_size(items.size(), item);
      } while (at_punct(',') && (next(), true));
      expect_punct('}');
      if (declared != 0 && items.size() != declared)
        fail(open, "array of " + std::to_string(declared) + " elements initialised with " +
                       std::to_string(items.size()));
      TSymbol sym;
      sym.Kind = TSymbolKind::ParamArray;
      // Taken before the elements are added and with nothing else added in between, so they are
      // consecutive. With 10 uniforms present, a three-element array gets entries 10 to 12, and
      // index 2 finds entry 12.
      sym.ArrayBase = prog_.Uniforms.size();
      sym.ArraySize = items.size();
      for (const TArbUniform& u : items)
        add_uniform(u, open);
      add_symbol(name, sym);
      return;
    }
    expect_punct('=');
    const TArbLexeme& at = peek();
    std::vector<TArbUniform> items;
    if (at_ident("program"))
      program_binding(items, false);
    else if (at_ident("state"))
      fail(at, "state bindings are not supported");
    else
      items.push_back(literal());
    // Only literals are shared. A program parameter gets an entry of its own, since its `Value`
    // does not tell one parameter from another and the bit comparison would merge them.
    const size_t entry = items[0].Source == TArbUniformSource::Literal ? add_literal(items[0], at)
                                                                       : add_uniform(items[0], at);
    add_symbol(name, {TSymbolKind::Param, uniform_ref(entry), 0, 0});
  }

  // ---- operands ----

  // A register that can be read: a declared name (with an array index for arrays), an
  // attribute binding, a program parameter or an inline literal.
  TRef source_register() {
    // Remembers the operand's first token for error positions. Any swizzle after the register is
    // left to the caller, and inline literals and parameters add their uniforms here, while the
    // instruction is being read.
    const TArbLexeme& t = peek();
    if (at_literal()) return uniform_ref(add_literal(literal(), t));
    if (t.Kind != TArbToken::Ident) fail(t, "expected a source operand but found " + describe(t));
    if (t.Text == "fragment") return attrib_binding();
    if (t.Text == "program") {
      // Each inline use adds its own entry, even when the same parameter appears again; a PARAM
      // name reuses the one entry made at its declaration.
      std::vector<TArbUniform> items;
      program_binding(items, false);
      return uniform_ref(add_uniform(items[0], t));
    }
    if (t.Text == "state") fail(t, "state bindings are not supported");
    if (t.Text == "result") fail(t, "result registers cannot be read");
    next();
    auto it = symbols_.find(std::string(t.Text));
    if (it == symbols_.end()) fail(t, "undefined name " + quoted(t.Text));
    const TSymbol& sym = it->second;
    if (sym.Kind == TSymbolKind::Output) fail(t, "output " + quoted(t.Text) + " cannot be read");
    if (sym.Kind == TSymbolKind::ParamArray) {
      if (!at_punct('[')) fail(peek(), "array " + quoted(t.Text) + " needs an index");
      expect_punct('[');
      const TArbLexeme& idx = peek();
      if (idx.Kind != TArbToken::Number || !idx.Integer)
        fail(idx, "expected a constant index but found " + describe(idx));
      // The array's own size is the bound, so an index cannot reach into uniforms declared after
      // it. The comparison is made in double, before the cast.
      if (idx.Value >= static_cast<double>(sym.ArraySize))
        fail(idx, "index " + std::string(idx.Text) + " is outside array '" + std::string(t.Text) +
                      "' of " + std::to_string(sym.ArraySize));
      next();
      expect_punct(']');
      return uniform_ref(sym.ArrayBase + static_cast<size_t>(idx.Value));
    }
    // Reported here because otherwise the bracket would only surface later as a missing comma or
    // semicolon.
    if (at_punct('[')) fail(peek(), quoted(t.Text) + " is not an array");
    return sym.Ref;
  }

  // Both letter sets map to the same numbers, so 'g' and 'y' give 1. The -1 for other characters
  // is tested by the callers; mixing of the sets is caught separately with is_rgba.
  static int component_of(char c) {
    switch (c) {
      case 'x':
      case 'r':
        return 0;
      case 'y':
      case 'g':
        return 1;
      case 'z':
      case 'b':
        return 2;
      case 'w':
      case 'a':
        return 3;
      default:
        return -1;
    }
  }
  static bool is_rgba(char c) { return c == 'r' || c == 'g' || c == 'b' || c == 'a'; }

  // ".x" (replicated) or ".xyzw"-style four-letter swizzle; letters from one set.
  void swizzle_suffix(uint8_t swz[4]) {
    // Starts from the identity order, which is the result when there is no suffix.
    for (int c = 0; c < 4; ++c)
      swz[c] = static_cast<uint8_t>(c);
    if (!at_punct('.')) return;
    next();
    const TArbLexeme& s = peek();
    if (s.Kind != TArbToken::Ident) fail(s, "expected a swizzle but found " + describe(s));
    const std::string_view text = s.Text;
    if (text.size() != 1 && text.size() != 4)
      fail(s, "a swizzle has one or four components: " + quoted(text));
    for (size_t k = 0; k < text.size(); ++k) {
      const int comp = component_of(text[k]);
      // Each letter must belong to the same set as the first, so ".xyba" fails although each
      // letter is valid by itself.
      if (comp < 0 || is_rgba(text[k]) != is_rgba(text[0]))
        fail(s, "invalid swizzle " + quoted(text));
      swz[k] = static_cast<uint8_t>(comp);
    }
    // ".y" filled only swz[0]; copying it gives (1, 1, 1, 1).
    if (text.size() == 1) std::fill(swz + 1, swz + 4, swz[0]);
    next();
  }

  // Applies the swizzle to both the indices and the uniform bits, so that a mixed register stays
  // correct. An attribute with mask 0xC read as .wxyz takes uniform one, row x, row y, uniform
  // zero, and its mask becomes 0x9. Selectors 4 and 5, which come from extended_component, stand
  // for the constants 0 and 1.
  static TArbSource make_source(const TRef& ref, const uint8_t swz[4], uint8_t negate) {
    TArbSource s;
    for (int c = 0; c < 4; ++c) {
      if (swz[c] < 4) {
        s.Index[c] = ref.Index[swz[c]];
        if (ref.UniformMask & (1u << swz[c])) s.UniformMask |= static_cast<uint8_t>(1u << c);
      } else {
        s.Index[c] = swz[c] == 4 ? kArbUniformZero : kArbUniformOne;
        s.UniformMask |= static_cast<uint8_t>(1u << c);
      }
      s.Negate[c] = (negate >> c) & 1;
    }
    return s;
  }

  // [-|+] register [swizzle]. Scalar operands take component x when no suffix names one.
  TArbSource source_operand(bool scalar) {
    bool negate = false;
    // A sign before a number is left to the literal, so "-2" becomes a constant of value -2.
    // Before anything else it sets Negate on all four components: "-{1, 2}" negates the filled-in
    // 1 as well, giving w = -1.
    if ((at_punct('-') || at_punct('+')) && peek(1).Kind != TArbToken::Number)
      negate = next().Text[0] == '-';
    const TRef ref = source_register();
    uint8_t swz[4];
    // Looked at only after source_register has consumed the dots of its own binding, so a dot here
    // can only start a swizzle.
    const bool had_suffix = at_punct('.');
    const TArbLexeme& suffix_at = peek(1);
    swizzle_suffix(swz);
    // Compares selectors rather than the length of the suffix, so ".xxxx" is as good as ".x",
    // while ".xyzw" fails.
    if (scalar && had_suffix && !(swz[0] == swz[1] && swz[1] == swz[2] && swz[2] == swz[3]))
      fail(suffix_at, "a scalar operand takes one component");
    return make_source(ref, swz, negate ? 0xF : 0);
  }

  // Destination: a temporary or an output, with an optional write mask (components in order).
  void dest_operand(TArbInstruction& inst) {
    TRef ref;
    if (at_ident("result")) {
      ref = result_binding();
    } else {
      const TArbLexeme& name = expect_name();
      auto it = symbols_.find(std::string(name.Text));
      if (it == symbols_.end()) fail(name, "undefined name " + quoted(name.Text));
      // Parameters and attributes may live in uniforms, which have no row to write to. Temporaries
      // and outputs come from varying_ref, so copying Index without its UniformMask at the end
      // loses nothing.
      if (it->second.Kind != TSymbolKind::Temp && it->second.Kind != TSymbolKind::Output)
        fail(name, quoted(name.Text) + " cannot be written");
      ref = it->second.Ref;
    }
    inst.Mask = 0xF;
    if (at_punct('.')) {
      next();
      const TArbLexeme& m = peek();
      if (m.Kind != TArbToken::Ident) fail(m, "expected a write mask but found " + describe(m));
      uint8_t mask = 0;
      int last = -1;
      for (char ch : m.Text) {
        const int comp = component_of(ch);
        // One test covers three errors. An unknown letter gives -1, which is never above `last`; a
        // repeated letter equals it, and one out of order is below it. So "xz" gives mask 0x5, and
        // "zx" fails at x.
        if (comp <= last || is_rgba(ch) != is_rgba(m.Text[0]))
          fail(m, "invalid write mask " + quoted(m.Text));
        mask |= static_cast<uint8_t>(1u << comp);
        last = comp;
      }
      inst.Mask = mask;
      next();
    }
    for (int c = 0; c < 4; ++c)
      inst.Dest[c] = ref.Index[c];
  }

  // Packs one SWZ selector into a byte: 0 to 3 for a component, 4 for zero, 5 for one, plus 0x80
  // when negated. "-1" gives 0x85. The caller takes the two parts apart again.
  uint8_t extended_component() {
    bool negate = false;
    if (at_punct('-') || at_punct('+')) negate = next().Text[0] == '-';
    const TArbLexeme& t = peek();
    // 0xFF marks "nothing matched"; valid selectors stay at 5 or below.
    uint8_t sel = 0xFF;
    if (t.Kind == TArbToken::Number && t.Integer && (t.Value == 0 || t.Value == 1))
      sel = t.Value == 0 ? 4 : 5;
    else if (t.Kind == TArbToken::Ident && t.Text.size() == 1 && component_of(t.Text[0]) >= 0)
      sel = static_cast<uint8_t>(component_of(t.Text[0]));
    if (sel == 0xFF) fail(t, "expected 0, 1 or a component but found " + describe(t));
    next();
    return static_cast<uint8_t>(sel | (negate ? 0x80 : 0));
  }

  void instruction() {
    const TArbLexeme& t = next();
    std::string_view name = t.Text;
    TArbInstruction inst;
    inst.Line = t.Line;
    // The length test keeps a bare "_SAT" from becoming an empty name. Only the local view is
    // shortened, so messages still quote the name as written.
    if (name.size() > 4 && name.ends_with("_SAT")) {
      inst.Saturate = true;
      name.remove_suffix(4);
    }
    if (!ArbFindOpcode(name, inst.Op)) fail(t, "unknown instruction " + quoted(t.Text));
    if (prog_.Code.size() >= kMaxInstructions) fail_limit(t, "too many instructions");
    const TArbShape shape = ArbOpcodeInfo(inst.Op).Shape;
    // This shape has no destination, so it is finished here, before dest_operand would take its
    // operand for one.
    if (shape == TArbShape::KL) {
      if (inst.Saturate) fail(t, "KIL has no result to saturate");
      inst.Src[0] = source_operand(false);
      prog_.HasKill = true;
      prog_.Code.push_back(inst);
      return;
    }
    dest_operand(inst);
    switch (shape) {
      case TArbShape::V1:
      case TArbShape::V2:
      case TArbShape::V3: {
        // Each source is preceded by a comma, the first one too, since the destination was read
        // just before.
        const int count = shape == TArbShape::V1 ? 1 : shape == TArbShape::V2 ? 2 : 3;
        for (int k = 0; k < count; ++k) {
          expect_punct(',');
          inst.Src[k] = source_operand(false);
        }
        break;
      }
      case TArbShape::S1:
      case TArbShape::S2: {
        const int count = shape == TArbShape::S1 ? 1 : 2;
        for (int k = 0; k < count; ++k) {
          expect_punct(',');
          inst.Src[k] = source_operand(true);
        }
        break;
      }
      case TArbShape::TX: {
        expect_punct(',');
        inst.Src[0] = source_operand(false);
        expect_punct(',');
        expect_ident("texture");
        // A plain "texture" without brackets means unit 0.
        inst.TextureUnit = 0;
        if (at_punct('['))
          inst.TextureUnit = static_cast<uint8_t>(bracket_index(kArbTextureUnits, "texture unit"));
        expect_punct(',');
        const TArbLexeme& target = expect_name();
        // The lexer turns "2D" into a name, which is why expect_name can read the target.
        if (target.Text != "2D") {
          if (target.Text == "1D" || target.Text == "3D" || target.Text == "CUBE" ||
              target.Text == "RECT")
            fail(target, "texture target " + std::string(target.Text) +
                             " is not supported: the device binds 2D textures only");
          fail(target, "unknown texture target " + describe(target));
        }
        // Gathers one bit per unit sampled by the program: unit 2 sets 0x4, and repeated use
        // changes nothing.
        prog_.TextureUnits |= static_cast<uint16_t>(1u << inst.TextureUnit);
        break;
      }
      case TArbShape::SZ: {
        expect_punct(',');
        const TRef ref = source_register();
        uint8_t swz[4];
        uint8_t negate = 0;
        // Each component has its own sign here: "-x, 0, 1, y" gives selectors 0, 4, 5, 1 and
        // negate 0x1.
        for (int c = 0; c < 4; ++c) {
          expect_punct(',');
          const uint8_t e = extended_component();
          swz[c] = e & 0x7F;
          if (e & 0x80) negate |= static_cast<uint8_t>(1u << c);
        }
        inst.Src[0] = make_source(ref, swz, negate);
        break;
      }
      // Not reached, as this shape returned before the switch.
      case TArbShape::KL:
        break;
    }
    prog_.Code.push_back(inst);
  }

  // Both are references held for the parser's whole life, so the tokens and the program must
  // outlive it.
  const std::vector<TArbLexeme>& toks_;
  TArbDecoded& prog_;
  size_t pos_ = 0;
  // Counts declared temporaries and also gives the next one its rows. It never goes down, as each
  // temporary keeps its rows for the whole program.
  size_t temps_ = 0;
  std::map<std::string, TSymbol, std::less<>> symbols_;
  // Entries of literals outside arrays, by their four values' bits.
  std::map<std::array<uint32_t, 4>, size_t> literal_entries_;

 public:
  size_t Temps() const { return temps_; }
};

}  // namespace

// Code and uniforms are appended to `program`, which is not cleared here, so pass a fresh object
// as ArbCheckLimits does. After a failure it may hold part of the text's code, and Rows is not
// set. `limit` may be null.
bool ArbParse(std::string_view text, TArbDecoded& program, std::string& error, bool* limit) {
  error.clear();
  if (limit) *limit = false;
  constexpr std::string_view kHeader = "!!ARBfp1.0";
  if (!text.starts_with(kHeader)) {
    error = ArbDiagnostic(1, 1, "a fragment program starts with !!ARBfp1.0");
    return false;
  }
  // The tokens view the characters of `body`, not those of `text`, so both must live until Run()
  // has finished. Symbol names are stored as their own strings.
  std::vector<TArbLexeme> tokens;
  // Tokenise the rest in place of the header so that columns stay true to the text.
  std::string body(text);
  // The header's ten characters become spaces, so a statement right after it on the first line is
  // reported at column 11.
  std::fill(body.begin(), body.begin() + kHeader.size(), ' ');
  if (!ArbTokenize(body, tokens, error)) return false;
  TParser parser(tokens, program);
  try {
    parser.Run();
  } catch (const TParseError& e) {
    error = ArbDiagnostic(e.Line, e.Column, e.Message);
    if (limit) *limit = e.Limit;
    return false;
  }
  // Total rows: the fixed ones before kArbRowTemps plus four for each temporary, so three
  // temporaries add 12. Known only once the whole text is read.
  program.Rows = kArbRowTemps + 4 * static_cast<int32_t>(parser.Temps());
  return true;
}

// Runs a full parse and discards the program. False is returned only when a limit was exceeded,
// with the message left in `error`. A text that is malformed in another way returns true with
// `error` cleared, so true does not mean that it will parse.
bool ArbCheckLimits(std::string_view text, std::string& error) {
  TArbDecoded program;
  bool limit = false;
  if (ArbParse(text, program, error, &limit) || !limit) {
    error.clear();
    return true;
  }
  return false;
}
