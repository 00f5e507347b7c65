// The class registry entries of the data-table components, so that form
// files and the macro bindings can create them by class name.
#pragma once

void RegisterTableClasses();
