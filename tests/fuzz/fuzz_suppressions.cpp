// Linked into every libFuzzer program (the replay programs carry the same in
// replay_main.cpp). The font library keeps caches it fills the first time a
// font is asked for and never frees; they are not leaks of ours, and without
// this the leak check after an input that first touches a font stops the run.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
