// The registration hubs: every library enters its built-in functions,
// methods and properties, event types and named constants into the tables
// of a Runner (when a task's macro engine starts) or of a Compiler (when one
// is created), always in the same order, so that both number the built-ins
// alike. Also the named constants and the classes macro forms may contain.
#pragma once

class Runner;
class Compiler;
class TResConstList;

// Fills the Runner's built-in table, event types and named constants. The
// host-functions flag reaches the general function library only; the main
// program passes true. A duplicate name raises its table's error; nothing is
// caught.
void RegisterRunnerLibraries(Runner* runner, bool hostFunctions);
// The same for a Compiler, which also receives the builder classes and the
// type tree. The libraries are registered once per process (and setting of
// the flag) into finished tables that every compiler whose library tables
// are still empty then shares; a compiler holding names already receives
// the registrations into its own tables.
void RegisterCompilerLibraries(Compiler* compiler, bool hostFunctions);
// The 177 named constants of the macro language.
void RegisterConstants(TResConstList* list);
// Registers the component classes a macro form file may contain and a
// module's global variable may be created from, with the class registry.
// Registering them again changes nothing.
void RegisterStreamableClasses();
