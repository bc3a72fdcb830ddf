// The scene framework's table of unit initialisations, in the order the units depend on each
// other; the effects library's own table runs first.
#include "kx/kx_startup.h"

#include "kx/animation/kx_ani.h"
#include "kx/controls/kx_colors.h"
#include "kx/controls/kx_controls.h"
#include "kx/effects/kx_effects.h"
#include "kx/kx_units_p.h"
#include "kx/lumora/kx_lumora.h"
#include "kx/lumora/kx_lumora_effects.h"
#include "kx/scene/kx_scene_effect.h"
#include "kx/scene/kx_scene_object.h"
#include "kx/shapes/kx_objects.h"
#include "qf/qf_startup.h"
#include "tk/tk_classes_component.h"
#include "tk/tk_timers.h"
#include "tk/tk_units.h"

namespace {

// Units register their classes from here, never from static initialisers, so the order of the
// registries is exactly the order of the tables.
const TUnit kUnits[] = {
    // 1. the toolkit's class registry (emptied last), the effects library, the toolkit's timers
    {"tk_classes", nullptr, ClearClassRegistry},
    {"lumora", qfStartup, qfShutdown},
    {"tk_timers", tkTimersInitialize, nullptr},
    // 2. scene framework units
    {"kx_scene_object", kxSceneObjectInitialize, kxSceneObjectFinalize},
    {"kx_canvas_cairo", kxCanvasCairoInitialize, kxCanvasCairoFinalize},
    {"kx_objects", kxObjectsInitialize, nullptr},
    {"kx_scene_effect", kxSceneEffectInitialize, nullptr},
    {"kx_effects", kxEffectsInitialize, nullptr},
    {"kx_ani", kxAniInitialize, kxAniFinalize},
    {"kx_ani_classes", kxAniClassesInitialize, nullptr},
    {"kx_scene_host", kxSceneHostInitialize, nullptr},
    {"kx_controls", kxControlsInitialize, kxControlsFinalize},
    {"kx_controls_track", kxTrackControlsInitialize, nullptr},
    {"kx_controls_scrollbox", kxScrollBoxInitialize, nullptr},
    {"kx_colors", kxColorsInitialize, nullptr},
    {"kx_edit", kxEditInitialize, nullptr},
    // 3. kx_lumora
    {"kx_lumora", kxLumoraInitialize, kxLumoraFinalize},
    {"kx_lumora_effects", kxLumoraEffectsInitialize, nullptr},
};

TUnitTable& table() {
  static TUnitTable units(kUnits);
  return units;
}

}  // namespace

void kxStartup() {
  table().Initialize();
}

void kxShutdown() {
  table().Finalize();
}
