// The browser host's fixed places in the page's file system.
#pragma once

// The font the page fetched, as a PSF file.
inline constexpr const char* BrowserFontPath = "/font.psf";
