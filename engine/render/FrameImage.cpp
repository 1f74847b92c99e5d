/*
 * Reads single pixels of a captured frame as 0..1 colours and writes whole frames as PNG files.
 */
#include "engine/render/detail/Renderer.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <stdexcept>

namespace engine {

Color FrameImage::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) throw std::out_of_range("Image::At: pixel outside the image");
    // Four bytes per pixel, row by row: in an image 10 wide, pixel (3, 2) starts at byte 92.
    size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
    return {float(pixels[i]) / 255.0f, float(pixels[i + 1]) / 255.0f, float(pixels[i + 2]) / 255.0f, float(pixels[i + 3]) / 255.0f};
}

bool WritePng(const std::string& path, const FrameImage& image) {
    // The writer reads width * height * 4 bytes, so the buffer must match exactly.
    if (image.width <= 0 || image.height <= 0 || image.pixels.size() != size_t(image.width) * size_t(image.height) * 4)
        return false;
    return stbi_write_png(path.c_str(), image.width, image.height, 4, image.pixels.data(), image.width * 4) != 0;
}

}
