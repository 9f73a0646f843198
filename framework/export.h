// Marks the library's exported names: the eight component entry points, nothing else.
#pragma once
#if defined(_WIN32)
#define PELLOQUIN_EXPORT __declspec(dllexport)
#else
#define PELLOQUIN_EXPORT __attribute__((visibility("default")))
#endif
