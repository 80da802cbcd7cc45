#pragma once
// What the web build's C library lacks and the game takes from the C library:
// arc4random, the system's random source (the browser's crypto random there).

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif
uint32_t arc4random(void);
#ifdef __cplusplus
}
#endif
