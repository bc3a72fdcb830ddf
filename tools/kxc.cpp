// kxc: converts component streams between their text form (.kxt) and the binary "TPF0" form.
//
// In text2bin, a binary value may name a file instead of spelling its bytes: {@pictures/a.png}
// takes the file's bytes, and {@style.kxt} the binary form of another text (expanded the same
// way). Paths are relative to the folder of the text that names them. Large pictures thus stay
// in their own files while the description that holds them stays readable.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "tk/tk_classes_text.h"
#include "tk/tk_files.h"

namespace {

std::string hex_of(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// A named file that cannot be read, reported as FILE:LINE:COL like a parser error.
struct TIncludeError {
  std::string Where;
  std::string Message;
};

std::vector<uint8_t> compile_text(const std::filesystem::path& file, int depth);

// The text with every "{@path}" replaced by "{hex digits}". The digits stay on the line of the
// reference, so the parser's line numbers still match the file.
std::string expand_includes(const std::string& text, const std::filesystem::path& file, int depth) {
  std::string out;
  size_t line = 1, line_start = 0, pos = 0;
  for (;;) {
    const size_t at = text.find("{@", pos);
    for (size_t i = pos; i < std::min(at, text.size()); ++i)
      if (text[i] == '\n') ++line, line_start = i + 1;
    if (at == std::string::npos) break;
    const size_t close = text.find('}', at);
    const std::string where =
        file.string() + ":" + std::to_string(line) + ":" + std::to_string(at - line_start + 1);
    if (close == std::string::npos || text.find('\n', at) < close)
      throw TIncludeError{where, "'}' expected after the file name"};
    const std::filesystem::path named = file.parent_path() / text.substr(at + 2, close - at - 2);
    std::vector<uint8_t> bytes;
    try {
      bytes = named.extension() == ".kxt" ? compile_text(named, depth + 1)
                                          : ReadFileBytes(named.string());
    } catch (const EStreamError& e) {
      throw TIncludeError{where, e.what()};
    }
    out.append(text, pos, at - pos);
    out += '{';
    out += hex_of(bytes);
    out += '}';
    pos = close + 1;
  }
  out.append(text, pos, std::string::npos);
  return out;
}

std::vector<uint8_t> compile_text(const std::filesystem::path& file, int depth) {
  // A text that names itself, directly or not, would never end.
  if (depth > 8) throw TIncludeError{file.string(), "files named inside each other too deeply"};
  const std::vector<uint8_t> input = ReadFileBytes(file.string());
  const std::string text = expand_includes(std::string(input.begin(), input.end()), file, depth);
  try {
    return ObjectTextToBinary(text);
  } catch (const EParserError& e) {
    throw TIncludeError{
        file.string() + ":" + std::to_string(e.Line()) + ":" + std::to_string(e.Column()),
        e.Reason()};
  }
}

// A usage error exits 2, as with every tool of the project; 1 is a file or stream that failed.
int usage() {
  std::cerr << "usage: kxc text2bin IN OUT\n"
               "       kxc bin2text IN OUT\n"
               "exit status: 0 done, 1 a file or stream failed, 2 usage\n";
  return 2;
}

// The conversion; main adds the check of standard output.
int run(int argc, char** argv) {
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
        output = ObjectTextToBinary(
            expand_includes(std::string(input.begin(), input.end()), in_path, 0));
      } else {
        const std::string text = ObjectBinaryToText(std::span(input));
        output.assign(text.begin(), text.end());
      }
    } catch (const TIncludeError& e) {
      std::cerr << e.Where << ": " << e.Message << "\n";
      return 1;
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

}  // namespace

int main(int argc, char** argv) {
  // First, before any thread starts: an interrupted conversion leaves no partial file.
  RemoveTemporaryFilesOnSignals();
  return FinishStandardOutput("kxc", run(argc, argv));
}
