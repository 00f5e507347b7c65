// The streamable classes of the library: the components a macro form's file
// may hold.
#pragma once

// Registers TXMLFields and TXMLFile with the class registry (idempotent).
void RegisterXMLDataClasses();
