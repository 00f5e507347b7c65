// The class registry entries of the component packs (RX, RALib, charts,
// Flash): every class a form file may hold. The programs and the run time's
// streamable class list call RegisterPackClasses once at start; registering
// again changes nothing.
#pragma once

void RegisterPackClasses();
