// Start-up of the animation classes beyond the float animation: colour, gradient, rectangle,
// bitmap, bitmap strip, key-frame, path and path-switch animations.
#pragma once

// Registers the classes with the class registry and as scene objects under "Animations".
void kxAniClassesInitialize();
