// kx_ani: registration of the animation classes and release of the frame timer at shut-down.
#include "kx/kx_ani.h"

void kxAniInitialize() {
  RegisterClasses({&TkxAnimation::Class});
  RegisterKXObjects("Animations", {&TkxFloatAnimation::Class});
}

void kxAniFinalize() {
  TkxAniThread::Release();
}
