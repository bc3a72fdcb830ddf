// The canvas back end over cairo and pango: the unit that makes it the default canvas class.
#pragma once

// Adds the Tahoma folder to fontconfig (before pango's first font map) and selects the cairo
// canvas as the default canvas class.
void kxCanvasCairoInitialize();
void kxCanvasCairoFinalize();
