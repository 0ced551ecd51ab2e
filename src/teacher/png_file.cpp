// SPDX-License-Identifier: MIT
#include "teacher/png_file.h"

#include <png.h>

#include <cstddef>

namespace grating {
namespace {

// Turns a framebuffer or an image of palette indices into the bytes of a PNG file in memory.
// EncodePng prepares the colours, texts and row buffer, and WriteImage passes them to libpng,
// which calls AppendBytes with each piece of output; the pointer given to png_set_write_fn leads
// it to the vector.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* bytes = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
  bytes->insert(bytes->end(), data, data + length);
}

// Memory needs no flushing, but a null function would make libpng fall back on its own, which
// treats the output pointer as a FILE.
void NoFlush(png_structp) {}

// libpng reports its errors by a long jump back here; nothing with a destructor lives between
// the jump's two ends.
bool WriteImage(png_structp png, png_infop info, const IndexedImage& image,
                const png_color* colours, const PngOptions& options, png_textp texts,
                int text_count, png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  const int scale = options.scale;
  const auto width = static_cast<png_uint_32>(image.width * scale);
  const auto height = static_cast<png_uint_32>(image.height * scale);
  // The header, palette, size and texts must all be set before png_write_info, which writes them
  // ahead of the pixels.
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, colours, kColourCount);
  if (options.pixels_per_metre != 0) {
    png_set_pHYs(png, info, options.pixels_per_metre, options.pixels_per_metre,
                 PNG_RESOLUTION_METER);
  }
  if (text_count > 0) png_set_text(png, info, texts, text_count);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // At scale 3 the pixel x = 2 fills bytes 6 to 8 of the row, and the finished row is then
      // written three times.
      for (int k = 0; k < scale; ++k) row[x * scale + k] = image.At(x, y);
    }
    for (int k = 0; k < scale; ++k) png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

IndexedImage ImageOf(const Framebuffer& frame) {
  IndexedImage image{kScreenWidth, kScreenHeight, std::vector<std::uint8_t>(Framebuffer::kPixelCount)};
  for (std::size_t i = 0; i < Framebuffer::kPixelCount; ++i) image.pixels[i] = frame.Pixel(i);
  return image;
}

std::optional<std::vector<unsigned char>> EncodePng(const IndexedImage& image,
                                                    const Palette& palette,
                                                    const PngOptions& options) {
  // Checked first, because the size of the row buffer depends on it.
  if (options.scale < kSmallestScale || options.scale > kLargestScale) return std::nullopt;
  png_color colours[kColourCount];
  for (int i = 0; i < kColourCount; ++i) {
    const Rgb& rgb = palette[static_cast<std::size_t>(i)];
    colours[i] = png_color{rgb.red, rgb.green, rgb.blue};
  }
  // libpng takes the texts as C strings that it does not change.
  std::vector<std::string> keywords;
  std::vector<std::string> values;
  for (const PngText& text : options.texts) {
    keywords.push_back(text.keyword);
    values.push_back(text.text);
  }
  std::vector<png_text> texts(options.texts.size());
  // The pointers are taken only now that both vectors are full: growing them could move the
  // strings. Both must also outlive WriteImage.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    texts[i] = png_text{};
    texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
    texts[i].key = keywords[i].data();
    texts[i].text = values[i].data();
    texts[i].text_length = values[i].size();
  }
  std::vector<unsigned char> bytes;
  // Owned here and not in WriteImage, so that a long jump skips no destructor.
  std::vector<png_byte> row(static_cast<std::size_t>(image.width * options.scale));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  bool written = false;
  if (info != nullptr) {
    png_set_write_fn(png, &bytes, AppendBytes, NoFlush);
    written = WriteImage(png, info, image, colours, options, texts.data(),
                         static_cast<int>(texts.size()), row.data());
  }
  png_destroy_write_struct(&png, &info);
  // After an error the vector may hold the start of a file, so it is dropped.
  if (!written) return std::nullopt;
  return bytes;
}

}  // namespace grating
