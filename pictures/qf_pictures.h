// The two demonstration pictures, built in as resources "SOURCE" (600 x 447 PNG with alpha) and
// "TARGET" (260 x 193 JPEG): the demonstration window shows them, the tools default to them.
#pragma once

// Registers the two resources; once only, later calls do nothing.
void qfRegisterDemoPictures();
