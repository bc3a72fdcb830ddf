// qfshow entry point: starts the system, shows the main window and runs the event loop.
//
//   qfshow [PICTURE]
//
// PICTURE replaces the built-in source picture. When QFSHOW_DUMP names a file, the scene's
// state is written there as text when the window closes (SIGTERM closes it too).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/main.h"
#include "kx/kx_startup.h"
#include "tk/tk_files.h"

namespace {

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
    std::fprintf(argc > 2 ? stderr : stdout, "usage: qfshow [PICTURE]\n");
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
