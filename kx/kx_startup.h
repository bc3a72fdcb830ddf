// Start-up and shut-down of the whole system: every unit's initialisation in its fixed order.
#pragma once

// Runs every unit's initialisation once, in order: the effects library's start-up (qfStartup),
// the toolkit's timers, the scene framework, and kx_lumora. A second call does nothing until
// kxShutdown. Programs with windows start the forms layer (tkFormsStartup) themselves.
void kxStartup();
// Runs the finalisations in reverse order.
void kxShutdown();
