// textzine-image-pictures: PNG pictures of the reader's built-in images, as the standard text
// mode colours show them, for the documentation.
//
// usage: textzine-image-pictures OUTDIR
#include "app/images/Images.h"
#include "hosts/record/ScreenPicture.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs("usage: textzine-image-pictures OUTDIR\n"
                   "Writes a PNG picture of each built-in image into OUTDIR, in the standard\n"
                   "colours of text mode.\n",
                   stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("textzine-image-pictures " TEXTZINE_VERSION);
        return 0;
    }
    if (argc != 2) {
        std::fputs("usage: textzine-image-pictures OUTDIR\n", stderr);
        return 2;
    }
    // A folder whose name starts with a dash is written as ./-name.
    if (argv[1][0] == '-') {
        std::fprintf(stderr,
                     "textzine-image-pictures: unknown option %s (textzine-image-pictures --help "
                     "tells more)\n",
                     argv[1]);
        return 2;
    }
    ScreenFont font;
    std::string error;
    if (!LoadScreenFont(DefaultScreenFont, font, error)) {
        std::fprintf(stderr, "textzine-image-pictures: %s\n", error.c_str());
        return 1;
    }
    const PictureColours colours = DefaultPictureColours();
    for (const BuiltInImage& image : BuiltInImages) {
        const std::string path = std::string(argv[1]) + "/" + image.name + ".png";
        if (!WritePng(path, DrawCells(image.cells, image.rows, colours, font), error)) {
            std::fprintf(stderr, "textzine-image-pictures: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
