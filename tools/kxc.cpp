// kxc: converts component streams between their text form (.kxt) and the binary "TPF0" form.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tk/tk_classes_text.h"

namespace {

int usage() {
  std::cerr << "usage: kxc text2bin IN OUT\n"
               "       kxc bin2text IN OUT\n";
  return 1;
}

bool read_file(const std::string& path, std::string& data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Writes through a temporary name so a failed run never leaves a half-written output behind.
bool write_file(const std::string& path, const void* data, size_t size) {
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return usage();
  const std::string mode = argv[1];
  const std::string in_path = argv[2];
  const std::string out_path = argv[3];
  if (mode != "text2bin" && mode != "bin2text") return usage();

  std::string input;
  if (!read_file(in_path, input)) {
    std::cerr << in_path << ": cannot read file\n";
    return 1;
  }
  try {
    if (mode == "text2bin") {
      const std::vector<uint8_t> bin = ObjectTextToBinary(input);
      if (!write_file(out_path, bin.data(), bin.size())) {
        std::cerr << out_path << ": cannot write file\n";
        return 1;
      }
    } else {
      const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
      const std::string text = ObjectBinaryToText(std::span(bytes, input.size()));
      if (!write_file(out_path, text.data(), text.size())) {
        std::cerr << out_path << ": cannot write file\n";
        return 1;
      }
    }
  } catch (const EParserError& e) {
    std::cerr << in_path << ":" << e.Line() << ":" << e.Column() << ": " << e.Reason() << "\n";
    return 1;
  } catch (const EReadError& e) {
    std::cerr << in_path << ": offset " << e.Offset() << ": " << e.Reason() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << in_path << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
