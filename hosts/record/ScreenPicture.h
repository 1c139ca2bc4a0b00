// Pictures of the text screen as PNG files: the cells drawn as a VGA shows them
// (hosts/common/CellDrawing.h), written with libpng.
#pragma once

#include "hosts/common/CellDrawing.h"

#include <cstdint>
#include <string>
#include <vector>

bool WritePng(const std::string& path, const ScreenPicture& picture, std::string& error);
// The PNG file's bytes, for a caller that writes them itself.
bool EncodePng(const ScreenPicture& picture, std::vector<uint8_t>& bytes, std::string& error);
