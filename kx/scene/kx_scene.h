// Unit kx_scene: the scene framework's picture (TkxBitmap), colour helpers, picture codec, scene
// objects with their live registry, animations and their frame timer, and the scene's value
// encodings.
#pragma once

#include "kx/animation/kx_scene_animation.h"
#include "kx/core/kx_scene_color.h"
#include "kx/core/kx_scene_encodings.h"
#include "kx/core/kx_scene_types.h"
#include "kx/picture/kx_scene_bitmap.h"
#include "kx/picture/kx_scene_codec.h"
#include "kx/scene/kx_scene_bitmap_object.h"
#include "kx/scene/kx_scene_object.h"
