// The effects library's table of unit initialisations, in the order the units depend on each
// other.
#include "qf/qf_startup.h"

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
#include "tk/tk_units.h"

namespace {

// Filter units register themselves from here, never from static initialisers, so the order of
// categories in the registry is exactly the order of this table.
const TUnit kUnits[] = {
    // 1. shader device classes and the built-in resources
    {"qf_shader_cpu", qfShaderCPUInitialize, qfShaderCPUFinalize},
    {"qf_shader_gl", qfShaderGLInitialize, qfShaderGLFinalize},
    {"qf_resources", qfRegisterLumoraResources, nullptr},
    // 2. filter units: blur, geometry, transition, color, color adjust, composite, generator,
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
    // 3. the shader device singleton, then qf_core (whose finalisation empties the registries)
    {"qf_shader", qfShaderInitialize, qfShaderFinalize},
    {"qf_core", nullptr, qfCoreFinalize},
};

TUnitTable& table() {
  static TUnitTable units(kUnits);
  return units;
}

}  // namespace

void qfStartup() {
  table().Initialize();
}

void qfShutdown() {
  table().Finalize();
}
