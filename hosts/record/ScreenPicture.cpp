#include "hosts/record/ScreenPicture.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

bool WritePng(const std::string& path, const ScreenPicture& picture, std::string& error) {
    if (picture.width <= 0 || picture.height <= 0) {
        error = path + ": the picture is empty";
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = path + ": cannot write: " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        error = path + ": out of memory";
        return false;
    }
    std::vector<png_bytep> rowPointers(static_cast<size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y) {
        rowPointers[static_cast<size_t>(y)] = const_cast<png_bytep>(
            picture.pixels.data() + static_cast<size_t>(y) * picture.width * 3);
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        error = path + ": libpng could not write the picture";
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rowPointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0) {
        error = path + ": cannot write: " + std::strerror(errno);
        return false;
    }
    return true;
}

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
    bytes.resize(written ? size : 0);
    return written;
}
