// Bytes allocated through operator new in the runtime test program, so that a
// test can tell a text grown in place from one copied at every step. The
// counting operator new lives in allocatedbytes.cpp, a unit of its own, so that
// no caller inlines it next to the matching free.
#pragma once
#include <cstddef>

std::size_t AllocatedBytes();
