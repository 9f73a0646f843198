// Marks the stand-in's exported names (the framework's three entries and the control interface).
#pragma once
#if defined(_WIN32)
#define KT_EXPORT __declspec(dllexport)
#else
#define KT_EXPORT __attribute__((visibility("default")))
#endif
