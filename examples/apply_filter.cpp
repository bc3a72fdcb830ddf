// Applies one filter of the effects library to a picture file:
//   apply_filter IN OUT [FILTER [PARAMETER VALUE]]
// for example: apply_filter photo.png swirled.png Swirl Strength 30
#include <kx/kx_startup.h>
#include <kx/picture/kx_scene_bitmap.h>
#include <qf/qf_core.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: apply_filter IN OUT [FILTER [PARAMETER VALUE]]\n");
    return 2;
  }
  kxStartup();  // the filters, the shader device and the scene bitmap's adapter
  int status = 0;
  try {
    TkxBitmap picture;
    picture.LoadFromFile(argv[1]);  // a file that is not there leaves the bitmap empty
    if (picture.Width() == 0) throw std::runtime_error(std::string(argv[1]) + ": no picture");
    const std::string name = argc > 3 ? argv[3] : "Swirl";
    std::unique_ptr<TqfFilter> filter = CreateFilterByName(name);
    if (!filter) throw std::runtime_error("no filter named " + name);
    if (argc > 5) filter->SetValue(argv[4], std::stod(argv[5]));
    filter->SetBitmap("Input", &picture);
    auto* output = static_cast<TkxBitmap*>(filter->GetBitmap("Output"));  // runs the filter
    if (!output) throw std::runtime_error(name + " gave no output");
    output->SaveToFile(argv[2]);  // the format follows the extension
  } catch (const std::exception& e) {
    std::fprintf(stderr, "apply_filter: %s\n", e.what());
    status = 1;
  }
  kxShutdown();
  return status;
}
