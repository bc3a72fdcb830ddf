// Unit kx_scene: the scene framework's picture (TkxBitmap), colour helpers and picture codec.
#pragma once

#include "kx/kx_scene_bitmap.h"
#include "kx/kx_scene_codec.h"
#include "kx/kx_scene_color.h"
