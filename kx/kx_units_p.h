// The scene framework's unit start-up and shut-down functions, private to the library: only the
// start-up table in kx_startup.cpp calls them (and tests that start one unit on its own).
#pragma once

// scene: registers TkxObject and TkxBitmapObject; the finalisation empties the scene-object
// registry and unregisters them.
void kxSceneObjectInitialize();
void kxSceneObjectFinalize();
// scene: registers the scene host (TkxScene) and style resources (TkxResources).
void kxSceneHostInitialize();
// scene: registers TkxEffect with the class registry.
void kxSceneEffectInitialize();

// canvas: selects the cairo canvas as the default canvas class. Fonts are set up when text is
// first laid out or measured (the Tahoma folder added to fontconfig before pango's font map).
void kxCanvasCairoInitialize();
void kxCanvasCairoFinalize();

// shapes: registers the shapes, text, image and selection point with the class registry and as
// scene objects.
void kxObjectsInitialize();

// effects: registers the six built-in effects under "Effects".
void kxEffectsInitialize();

// animation: registers the float animation under "Animations"; the finalisation frees the frame
// timer.
void kxAniInitialize();
void kxAniFinalize();
// animation: registers the colour, gradient, rectangle, bitmap, bitmap strip, key-frame, path
// and path-switch animations.
void kxAniClassesInitialize();

// controls: registers the control classes and the default style resource, which is read on its
// first need; the finalisation drops the default style.
void kxControlsInitialize();
void kxControlsFinalize();
// controls: the track classes, and the scroll box and list box classes.
void kxTrackControlsInitialize();
void kxScrollBoxInitialize();
// controls: registers the colour controls under "Colors".
void kxColorsInitialize();
// controls: registers the single-line text box under "Controls".
void kxEditInitialize();

// lumora: registers TqfKXBitmapAdapter after the toolkit's adapters; the finalisation
// unregisters it.
void kxLumoraInitialize();
void kxLumoraFinalize();
// lumora: makes one wrapper class per registered filter and registers each under "QF " and its
// filter category, the categories in the reverse of their registration order.
void kxLumoraEffectsInitialize();
