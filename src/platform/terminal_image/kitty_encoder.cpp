// SPDX-License-Identifier: MIT
#include "platform/terminal_image/kitty_encoder.h"

#include <zlib.h>

#ifdef GRATING_ZLIB_AT_FIRST_USE
#include <dlfcn.h>
#endif

#include <algorithm>
#include <new>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/terminal_image/base64.h"

namespace grating {
namespace {

// The functions of zlib the transmission needs, or none when it cannot be had.
struct Zlib {
  decltype(&deflateInit_) init = nullptr;
  decltype(&::deflate) compress = nullptr;
  decltype(&deflateEnd) end = nullptr;
};

#ifdef GRATING_ZLIB_AT_FIRST_USE
// Global: the shared zlib, loaded at the first picture compressed and kept to the end.
const Zlib& LoadedZlib() {
  static const Zlib zlib = [] {
    Zlib loaded;
    void* library = dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return loaded;
    loaded.init = reinterpret_cast<decltype(&deflateInit_)>(dlsym(library, "deflateInit_"));
    loaded.compress = reinterpret_cast<decltype(&::deflate)>(dlsym(library, "deflate"));
    loaded.end = reinterpret_cast<decltype(&deflateEnd)>(dlsym(library, "deflateEnd"));
    if (loaded.init == nullptr || loaded.compress == nullptr || loaded.end == nullptr) loaded = {};
    return loaded;
  }();
  return zlib;
}
#else
const Zlib& LoadedZlib() {
  static constexpr Zlib zlib{deflateInit_, deflate, deflateEnd};
  return zlib;
}
#endif

// The base64 payload cut into graphics commands as it comes: a chunk goes out with m=1 once more
// payload is known to follow it, the last with m=0 when the payload ends.
class ChunkWriter {
 public:
  ChunkWriter(std::string first_keys, ImageSink sink)
      : first_keys_(std::move(first_keys)), sink_(std::move(sink)) {
    out_.reserve(kImagePieceBytes + kKittyChunkCharacters + 64);
  }

  void Add(std::string_view payload) {
    held_ += payload;
    std::size_t at = 0;
    while (held_.size() - at > kKittyChunkCharacters) {
      Chunk(std::string_view(held_).substr(at, kKittyChunkCharacters), Chunked::kMoreToCome);
      at += kKittyChunkCharacters;
    }
    held_.erase(0, at);
  }
  // The rest as the last chunk, and everything to the sink.
  bool Finish() {
    Chunk(held_, Chunked::kLast);
    held_.clear();
    return Hand();
  }
  // What is gathered goes to the sink (nothing, to let it look for a reason to stop).
  bool Hand() {
    const bool go_on = sink_(out_);
    out_.clear();
    return go_on;
  }
  bool Full() const { return out_.size() >= kImagePieceBytes; }

 private:
  enum class Chunked : unsigned char { kMoreToCome, kLast };

  void Chunk(std::string_view payload, Chunked chunked) {
    out_ += "\x1b_G";
    if (first_) out_ += first_keys_;
    first_ = false;
    out_ += chunked == Chunked::kMoreToCome ? "m=1;" : "m=0;";
    out_ += payload;
    out_ += "\x1b\\";
  }

  std::string first_keys_;
  ImageSink sink_;
  bool first_ = true;
  std::string held_;
  std::string out_;
};

}  // namespace

std::string EncodeKitty(const Framebuffer& frame, const Palette& palette,
                        const KittyPlacement& placement) {
  std::string out;
  EncodeKitty(frame, palette, placement, [&out](std::string_view piece) {
    out += piece;
    return true;
  });
  return out;
}

bool EncodeKitty(const Framebuffer& frame, const Palette& palette,
                 const KittyPlacement& placement, const ImageSink& sink) {
  const Zlib& zlib = LoadedZlib();
  if (zlib.init == nullptr) return false;
  const int scale = std::max(placement.scale, 1);
  const int width = kScreenWidth * scale, height = kScreenHeight * scale;

  z_stream stream{};
  // zlib's memory comes from the program's own allocation, whose failure ends the program.
  stream.zalloc = [](voidpf, uInt items, uInt size) -> voidpf {
    return ::operator new(std::size_t{items} * size);
  };
  stream.zfree = [](voidpf, voidpf address) { ::operator delete(address); };
  // The default level: a few milliseconds more than the fastest, and a quarter of its size for
  // the overview (5 kB against 22 kB).
  if (zlib.init(&stream, Z_DEFAULT_COMPRESSION, ZLIB_VERSION, static_cast<int>(sizeof stream)) !=
      Z_OK) {
    return false;
  }
  std::string keys = "a=T,f=24,o=z,s=" + std::to_string(width) +
                     ",v=" + std::to_string(height) +
                     ",i=" + std::to_string(placement.image_id) + ",C=1,q=2";
  if (placement.columns > 0) keys += ",c=" + std::to_string(placement.columns);
  if (placement.rows > 0) keys += ",r=" + std::to_string(placement.rows);
  keys += ',';
  ChunkWriter chunks(std::move(keys), sink);
  // Compressed bytes are turned into base64 three at a time; up to two wait for the next ones.
  std::vector<std::uint8_t> waiting;
  const auto add = [&](std::span<const std::uint8_t> bytes, bool last) {
    waiting.insert(waiting.end(), bytes.begin(), bytes.end());
    const std::size_t whole = last ? waiting.size() : waiting.size() / 3 * 3;
    chunks.Add(EncodeBase64(std::span(waiting).first(whole)));
    waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(whole));
  };

  // One row of the enlarged image, compressed `scale` times for each row of the framebuffer.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
  std::vector<std::uint8_t> compressed(64 * 1024);
  // Compresses what is given (all of it), handing on what comes out; false on zlib's failure.
  const auto compress = [&](const std::uint8_t* bytes, std::size_t size, int flush) {
    stream.next_in = const_cast<Bytef*>(bytes);
    stream.avail_in = static_cast<uInt>(size);
    for (;;) {
      stream.next_out = compressed.data();
      stream.avail_out = static_cast<uInt>(compressed.size());
      const int status = zlib.compress(&stream, flush);
      if (status == Z_STREAM_ERROR) return false;
      const bool ended = status == Z_STREAM_END;
      add(std::span(compressed).first(compressed.size() - stream.avail_out), ended);
      if (flush == Z_FINISH ? ended : stream.avail_out != 0) return true;
    }
  };
  bool whole = true;
  for (int y = 0; y < kScreenHeight && whole; ++y) {
    const std::size_t row_start = Framebuffer::Index(0, y);
    std::uint8_t* at = row.data();
    for (int x = 0; x < kScreenWidth; ++x) {
      const Rgb& colour = palette[frame.Pixel(row_start + static_cast<std::size_t>(x))];
      for (int copy = 0; copy < scale; ++copy) {
        *at++ = colour.red;
        *at++ = colour.green;
        *at++ = colour.blue;
      }
    }
    for (int copy = 0; copy < scale && whole; ++copy)
      whole = compress(row.data(), row.size(), Z_NO_FLUSH);
    // Between the framebuffer's rows the sink may stop the picture.
    if (whole && (chunks.Full() || y % 16 == 15)) whole = chunks.Hand();
  }
  if (whole) whole = compress(nullptr, 0, Z_FINISH);
  zlib.end(&stream);
  return whole && chunks.Finish();
}

std::string KittyChunks(std::string_view first_keys, std::string_view payload) {
  std::string out;
  ChunkWriter chunks(std::string(first_keys), [&out](std::string_view piece) {
    out += piece;
    return true;
  });
  chunks.Add(payload);
  chunks.Finish();
  return out;
}

std::string KittyDeleteImage(std::uint32_t image_id) {
  return "\x1b_Ga=d,d=I,i=" + std::to_string(image_id) + ",q=2\x1b\\";
}

}  // namespace grating
