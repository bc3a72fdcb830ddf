// Start-up and shut-down of the whole system: every unit's initialisation in its fixed order.
#pragma once

// Runs every unit's initialisation once, in order: the toolkit, the picture adapters and shader
// device classes, the filter units, the shader device and qf_core, the scene framework, and
// kx_lumora. A second call does nothing until FinalizeSystem.
void InitializeSystem();
// Runs the finalisations in reverse order.
void FinalizeSystem();
