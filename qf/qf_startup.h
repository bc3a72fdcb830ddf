// Start-up and shut-down of the effects library: every unit's initialisation in its fixed order.
#pragma once

// Runs the effects library's unit initialisations once, in order: the shader device classes and
// the built-in resources, the filter units, then the shader device and qf_core. A second call
// does nothing until qfShutdown.
void qfStartup();
// Runs the finalisations in reverse order: no device, no filters, no adapters afterwards.
void qfShutdown();
