// The effects library's built-in picture resources (the cloud noise texture "CLOUDS").
#pragma once

// Adds them to the resource table; once only, later calls do nothing. Unit initialisation.
void qfRegisterLumoraResources();
