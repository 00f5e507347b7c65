// The text form of the library tables that the build writes (zlibsnap).
#pragma once

#include <cstddef>

extern const char kLibrarySnapshot[];
extern const std::size_t kLibrarySnapshotSize;
