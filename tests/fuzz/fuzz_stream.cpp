// Fuzz target: binary component streams through the decoder, the encoder, the text printer and
// the component reader. Any exception other than the stream errors, or a broken round trip, is
// a finding.
#include <cstdlib>
#include <span>

#include "kx/scene/kx_scene_object.h"
#include "tests/tk/tk_test_classes.h"
#include "tk/tk_classes_binary.h"
#include "tk/tk_classes_filer.h"
#include "tk/tk_classes_text.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Reads into a scene object and into a component with a property of every kind, strictly and
// the way style copies read.
template <class Root>
void read_components(std::span<const uint8_t> bytes, bool ignore_errors) {
  try {
    TReader reader(bytes);
    reader.IgnoreErrors = ignore_errors;
    reader.DropNames = ignore_errors;
    Root root;
    reader.ReadRootComponent(&root);
  } catch (const EReadError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    RegisterClasses(
        {&TComponent::Class, &TkxObject::Class, &tk_test::TThing::Class, &tk_test::TRoot::Class});
    return true;
  }();
  (void)registered;
  const std::span<const uint8_t> bytes(data, size);

  TStreamObject doc;
  try {
    doc = DecodeComponentStream(bytes);
  } catch (const EReadError&) {
    return 0;
  }
  // What decodes encodes (unless a name is too long for the prefix rule) and decodes the same.
  try {
    const std::vector<uint8_t> again = EncodeComponentStream(doc);
    check(EncodeComponentStream(DecodeComponentStream(again)) == again);
  } catch (const EWriteError&) {
  }
  // What prints parses.
  try {
    const std::string text = PrintObjectText(doc);
    try {
      ParseObjectText(text);
    } catch (const EParserError&) {
      check(false);
    }
  } catch (const EReadError&) {
  }
  read_components<TkxObject>(bytes, false);
  read_components<TkxObject>(bytes, true);
  read_components<tk_test::TRoot>(bytes, false);
  read_components<tk_test::TRoot>(bytes, true);
  return 0;
}
