// The two pictures of the demonstration window, built into the program as resources "SOURCE"
// (600 x 447 PNG with alpha) and "TARGET" (260 x 193 JPEG).
#pragma once

// Registers the two resources; once only, later calls do nothing.
void RegisterQfshowPictures();
