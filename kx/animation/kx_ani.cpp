// kx_ani: registration of the animation classes and release of the frame timer at shut-down.
#include "kx/animation/kx_ani.h"

#include "kx/kx_units_p.h"

void kxAniInitialize() {
  RegisterClasses({&TkxAnimation::Class});
  RegisterKXObjects("Animations", {&TkxFloatAnimation::Class});
}

void kxAniFinalize() {
  TkxAniThread::Release();
}
