// A tiny library for the module-loading tests.
extern "C" __attribute__((visibility("default"))) int zorvTestAdd(int a, int b) { return a + b; }
extern "C" int zorvTestHidden() { return 1; }
