// Registration of the library's data-aware controls, report lookups and
// small controls for form files and FindClass.
#pragma once

// Enters every streamable class of the library's controls into the class
// registry. Call once at start, after RegisterDBControlClasses(); calling it
// again changes nothing.
void RegisterDataAwareControlClasses();
