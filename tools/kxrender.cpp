// kxrender: renders a stored scene description (text or binary form) into a PNG picture,
// headless, for people checking a layout and for tests.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "kx/kx_scene.h"
#include "kx/kx_scene_canvas.h"
#include "kx/kx_scene_visual.h"
#include "kx/kx_startup.h"
#include "tk/tk_classes_filer.h"
#include "tk/tk_classes_text.h"

namespace {

int usage() {
  std::cerr << "usage: kxrender IN OUT.png [--size WxH]\n";
  return 1;
}

bool parse_size(const char* text, int& w, int& h) {
  char x = 0;
  char tail = 0;
  return std::sscanf(text, "%d%c%d%c", &w, &x, &h, &tail) == 3 && (x == 'x' || x == 'X') && w > 0 &&
         h > 0 && w <= 16384 && h <= 16384;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) return usage();
  const std::string in_path = argv[1];
  const std::string out_path = argv[2];
  int width = 0, height = 0;
  if (argc == 5) {
    if (std::strcmp(argv[3], "--size") != 0 || !parse_size(argv[4], width, height)) return usage();
  }

  std::ifstream in(in_path, std::ios::binary);
  if (!in) {
    std::cerr << in_path << ": cannot read file\n";
    return 1;
  }
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  try {
    InitializeSystem();
    std::vector<uint8_t> binary;
    if (data.rfind("TPF0", 0) == 0)
      binary.assign(data.begin(), data.end());
    else
      binary = ObjectTextToBinary(data);
    TReader reader(binary);
    std::unique_ptr<TComponent> root(reader.ReadRootComponent(nullptr));
    auto* visual = dynamic_cast<TkxVisualObject*>(root.get());
    if (!visual) {
      std::cerr << in_path << ": the root is not a visual object\n";
      return 1;
    }
    if (width > 0) {
      visual->SetWidth(static_cast<float>(width));
      visual->SetHeight(static_cast<float>(height));
    }
    const int w = static_cast<int>(visual->Width() + 0.5f),
              h = static_cast<int>(visual->Height() + 0.5f);
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) {
      std::cerr << in_path << ": the root's size " << w << " x " << h << " cannot be rendered\n";
      return 1;
    }
    TkxBitmap picture(w, h);
    TkxCanvas* canvas = picture.Canvas();
    if (!canvas || !canvas->BeginScene()) {
      std::cerr << "no canvas back end\n";
      return 1;
    }
    // The root is drawn at the picture's origin, wherever its position puts it in a parent.
    visual->PaintTo(*canvas,
                    TkxMatrix::Translation(-visual->Position()->X(), -visual->Position()->Y()));
    canvas->EndScene();
    picture.SaveToFile(out_path);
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
  FinalizeSystem();
  return 0;
}
