#include "platform/terminal_image/terminal_image_adapter.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text/escape_sequences.h"
#include "platform/terminal_image/kitty_encoder.h"
#include "platform/terminal_image/picture_placement.h"
#include "platform/terminal_image/sixel_encoder.h"

namespace grating {
namespace {

// What the sixel and the kitty pictures share: the cleared screen with the hidden cursor and
// hidden text while open, the picture sent again only when the frame or the terminal's size
// changed, and the screen cleared after it.
class TerminalImageAdapter : public GraphicsAdapter {
 public:
  TerminalImageAdapter(TerminalChannel& terminal, std::optional<PixelSize> text_area)
      : terminal_(terminal), text_area_(text_area) {}

  bool Open(std::string_view) override {
    terminal_.Clear();
    terminal_.WriteRaw(kHideCursor);
    // Should the program end without Close (a signal), the picture goes with the terminal's
    // restoring, which first ends a picture cut off in the middle.
    terminal_.SetRestoreSequence(std::string(kStringTerminator) + RemovalSequence() +
                                 std::string(kClearScreen));
    terminal_.SetTextHidden(true);
    shown_ = false;
    return true;
  }

  void Present(const Framebuffer& frame, const Palette& palette) override {
    const TerminalSize size = CurrentSize();
    if (shown_ && &frame == last_frame_ && frame.changes == last_changes_ &&
        palette == last_palette_ && size == last_size_) {
      return;
    }
    // A picture shown before (the terminal has been resized) goes first.
    std::string out = shown_ ? RemovalSequence() + std::string(kClearScreen)
                             : std::string(kCursorHome);
    out += Encode(frame, palette, size);
    out += kCursorHome;
    terminal_.WriteRaw(out);
    last_frame_ = &frame;
    last_changes_ = frame.changes;
    last_palette_ = palette;
    last_size_ = size;
    shown_ = true;
  }

  void Close() override {
    terminal_.SetTextHidden(false);
    if (shown_) terminal_.WriteRaw(RemovalSequence());
    terminal_.Clear();
    terminal_.WriteRaw(kShowCursor);
    terminal_.SetRestoreSequence("");
    shown_ = false;
  }

 protected:
  // The picture in the terminal's protocol, for a terminal of `size`, placed at the cursor.
  virtual std::string Encode(const Framebuffer& frame, const Palette& palette,
                             const TerminalSize& size) = 0;
  // Bytes that take the picture off the screen before it is cleared; empty where clearing does.
  virtual std::string RemovalSequence() = 0;

 private:
  TerminalSize CurrentSize() const {
    TerminalSize size = terminal_.Size().value_or(TerminalSize{});
    if ((size.width_pixels <= 0 || size.height_pixels <= 0) && text_area_) {
      size.width_pixels = text_area_->width;
      size.height_pixels = text_area_->height;
    }
    return size;
  }

  TerminalChannel& terminal_;
  std::optional<PixelSize> text_area_;
  bool shown_ = false;
  // The frame last sent and its change count (see GraphicsAdapter::Present): no copy is kept.
  const Framebuffer* last_frame_ = nullptr;
  std::uint64_t last_changes_ = 0;
  Palette last_palette_{};
  TerminalSize last_size_;
};

class SixelAdapter final : public TerminalImageAdapter {
 public:
  using TerminalImageAdapter::TerminalImageAdapter;

 private:
  std::string Encode(const Framebuffer& frame, const Palette& palette,
                     const TerminalSize& size) override {
    const PixelSize area = SixelVisibleArea(size);
    return EncodeSixel(frame, palette, area.width, area.height);
  }
  // Erasing the text screen erases the sixel image with it.
  std::string RemovalSequence() override { return {}; }
};

class KittyAdapter final : public TerminalImageAdapter {
 public:
  using TerminalImageAdapter::TerminalImageAdapter;

 private:
  std::string Encode(const Framebuffer& frame, const Palette& palette,
                     const TerminalSize& size) override {
    const CellBox box = KittyScaledCells(size);
    return EncodeKitty(frame, palette, {kPictureImageId, box.columns, box.rows});
  }
  std::string RemovalSequence() override { return KittyDeleteImage(kPictureImageId); }
};

// The in-terminal picture whose terminal is asked what it shows at the first picture.
class ProbingAdapter final : public GraphicsAdapter {
 public:
  explicit ProbingAdapter(TerminalChannel& terminal) : terminal_(terminal) {}

  bool Detect() override {
    if (!asked_) {
      asked_ = true;
      pictures_ = DetectTerminalImageAdapter(terminal_);
    }
    return pictures_ != nullptr;
  }
  bool Open(std::string_view title_utf8) override {
    return Detect() && pictures_->Open(title_utf8);
  }
  void Present(const Framebuffer& frame, const Palette& palette) override {
    if (pictures_ != nullptr) pictures_->Present(frame, palette);
  }
  void Close() override {
    if (pictures_ != nullptr) pictures_->Close();
  }

 private:
  TerminalChannel& terminal_;
  bool asked_ = false;
  std::unique_ptr<GraphicsAdapter> pictures_;
};

}  // namespace

std::unique_ptr<GraphicsAdapter> MakeTerminalImageAdapter(TerminalChannel& terminal,
                                                          ImageProtocol protocol,
                                                          std::optional<PixelSize> text_area) {
  switch (protocol) {
    case ImageProtocol::kSixel: return std::make_unique<SixelAdapter>(terminal, text_area);
    case ImageProtocol::kKitty: return std::make_unique<KittyAdapter>(terminal, text_area);
    case ImageProtocol::kNone: break;
  }
  return nullptr;
}

std::unique_ptr<GraphicsAdapter> DetectTerminalImageAdapter(TerminalChannel& terminal) {
  if (!terminal.IsTerminal()) return nullptr;
  const ProbeForm form =
      InsideMultiplexer(std::getenv("TERM"), std::getenv("TMUX"), std::getenv("STY"))
          ? ProbeForm::kInsideMultiplexer
          : ProbeForm::kFull;
  std::string replies;
  for (const std::string& reply :
       terminal.Query(TerminalProbeRequest(form), kProbeTimeout, [](std::string_view reply) {
         return ParseProbeReplies(reply).attributes_answered;
       }))
    replies += reply;
  const ProbeAnswers answers = ParseProbeReplies(replies);
  return MakeTerminalImageAdapter(terminal, ChooseImageProtocol(answers), answers.text_area);
}

std::unique_ptr<GraphicsAdapter> MakeProbingTerminalImageAdapter(TerminalChannel& terminal) {
  if (!terminal.IsTerminal()) return nullptr;
  return std::make_unique<ProbingAdapter>(terminal);
}

}  // namespace grating
