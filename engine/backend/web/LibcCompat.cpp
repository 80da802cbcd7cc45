#include "engine/backend/web/LibcCompat.h"

#include <unistd.h>

extern "C" uint32_t arc4random(void) {
    uint32_t value = 0;
    // getentropy draws from crypto.getRandomValues; it cannot fail for 4 bytes.
    getentropy(&value, sizeof value);
    return value;
}
