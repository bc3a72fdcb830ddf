// Fuzz target: the text form of component streams through the parser, the encoder and back
// through the printer. Any exception other than the parser and stream errors is a finding.
#include <cstdlib>
#include <string_view>

#include "tk/tk_classes_binary.h"
#include "tk/tk_classes_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TStreamObject doc;
  try {
    doc = ParseObjectText(text);
  } catch (const EParserError&) {
    return 0;
  }
  try {
    const std::vector<uint8_t> bin = EncodeComponentStream(doc);
    // The text of a compiled stream compiles to the same stream.
    const std::string printed = ObjectBinaryToText(bin);
    if (ObjectTextToBinary(printed) != bin) std::abort();
  } catch (const EWriteError&) {
  } catch (const EReadError&) {
  }
  return 0;
}
