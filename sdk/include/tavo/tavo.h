#pragma once
// The service library's public face: the exports the game imports at load.

#define TAVO_EXPORT extern "C" __attribute__((visibility("default")))
