/*
 * Draws by one plain copy; rows below the image keep their contents.
 */
#include "app/images/Images.h"

#include "toolkit/machine/Machine.h"

#include <cstring>

void DrawImage(const uint8_t* image, int rows) {
    std::memcpy(textMemory, image, static_cast<size_t>(rows) * 160);
}
