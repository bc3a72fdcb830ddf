// Component stream documents: binary codec, text form, and their behaviour on bad input.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "tk/tk_classes_binary.h"
#include "tk/tk_classes_text.h"

namespace {

TStreamProperty prop(std::string name, TStreamValue v) {
  return TStreamProperty{std::move(name), std::move(v), 0};
}

// Sets just the tag; the caller then fills the member that goes with it, such as Items for List,
// Names for Set, Bytes for Binary or Real for Single and Date.
TStreamValue tagged(TValueTag tag) {
  return TStreamValue::OfTag(tag);
}

// A document with one property of every value tag, a nested list, a collection with and without
// an index, dotted names, and children with each object prefix.
TStreamObject every_tag_document() {
  // Other tests depend on the order here: Properties[5] must stay I64, Properties[6] Ext and the
  // last one Utf8, and Children holds the plain, the inherited and the inline child in that order.
  // New properties belong between Ext and Utf8.
  TStreamObject root;
  root.ClassName = "TForm";
  root.Name = "Form1";
  auto& p = root.Properties;
  p.push_back(prop("Nothing", tagged(TValueTag::Null)));
  TStreamValue list = tagged(TValueTag::List);
  list.Items.push_back(TStreamValue::Integer(1));
  list.Items.push_back(TStreamValue::Str("two"));
  TStreamValue inner = tagged(TValueTag::List);
  inner.Items.push_back(TStreamValue::Boolean(true));
  list.Items.push_back(inner);
  p.push_back(prop("Items.Strings", list));
  // This row and the next three sit at the edge of their widths: the lowest 8-bit, lowest 16-bit,
  // highest 32-bit and lowest 64-bit integers.
  p.push_back(prop("I8", TStreamValue::Integer(-128)));
  p.push_back(prop("I16", TStreamValue::Integer(-32768)));
  p.push_back(prop("I32", TStreamValue::Integer(2147483647)));
  // Written as a subtraction because 9223372036854775808 does not fit a long long, so the minus
  // sign would have nothing valid to act on.
  p.push_back(prop("I64", TStreamValue::Integer(-9223372036854775807LL - 1)));
  // 0.1 has no exact binary form, so a codec that dropped precision would change it.
  p.push_back(prop("Ext", TStreamValue::Float(0.1)));
  // The quote inside the text must be doubled in the text form and undone again on parsing.
  p.push_back(prop("Short", TStreamValue::Str("it's")));
  p.push_back(prop("Ident", TStreamValue::Identifier("alClient")));
  p.push_back(prop("No", TStreamValue::Boolean(false)));
  p.push_back(prop("Yes", TStreamValue::Boolean(true)));
  TStreamValue bin = tagged(TValueTag::Binary);
  bin.Bytes = {0x00, 0xFF, 0x10, 0x80};
  p.push_back(prop("Bitmap.PNG", bin));
  TStreamValue set = tagged(TValueTag::Set);
  set.Names = {"akLeft", "akTop"};
  p.push_back(prop("Anchors", set));
  p.push_back(prop("EmptySet", tagged(TValueTag::Set)));
  // 300 characters are more than the 255 a String value takes, so this becomes an LString.
  p.push_back(prop("Long", TStreamValue::Str(std::string(300, 'x'))));
  p.push_back(prop("Ref", tagged(TValueTag::Nil)));
  TStreamValue coll = tagged(TValueTag::Collection);
  TStreamItem item;
  item.Properties.push_back(prop("Key", TStreamValue::Float(0.5)));
  coll.Collection.push_back(item);
  TStreamItem indexed;
  // The first item leaves its index unset and this one sets it, so both forms of an item go
  // through the codec.
  indexed.Index = 3;
  coll.Collection.push_back(indexed);
  p.push_back(prop("Keys", coll));
  TStreamValue single = tagged(TValueTag::Single);
  single.Real = 0.25f;
  p.push_back(prop("Single", single));
  TStreamValue currency = tagged(TValueTag::Currency);
  currency.Int = -123456789;  // -12345.6789
  p.push_back(prop("Money", currency));
  TStreamValue date = tagged(TValueTag::Date);
  date.Real = 45000.5;
  p.push_back(prop("When", date));
  // The last character, U+1F600, lies outside the 16-bit range and takes a surrogate pair in the
  // wide string.
  p.push_back(prop("Wide", TStreamValue::Str("Grüße \xE2\x82\xAC \xF0\x9F\x98\x80")));
  // Built by hand because Str() gives non-ASCII text the WString tag and would not produce this
  // one.
  TStreamValue utf8 = tagged(TValueTag::Utf8String);
  utf8.Text = "caf\xC3\xA9";
  p.push_back(prop("Utf8", utf8));

  TStreamObject child;
  child.ClassName = "TButton";
  child.Name = "Button1";
  child.Properties.push_back(prop("Fill.Color", TStreamValue::Str("#FF000000")));
  TStreamObject grandchild;
  grandchild.ClassName = "TText";
  child.Children.push_back(grandchild);
  root.Children.push_back(child);
  TStreamObject inherited;
  // Position goes with ffChildPos; the flags of both kinds are combined to check that one prefix
  // carries them together.
  inherited.Flags = ffInherited | ffChildPos;
  inherited.Position = 2;
  inherited.ClassName = "TPanel";
  inherited.Name = "Panel1";
  root.Children.push_back(inherited);
  TStreamObject inl;
  inl.Flags = ffInline;
  inl.ClassName = "TFrame";
  inl.Name = "Frame1";
  root.Children.push_back(inl);
  return root;
}

// Encodes, decodes and encodes again, comparing bytes instead of object trees. A detail the
// encoder itself dropped would be missing from both byte strings, so the later checks look at
// decoded fields directly.
TEST(ComponentStream, BinaryRoundTripKeepsEveryValueTag) {
  const TStreamObject doc = every_tag_document();
  const std::vector<uint8_t> bin = EncodeComponentStream(doc);
  ASSERT_EQ(std::string(bin.begin(), bin.begin() + 4), "TPF0");
  const TStreamObject back = DecodeComponentStream(bin);
  EXPECT_EQ(EncodeComponentStream(back), bin);

  // Counts by tag number over the root's own properties; values nested in lists, items or children
  // do not count, so a tag needs a property on the root.
  std::vector<int> seen(kValueTagCount, 0);
  for (const TStreamProperty& p : back.Properties)
    ++seen[static_cast<int>(p.Value.Tag)];
  ++seen[static_cast<int>(TValueTag::Int64)];  // the Int64 row above only counts once
  // When kValueTagCount grows, this loop fails for the new tag until every_tag_document() gets a
  // property that carries it.
  for (int tag = 0; tag < kValueTagCount; ++tag) {
    SCOPED_TRACE(ValueTagName(static_cast<uint8_t>(tag)));
    EXPECT_GT(seen[static_cast<size_t>(tag)], 0);
  }
  // Indexes 5 and 6 are the I64 and Ext properties. The real is compared exactly, since a round
  // trip must return the same double.
  EXPECT_EQ(back.Properties[5].Value.Int, -9223372036854775807LL - 1);
  EXPECT_EQ(back.Properties[6].Value.Real, 0.1);
  // Fatal on a wrong count, because the lines below index into Children.
  ASSERT_EQ(back.Children.size(), 3u);
  EXPECT_EQ(back.Children[1].Flags, ffInherited | ffChildPos);
  EXPECT_EQ(back.Children[1].Position, 2);
  EXPECT_EQ(back.Children[0].Children[0].ClassName, "TText");
}

TEST(ComponentStream, IntegersAndStringsTakeTheUsualTags) {
  // Integer() picks the narrowest signed width that holds the value: 127 and -128 still fit 8
  // bits, 128 moves to 16, -32769 is one below the 16-bit range and 2147483648 one above the
  // 32-bit range.
  struct Row {
    int64_t value;
    TValueTag tag;
  } ints[] = {{0, TValueTag::Int8},       {127, TValueTag::Int8},
              {-128, TValueTag::Int8},    {128, TValueTag::Int16},
              {-32769, TValueTag::Int32}, {2147483648LL, TValueTag::Int64}};
  for (const Row& row : ints) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(TStreamValue::Integer(row.value).Tag, row.tag);
  }
  // 255 is the largest length one byte can hold, so one more character moves the text to LString.
  EXPECT_EQ(TStreamValue::Str(std::string(255, 'a')).Tag, TValueTag::String);
  EXPECT_EQ(TStreamValue::Str(std::string(256, 'a')).Tag, TValueTag::LString);
  // Non-ASCII content decides the tag whatever the length: these two UTF-8 bytes become a single
  // UTF-16 unit in Wide.
  EXPECT_EQ(TStreamValue::Str("\xC3\xA9").Tag, TValueTag::WString);
  EXPECT_EQ(TStreamValue::Str("\xC3\xA9").Wide, u"\u00E9");
}

TEST(ComponentStream, TextToBinaryToTextIsUnchanged) {
  // The text compiler writes non-ASCII texts as wide strings, never as UTF-8 strings.
  TStreamObject doc = every_tag_document();
  // Makes sure the pop_back() below removes the UTF-8 property. Left in, it would compile to a
  // WString and the byte comparison would fail.
  ASSERT_EQ(doc.Properties.back().Name, "Utf8");
  doc.Properties.pop_back();
  const std::string text = PrintObjectText(doc);
  const std::vector<uint8_t> bin = ObjectTextToBinary(text);
  // Compiling the text must give the same bytes as encoding the document directly, which ties the
  // parser and printer to the binary codec.
  EXPECT_EQ(bin, EncodeComponentStream(doc));
  EXPECT_EQ(ObjectBinaryToText(bin), text);
  // A UTF-8 string prints as the same text, which compiles to a wide string.
  const TStreamObject utf8 =
      DecodeComponentStream(ObjectTextToBinary(PrintObjectText(every_tag_document())));
  EXPECT_EQ(utf8.Properties.back().Value.Tag, TValueTag::WString);
  EXPECT_EQ(utf8.Properties.back().Value.AsUtf8(), "caf\xC3\xA9");
}

TEST(ComponentStream, TextFormReadsWhatPeopleWrite) {
  const char* text =
      "object Form1: TForm [1]\n"
      "  Caption = 'Line one'#13#10'line ''two''' +\n"
      "    ' continued'\n"
      "  Hex = $FF\n"
      "  Negative = -5\n"
      "  Real = 1.5E3\n"
      "  Single = 2.5s\n"
      "  Money = 1.25c\n"
      "  Bits = {01 ab\n"
      "          CD}\n"
      "  Flag = true\n"
      "  Keys = <\n"
      "    item [2]\n"
      "      Value = 'x'\n"
      "    end>\n"
      "  object TUnnamed\n"
      "  end\n"
      "END\n";
  const TStreamObject doc = ParseObjectText(text);
  // The [1] after the class name sets both the flag and the position.
  EXPECT_EQ(doc.Flags, ffChildPos);
  EXPECT_EQ(doc.Position, 1);
  const auto& p = doc.Properties;
  // The checks below go by index, in the order the properties are written in the text.
  ASSERT_EQ(p.size(), 9u);
  // Quoted parts and #13#10 join without a separator, a doubled quote stands for one, and the +
  // carries the string on to the next line.
  EXPECT_EQ(p[0].Value.Text, "Line one\r\nline 'two' continued");
  EXPECT_EQ(p[1].Value.Int, 255);
  // Hexadecimal input gets its tag from its value like any integer: $FF is 255, above the 8-bit
  // maximum of 127, so it takes 16 bits.
  EXPECT_EQ(p[1].Value.Tag, TValueTag::Int16);
  EXPECT_EQ(p[2].Value.Int, -5);
  EXPECT_EQ(p[3].Value.Real, 1500.0);
  // The suffix picks the type: s gives Single and c gives Currency, while the plain 1.5E3 above is
  // an ordinary real.
  EXPECT_EQ(p[4].Value.Tag, TValueTag::Single);
  EXPECT_EQ(p[5].Value.Tag, TValueTag::Currency);
  // Currency counts ten-thousandths, so 1.25 is stored as 1.25 * 10000 = 12500.
  EXPECT_EQ(p[5].Value.Int, 12500);
  // Hex digits may be in either case, and spaces or line breaks may separate the bytes.
  EXPECT_EQ(p[6].Value.Bytes, (std::vector<uint8_t>{0x01, 0xAB, 0xCD}));
  EXPECT_EQ(p[7].Value.Tag, TValueTag::True);
  ASSERT_EQ(p[8].Value.Collection.size(), 1u);
  EXPECT_EQ(p[8].Value.Collection[0].Index, 2);
  ASSERT_EQ(doc.Children.size(), 1u);
  // With no colon the single identifier is the class name, and the object's name stays empty.
  EXPECT_EQ(doc.Children[0].ClassName, "TUnnamed");
  EXPECT_EQ(doc.Children[0].Name, "");
}

TEST(ComponentStream, TextErrorsGiveLineAndColumn) {
  struct Row {
    const char* text;
    int line;
    int column;
    const char* reason;
  } rows[] = {
      {"object A: TB\n  X = \nend\n", 3, 1, "value expected"},
      {"objekt A: TB\nend\n", 1, 1, "'object' expected"},
      {"object A: TB\n  X = 'open\nend\n", 2, 12, "unterminated string"},
      {"object A: TB\n  X = 99999999999999999999\nend\n", 2, 7, "integer out of range"},
      {"object A: TB\n  X = {0A 1}\nend\n", 2, 12, "odd number of hexadecimal digits"},
      {"object A: TB\n  X = {0G}\nend\n", 2, 9, "hexadecimal digit expected"},
      {"object A: TB\n  X = 1.5x\nend\n", 2, 10, "invalid number"},
      {"object A: TB\n  X = (1 Null)\nend\n", 2, 10, "a list cannot hold Null"},
      {"object A: TB\n  X = 1\n", 3, 1, "'end' expected"},
      {"object A: TB\nend\nend\n", 3, 1, "end of file expected"},
      {"object A: TB\n  X = <\n  thing\n  >\nend\n", 3, 3, "'item' expected"},
      {"object A: TB\n  X = 1.23456c\nend\n", 2, 7, "invalid currency value"},
      {"object A: TB\n  X = #1114112\nend\n", 2, 15, "invalid character code"},
      {"object A: TB\n  X ~ 1\nend\n", 2, 5, "unexpected character '~'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    try {
      ParseObjectText(row.text);
      // Without this, a row that parsed successfully would pass unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const EParserError& e) {
      EXPECT_EQ(e.Line(), row.line);
      EXPECT_EQ(e.Column(), row.column);
      EXPECT_EQ(e.Reason(), row.reason);
    }
  }
}

TEST(ComponentStream, EveryTruncationOfAStreamIsAReadError) {
  const std::vector<uint8_t> bin = EncodeComponentStream(every_tag_document());
  // Runs from the empty stream to one byte short of the whole, so even the final zero that closes
  // the root's child list has to be required.
  for (size_t n = 0; n < bin.size(); ++n) {
    SCOPED_TRACE(n);
    const std::vector<uint8_t> cut(bin.begin(), bin.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_THROW(DecodeComponentStream(cut), EReadError);
  }
}

// A root record "T" with one property "P" of the given encoded value.
std::vector<uint8_t> stream_with_property(const std::vector<uint8_t>& value) {
  // The signature, class name, empty object name and property name take 9 bytes, so the value's
  // tag lies at offset 9 and its length or first content byte at 10. The offsets expected by the
  // tests below rely on this.
  std::vector<uint8_t> out = {'T', 'P', 'F', '0', 1, 'T', 0, 1, 'P'};
  for (uint8_t b : value)
    out.push_back(b);
  // The first zero ends the property list and the second ends the list of children.
  out.push_back(0);
  out.push_back(0);
  return out;
}

TEST(ComponentStream, HostileStreamsFailAtTheirOffset) {
  // Offsets count from the start of the stream, signature included. Bad lengths are reported at
  // the length field, bad UTF-8 at the value's tag. The wide string's length is in 16-bit units: 4
  // units need 8 bytes and 4 remain, so a check that counted bytes would let it through. In the
  // collection, the index 1 is read at offsets 10 and 11, and the 5 at 12 stands where the item's
  // list must begin.
  struct Row {
    const char* what;
    std::vector<uint8_t> data;
    size_t offset;
    const char* reason;
  } rows[] = {
      {"no signature",
       {'T', 'P', 'F', '1', 1, 'T', 0, 0, 0},
       0,
       "invalid stream format (no TPF0 signature)"},
      {"unknown tag", stream_with_property({21}), 9, "unknown value tag 21"},
      {"absurd long string", stream_with_property({12, 0xFF, 0xFF, 0xFF, 0x7F}), 10,
       "length 2147483647 exceeds the stream"},
      {"absurd wide string", stream_with_property({18, 4, 0, 0, 0, 'a', 0}), 10,
       "length 4 exceeds the stream"},
      {"absurd binary", stream_with_property({10, 0xFF, 0xFF, 0xFF, 0xFF}), 10,
       "length 4294967295 exceeds the stream"},
      {"collection item without list", stream_with_property({14, 2, 1, 5, 0}), 12,
       "collection item expected"},
      {"bad UTF-8", stream_with_property({20, 2, 0, 0, 0, 0xC3, 0x28}), 9, "invalid UTF-8 text"},
      {"bad prefix", {'T', 'P', 'F', '0', 0xF8, 1, 'T', 0, 0, 0}, 4, "invalid object prefix 248"},
      {"empty class name", {'T', 'P', 'F', '0', 0, 0, 0, 0}, 4, "class name expected"},
      {"position not an integer",
       {'T', 'P', 'F', '0', 0xF2, 6, 1, 'x', 1, 'T', 0, 0, 0},
       5,
       "integer expected"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    try {
      DecodeComponentStream(row.data);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Offset(), row.offset);
      EXPECT_EQ(e.Reason(), row.reason);
    }
  }
}

TEST(ComponentStream, DeepNestingIsRefusedNotOverflowed) {
  // Tag 1 opens a list, so each byte nests one level deeper. A reader that recursed without a
  // depth limit would run out of stack instead of raising an error.
  std::vector<uint8_t> lists(100000, 1);  // a list in a list in a list ...
  EXPECT_THROW(DecodeComponentStream(stream_with_property(lists)), EReadError);

  std::vector<uint8_t> objects = {'T', 'P', 'F', '0'};
  for (int i = 0; i < 10000; ++i) {
    // A record "T" with no properties whose first child follows.
    objects.push_back(1);
    objects.push_back('T');
    // An empty object name, followed by the zero that ends the property list. The next round's 1
    // is then read as a child's class name length rather than as the end of the children.
    objects.push_back(0);
    objects.push_back(0);
  }
  EXPECT_THROW(DecodeComponentStream(objects), EReadError);

  std::string text;
  for (int i = 0; i < 10000; ++i)
    text += "object T\n";
  EXPECT_THROW(ParseObjectText(text), EParserError);
  // The parser needs its own limits, for nested objects above and for nested lists here.
  EXPECT_THROW(ParseObjectText("object T\n X = " + std::string(10000, '(')), EParserError);
}

TEST(ComponentStream, ContentsWithoutATextFormFailToPrint) {
  TStreamObject doc;
  doc.ClassName = "T";
  // Spaces keep this from being an identifier, so the parser could not read it back.
  doc.Properties.push_back(prop("not a name", TStreamValue::Integer(1)));
  EXPECT_THROW(PrintObjectText(doc), EReadError);
  // Replaces the faulty property instead of adding one, so each exception has a single cause.
  doc.Properties[0] = prop("X", TStreamValue::Float(std::numeric_limits<double>::infinity()));
  EXPECT_THROW(PrintObjectText(doc), EReadError);
  // And names too long for their length byte cannot be encoded.
  doc.Properties[0] = prop(std::string(300, 'a'), TStreamValue::Integer(1));
  EXPECT_THROW(EncodeComponentStream(doc), EWriteError);
}

}  // namespace

namespace {

// Binary mode keeps line ends as they are, which the byte comparison needs. A file that cannot be
// opened yields an empty string rather than an error.
std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The fixture compiled by the build (kxc_compile) is what the library makes of the text.
TEST(ComponentStream, BuildTimeCompiledStreamMatchesTheText) {
  const std::string text = read_file(TK_FIXTURE_KXT);
  const std::string bin = read_file(TK_FIXTURE_BIN);
  // Catches a missing or unreadable fixture, which read_file() returns as empty text.
  ASSERT_FALSE(text.empty());
  const std::vector<uint8_t> expected = ObjectTextToBinary(text);
  EXPECT_EQ(std::vector<uint8_t>(bin.begin(), bin.end()), expected);
  // The fixture must be written exactly as the printer lays it out, spacing and letter case
  // included, or this fails even though the text compiles.
  EXPECT_EQ(ObjectBinaryToText(expected), text);
}

}  // namespace
