// Shows a picture with a scene effect in a window:
//   show_effect PICTURE [EFFECT] [--first-frame OUT.png]      e.g. show_effect a.png Swirl
// With --first-frame it paints one frame, saves what the window shows and exits.
#include <kx/kx_startup.h>
#include <kx/lumora/kx_lumora_effects.h>
#include <kx/picture/kx_scene_bitmap.h>
#include <kx/scene/kx_scene_host.h>
#include <kx/shapes/kx_objects.h>
#include <tk/tk_forms.h>

#include <cstdio>
#include <stdexcept>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: show_effect PICTURE [EFFECT] [--first-frame OUT.png]\n");
    return 2;
  }
  std::string effect_name = "Swirl", first_frame;
  for (int i = 2; i < argc; ++i) {
    if (std::string(argv[i]) == "--first-frame" && i + 1 < argc)
      first_frame = argv[++i];
    else
      effect_name = argv[i];
  }
  int status = 0;
  try {
    kxStartup();
    tkFormsStartup();
    TApplication& app = TApplication::Instance();
    app.Initialize();
    {
      TkxBitmap picture;
      picture.LoadFromFile(argv[1]);  // a file that is not there leaves the bitmap empty
      if (picture.Width() == 0) throw std::runtime_error(std::string(argv[1]) + ": no picture");
      TForm form;
      form.SetCaption("show_effect: " + effect_name);
      form.SetClientWidth(picture.Width());
      form.SetClientHeight(picture.Height());
      auto* scene = new TkxScene(&form);  // owned by the form
      auto* image = new TkxImage(scene->Root());
      scene->Root()->AddObject(image);
      image->SetAlign(kaClient);
      image->SetBitmap(&picture);
      // Every filter is a scene effect class "Tkx<Filter>Effect"; an effect is a child object.
      TComponent* effect = CreateComponent(FindClass("Tkx" + effect_name + "Effect"), image);
      image->AddObject(dynamic_cast<TkxEffect*>(effect));
      app.MainForm = &form;
      form.Show();
      if (first_frame.empty()) {
        app.Run();
      } else {
        app.ProcessMessages();  // paints the first frame
        scene->Picture().SaveToFile(first_frame);
      }
    }
    app.Shutdown();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "show_effect: %s\n", e.what());
    status = 1;
  }
  kxShutdown();
  return status;
}
