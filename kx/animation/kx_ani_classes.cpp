// Registration of the animation classes beyond the float animation.
#include "kx/kx_units_p.h"

#include "kx/animation/kx_ani_bitmap.h"
#include "kx/animation/kx_ani_color.h"
#include "kx/animation/kx_ani_gradient.h"
#include "kx/animation/kx_ani_keys.h"
#include "kx/animation/kx_ani_path.h"
#include "kx/animation/kx_ani_rect.h"

// Registers the animation classes beyond the float one under the same "Animations" name that
// kxAniInitialize uses for TkxFloatAnimation; a class added to the included headers must also be
// listed here to be registered with them.
void kxAniClassesInitialize() {
  RegisterKXObjects(
      "Animations",
      {&TkxColorAnimation::Class, &TkxGradientAnimation::Class, &TkxRectAnimation::Class,
       &TkxBitmapAnimation::Class, &TkxBitmapListAnimation::Class, &TkxColorKeyAnimation::Class,
       &TkxFloatKeyAnimation::Class, &TkxPathAnimation::Class, &TkxPathSwitcher::Class});
}
