// The class registry entries of the data-aware controls, the data grids,
// the dataset actions and the RX pack's data-aware classes. Programs call it
// once at start (after the widget layer's RegisterVclClasses); the macro run
// time's streamable class list calls it as well. Registering again changes
// nothing.
#pragma once

void RegisterDBControlClasses();
