// Pictures of the text screen as PNG files: the cells drawn as a VGA shows them
// (hosts/common/CellDrawing.h), written with libpng.
#pragma once

#include "hosts/common/CellDrawing.h"

#include <string>

bool WritePng(const std::string& path, const ScreenPicture& picture, std::string& error);
