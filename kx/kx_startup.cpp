// The one table of unit initialisations, in the order the units depend on each other.
#include "kx/kx_startup.h"

#include "kx/kx_ani.h"
#include "kx/kx_ani_classes.h"
#include "kx/kx_canvas_cairo.h"
#include "kx/kx_colors.h"
#include "kx/kx_controls.h"
#include "kx/kx_effects.h"
#include "kx/kx_lumora.h"
#include "kx/kx_lumora_effects.h"
#include "kx/kx_objects.h"
#include "kx/kx_scene_effect.h"
#include "kx/kx_scene_object.h"
#include "qf/qf_cat_blur.h"
#include "qf/qf_cat_color.h"
#include "qf/qf_cat_color_adjust.h"
#include "qf/qf_cat_composite.h"
#include "qf/qf_cat_distortion.h"
#include "qf/qf_cat_generator.h"
#include "qf/qf_cat_geometry.h"
#include "qf/qf_cat_style.h"
#include "qf/qf_cat_tiles.h"
#include "qf/qf_cat_transition.h"
#include "qf/qf_core.h"
#include "qf/qf_resources.h"
#include "qf/qf_shader.h"
#include "qf/qf_shader_cpu.h"
#include "qf/qf_shader_gl.h"
#include "tk/tk_classes_component.h"
#include "tk/tk_forms.h"
#include "tk/tk_units.h"

namespace {

// Filter units register themselves from here, never from static initialisers, so the order of
// categories in the registry is exactly the order of this table.
const TUnit kUnits[] = {
    // 1. toolkit units
    {"tk_classes", nullptr, ClearClassRegistry},
    {"tk_forms", tkFormsInitialize, nullptr},
    // 2. picture adapters and shader device classes
    {"qf_shader_cpu", qfShaderCPUInitialize, qfShaderCPUFinalize},
    {"qf_shader_gl", qfShaderGLInitialize, qfShaderGLFinalize},
    {"qf_resources", qfRegisterLumoraResources, nullptr},
    // 3. filter units: blur, geometry, transition, color, color adjust, composite, generator,
    //    style, tiles, distortion
    {"qf_cat_blur", qfCatBlurInitialize, nullptr},
    {"qf_cat_geometry", qfCatGeometryInitialize, nullptr},
    {"qf_cat_transition", qfCatTransitionInitialize, nullptr},
    {"qf_cat_color", qfCatColorInitialize, nullptr},
    {"qf_cat_color_adjust", qfCatColorAdjustInitialize, nullptr},
    {"qf_cat_composite", qfCatCompositeInitialize, nullptr},
    {"qf_cat_generator", qfCatGeneratorInitialize, nullptr},
    {"qf_cat_style", qfCatStyleInitialize, nullptr},
    {"qf_cat_tiles", qfCatTilesInitialize, nullptr},
    {"qf_cat_distortion", qfCatDistortionInitialize, nullptr},
    // 4. the shader device singleton, then qf_core
    {"qf_shader", qfShaderInitialize, qfShaderFinalize},
    {"qf_core", nullptr, qfCoreFinalize},
    // 5. scene framework units
    {"kx_scene_object", kxSceneObjectInitialize, kxSceneObjectFinalize},
    {"kx_canvas_cairo", kxCanvasCairoInitialize, kxCanvasCairoFinalize},
    {"kx_objects", kxObjectsInitialize, nullptr},
    {"kx_scene_effect", kxSceneEffectInitialize, nullptr},
    {"kx_effects", kxEffectsInitialize, nullptr},
    {"kx_ani", kxAniInitialize, kxAniFinalize},
    {"kx_ani_classes", kxAniClassesInitialize, nullptr},
    {"kx_controls", kxControlsInitialize, kxControlsFinalize},
    {"kx_colors", kxColorsInitialize, nullptr},
    // 6. kx_lumora
    {"kx_lumora", kxLumoraInitialize, kxLumoraFinalize},
    {"kx_lumora_effects", kxLumoraEffectsInitialize, nullptr},
};

}  // namespace

void InitializeSystem() {
  InitializeUnits(kUnits);
}

void FinalizeSystem() {
  FinalizeUnits();
}
