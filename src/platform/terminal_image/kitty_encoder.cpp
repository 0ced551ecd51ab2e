// SPDX-License-Identifier: MIT
#include "platform/terminal_image/kitty_encoder.h"

#include <zlib.h>

#ifdef GRATING_ZLIB_AT_FIRST_USE
#include <dlfcn.h>
#endif

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/terminal_image/base64.h"

namespace grating {
namespace {

// The two functions of zlib the transmission needs, or none when it cannot be had.
struct Zlib {
  decltype(&compressBound) bound = nullptr;
  decltype(&compress2) compress = nullptr;
};

#ifdef GRATING_ZLIB_AT_FIRST_USE
// Global: the shared zlib, loaded at the first picture compressed and kept to the end.
const Zlib& LoadedZlib() {
  // Runs once, at the first call; a failed load is kept too and not tried again.
  static const Zlib zlib = [] {
    Zlib loaded;
    void* library = dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return loaded;
    loaded.bound = reinterpret_cast<decltype(&compressBound)>(dlsym(library, "compressBound"));
    loaded.compress = reinterpret_cast<decltype(&compress2)>(dlsym(library, "compress2"));
    // Both or neither: EncodeKitty tests only `compress` before it calls `bound`, so a half-found
    // library must count as none.
    if (loaded.bound == nullptr || loaded.compress == nullptr) loaded = {};
    return loaded;
  }();
  return zlib;
}
#else
const Zlib& LoadedZlib() {
  static constexpr Zlib zlib{compressBound, compress2};
  return zlib;
}
#endif

}  // namespace

std::string EncodeKitty(const Framebuffer& frame, const Palette& palette,
                        const KittyPlacement& placement) {
  // A scale below 1 counts as 1, which also keeps the divisions by it below from dividing by zero.
  const int scale = std::max(placement.scale, 1);
  const int width = kScreenWidth * scale, height = kScreenHeight * scale;
  std::vector<std::uint8_t> rgb;
  rgb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  for (int y = 0; y < height; ++y) {
    // Magnifies by repeating pixels: at scale 2, the image rows 0 and 1 both read framebuffer row
    // 0, and the columns go the same way.
    const std::size_t row_start = Framebuffer::Index(0, y / scale);
    for (int x = 0; x < width; ++x) {
      const Rgb& colour = palette[frame.Pixel(row_start + static_cast<std::size_t>(x / scale))];
      rgb.push_back(colour.red);
      rgb.push_back(colour.green);
      rgb.push_back(colour.blue);
    }
  }
  const Zlib& zlib = LoadedZlib();
  if (zlib.compress == nullptr) return {};
  // The worst-case size: it goes in as the buffer's capacity, and `compress` overwrites it with
  // the bytes really used, to which the buffer is then cut.
  uLongf compressed_size = zlib.bound(static_cast<uLong>(rgb.size()));
  std::vector<std::uint8_t> compressed(compressed_size);
  // The default level: a few milliseconds more than the fastest, and a quarter of its size for
  // the overview (5 kB against 22 kB).
  const int status = zlib.compress(compressed.data(), &compressed_size, rgb.data(),
                                   static_cast<uLong>(rgb.size()), Z_DEFAULT_COMPRESSION);
  if (status != Z_OK) return {};
  compressed.resize(compressed_size);
  const std::string payload = EncodeBase64(compressed);

  // The size given is that of the magnified pixels, because it must match the RGB data sent.
  std::string keys = "a=T,f=24,o=z,s=" + std::to_string(width) +
                     ",v=" + std::to_string(height) +
                     ",i=" + std::to_string(placement.image_id) + ",C=1,q=2";
  if (placement.columns > 0) keys += ",c=" + std::to_string(placement.columns);
  if (placement.rows > 0) keys += ",r=" + std::to_string(placement.rows);
  // KittyChunks puts its "m=" key straight after these keys, so they have to end in a comma.
  keys += ',';
  return KittyChunks(keys, payload);
}

std::string KittyChunks(std::string_view first_keys, std::string_view payload) {
  std::string out;
  // Each chunk adds nine characters around its payload, so 16 per chunk is ample; the last 16
  // cover a final chunk that is not full.
  out.reserve(payload.size() + payload.size() / kKittyChunkCharacters * 16 + first_keys.size() +
              16);
  std::size_t at = 0;
  // The body runs at least once, so an empty payload still yields one command with the keys and
  // m=0. A payload of 5000 characters goes out as 4096 with m=1, then 904 with m=0; exactly 4096
  // make a single command.
  do {
    const bool first = at == 0;
    const std::string_view chunk = payload.substr(at, kKittyChunkCharacters);
    at += chunk.size();
    const bool more = at < payload.size();
    out += "\x1b_G";
    if (first) out += first_keys;
    out += more ? "m=1;" : "m=0;";
    out += chunk;
    out += "\x1b\\";
  } while (at < payload.size());
  return out;
}

std::string KittyDeleteImage(std::uint32_t image_id) {
  return "\x1b_Ga=d,d=I,i=" + std::to_string(image_id) + ",q=2\x1b\\";
}

}  // namespace grating
