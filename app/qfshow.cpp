// qfshow entry point: starts the system, shows the main window and runs the event loop.
//
//   qfshow [PICTURE]
//
// PICTURE replaces the built-in source picture; --help lists what the window does. When QFSHOW_DUMP
// names a file, the scene's state is written there as text when the window closes (SIGTERM closes
// it too).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/main.h"
#include "kx/kx_startup.h"
#include "tk/tk_files.h"

namespace {

constexpr const char* kUsage =
    "usage: qfshow [PICTURE]\n"
    "\n"
    "Shows the effects of the library on a picture: the built-in one, or PICTURE (PNG, JPEG,\n"
    "BMP, TIFF or GIF). Choose a category and an effect on the left; the rows below set its\n"
    "parameters, the handles on the picture its points.\n"
    "\n"
    "  drop a picture file on the window   open it in place of the current one\n"
    "  drop a recipe file (.json) on it    run its steps on the picture, as kept steps\n"
    "  Ctrl+Enter (or the Apply button)    keep the result as the new source, as a step\n"
    "  Ctrl+Z                              undo the last step kept\n"
    "  Ctrl+Shift+Z, Ctrl+Y                redo it\n"
    "  Ctrl+E                              export the steps as a recipe beside the picture\n"
    "                                      (NAME-recipe.json; never over an existing file)\n"
    "  Ctrl+S                              save the result as PNG beside the picture\n"
    "                                      (NAME-EFFECT.png; never over an existing file)\n"
    "  Ctrl+wheel, + and -                 zoom in and out\n"
    "  0                                   fit the picture to the window\n"
    "  1                                   show the picture at its own size\n"
    "  wheel, Shift+wheel                  scroll a zoomed picture down or sideways\n"
    "  middle button drag, Space + drag    pan a zoomed picture (or drag its scroll bars)\n"
    "  hold \\ (or the Source button)       show the source picture in place of the result\n"
    "  Escape                              stop a benchmark; close a message\n"
    "  Enter                               close a message\n"
    "  Tab, Shift+Tab                      move the focus between the controls\n";

void write_dump(const TfrmMain& window) {
  const char* path = std::getenv("QFSHOW_DUMP");
  if (!path || !*path) return;
  const std::string text = window.DumpScene();
  try {
    WriteFileSafely(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qfshow: %s\n", e.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 ||
      (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))) {
    std::fputs(kUsage, argc > 2 ? stderr : stdout);
    return argc > 2 ? 2 : 0;
  }
  int status = 0;
  try {
    kxStartup();
    tkFormsStartup();
    mainInitialize();
    TApplication& app = TApplication::Instance();
    app.Initialize();
    {
      TfrmMain window;
      app.MainForm = &window;
      window.Show();
      if (argc == 2) {
        // A picture that does not read is reported in the window; the built-in one stays.
        try {
          window.OpenPicture(argv[1]);
        } catch (const std::exception& e) {
          window.ShowMessage(e.what());
        }
      }
      // SDL turns SIGTERM and SIGINT into a quit event: the loop ends as when the window closes.
      app.Run();
      write_dump(window);
    }
    app.Shutdown();
  } catch (const ENoDisplay& e) {
    std::fprintf(stderr, "%s\n", e.what());
    status = 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qfshow: %s\n", e.what());
    status = 1;
  }
  kxShutdown();
  return status;
}
