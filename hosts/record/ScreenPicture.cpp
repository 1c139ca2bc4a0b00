/*
 * Encodes a picture as PNG in memory, then hands the bytes to WriteNewFile. WritePng goes through
 * EncodePng first, so a picture that cannot be encoded never reaches the file step, and its error
 * gets the path in front.
 */
#include "hosts/record/ScreenPicture.h"

#include "hosts/common/SafeFiles.h"

#include <png.h>

#include <vector>

bool EncodePng(const ScreenPicture& picture, std::vector<uint8_t>& bytes, std::string& error) {
    if (picture.width <= 0 || picture.height <= 0) {
        error = "the picture is empty";
        return false;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size needed. The row stride of 0 means tightly
    // packed rows: 80 RGB pixels take 240 bytes.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.pixels.data(), 0, nullptr)) {
        error = std::string("libpng could not write the picture: ") + image.message;
        png_image_free(&image);
        return false;
    }
    bytes.resize(size);
    const bool written = png_image_write_to_memory(&image, bytes.data(), &size, 0,
                                                   picture.pixels.data(), 0, nullptr) != 0;
    if (!written) error = std::string("libpng could not write the picture: ") + image.message;
    png_image_free(&image);
    // Keeps just the bytes written; a failed write leaves the vector empty.
    bytes.resize(written ? size : 0);
    return written;
}

bool WritePng(const std::string& path, const ScreenPicture& picture, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!EncodePng(picture, bytes, error)) {
        error = PrintableText(path) + ": " + error;
        return false;
    }
    return WriteNewFile(path, bytes, {}, error);
}
