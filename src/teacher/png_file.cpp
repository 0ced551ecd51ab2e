// SPDX-License-Identifier: MIT
#include "teacher/png_file.h"

#include <png.h>

#include <cstddef>

namespace grating {
namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* bytes = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
  bytes->insert(bytes->end(), data, data + length);
}

void NoFlush(png_structp) {}

// libpng reports its errors by a long jump back here; nothing with a destructor lives between
// the jump's two ends.
bool WriteImage(png_structp png, png_infop info, const Framebuffer& frame,
                const png_color* colours, int scale, png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  const auto width = static_cast<png_uint_32>(kScreenWidth * scale);
  const auto height = static_cast<png_uint_32>(kScreenHeight * scale);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, colours, kColourCount);
  png_write_info(png, info);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      for (int k = 0; k < scale; ++k) row[x * scale + k] = frame.At(x, y);
    }
    for (int k = 0; k < scale; ++k) png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

std::optional<std::vector<unsigned char>> EncodePng(const Framebuffer& frame,
                                                    const Palette& palette, int scale) {
  if (scale < kSmallestScale || scale > kLargestScale) return std::nullopt;
  png_color colours[kColourCount];
  for (int i = 0; i < kColourCount; ++i) {
    const Rgb& rgb = palette[static_cast<std::size_t>(i)];
    colours[i] = png_color{rgb.red, rgb.green, rgb.blue};
  }
  std::vector<unsigned char> bytes;
  std::vector<png_byte> row(static_cast<std::size_t>(kScreenWidth * scale));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  bool written = false;
  if (info != nullptr) {
    png_set_write_fn(png, &bytes, AppendBytes, NoFlush);
    written = WriteImage(png, info, frame, colours, scale, row.data());
  }
  png_destroy_write_struct(&png, &info);
  if (!written) return std::nullopt;
  return bytes;
}

}  // namespace grating
