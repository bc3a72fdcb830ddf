// kxc: converts component streams between their text form (.kxt) and the binary "TPF0" form.
#include <cstdio>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "tk/tk_classes_text.h"
#include "tk/tk_files.h"

namespace {

int usage() {
  std::cerr << "usage: kxc text2bin IN OUT\n"
               "       kxc bin2text IN OUT\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return usage();
  const std::string mode = argv[1];
  const std::string in_path = argv[2];
  const std::string out_path = argv[3];
  if (mode != "text2bin" && mode != "bin2text") return usage();

  try {
    const std::vector<uint8_t> input = ReadFileBytes(in_path);
    std::vector<uint8_t> output;
    try {
      if (mode == "text2bin") {
        output = ObjectTextToBinary(std::string(input.begin(), input.end()));
      } else {
        const std::string text = ObjectBinaryToText(std::span(input));
        output.assign(text.begin(), text.end());
      }
    } catch (const EParserError& e) {
      std::cerr << in_path << ":" << e.Line() << ":" << e.Column() << ": " << e.Reason() << "\n";
      return 1;
    } catch (const EReadError& e) {
      std::cerr << in_path << ": ";
      if (e.Offset() != EReadError::kNoOffset) std::cerr << "offset " << e.Offset() << ": ";
      std::cerr << e.Reason() << "\n";
      return 1;
    } catch (const EStreamError& e) {
      std::cerr << in_path << ": " << e.what() << "\n";
      return 1;
    }
    // Only a complete conversion reaches the output; the writer keeps the old file on failure.
    WriteFileSafely(out_path, output);
  } catch (const EStreamError& e) {
    // Messages of the file layer name the file.
    std::cerr << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << in_path << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
