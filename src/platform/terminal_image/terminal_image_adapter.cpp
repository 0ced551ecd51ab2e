// SPDX-License-Identifier: MIT
#include "platform/terminal_image/terminal_image_adapter.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "platform/adapter_texts/adapter_texts.h"
#include "platform/control_sequences/escape_sequences.h"
#include "platform/graphics/shown_frame.h"
#include "platform/terminal_image/kitty_encoder.h"
#include "platform/terminal_image/image_sink.h"
#include "platform/terminal_image/kitty_encoder.h"
#include "platform/terminal_image/picture_placement.h"
#include "platform/terminal_image/sixel_encoder.h"

namespace grating {
namespace {

// The note shown in place of a picture that the terminal's window cannot hold.
std::string TooSmallNote(const PictureFit& fit, const TerminalSize& size) {
  std::string note;
  note += adapter_texts::kTooSmallFirstLine;
  note += "\r\n";
  note += adapter_texts::kTooSmallNeeded;
  AppendNumber(note, fit.columns_needed);
  note += adapter_texts::kTooSmallBy;
  AppendNumber(note, fit.rows_needed);
  note += adapter_texts::kTooSmallNow;
  AppendNumber(note, size.columns);
  note += adapter_texts::kTooSmallBy;
  AppendNumber(note, size.rows);
  note += ".\r\n";
  note += adapter_texts::kTooSmallEnlarge;
  note += "\r\n";
  note += adapter_texts::kTooSmallGoOn;
  return note;
}

// `cells` of `cell_pixels` each, in pixels; a probe's answer may be too large to multiply.
int CellsInPixels(int cells, int cell_pixels) {
  return static_cast<int>(std::min<std::int64_t>(std::int64_t{cells} * cell_pixels,
                                                 std::numeric_limits<int>::max()));
}

std::string CursorTo(int row, int column) {
  std::string out = "\x1b[";
  AppendNumber(out, row + 1);
  out += ';';
  AppendNumber(out, column + 1);
  out += 'H';
  return out;
}

// What the sixel and the kitty pictures share: the cleared screen with the hidden cursor and
// hidden text while open, the picture magnified and centred as the terminal's text area allows
// (or a note saying how large the window must be), sent again only when the frame or the
// terminal's size changed or its screen was lost, and the screen cleared after it.
class TerminalImageAdapter : public GraphicsAdapter {
 public:
  TerminalImageAdapter(TerminalChannel& terminal, std::optional<PixelSize> text_area)
      : terminal_(terminal) {
    // The probe's text area gives the cell's size, for the sizes reported later in cells only.
    const std::optional<TerminalSize> cells = terminal.Size();
    if (text_area && cells && cells->columns > 0 && cells->rows > 0) {
      cell_width_ = text_area->width / cells->columns;
      cell_height_ = text_area->height / cells->rows;
    } else if (text_area) {
      text_area_ = text_area;
    }
  }

  bool Open(std::string_view) override {
    terminal_.Clear();
    terminal_.WriteRaw(kHideCursor);
    // Should the program end without Close (a signal), the picture goes with the terminal's
    // restoring, which first ends a picture cut off in the middle.
    terminal_.SetRestoreSequence(std::string(kStringTerminator) + RemovalSequence() +
                                 std::string(kClearScreen));
    terminal_.SetConsoleText(ConsoleText::kHidden);
    shown_.Forget();
    return true;
  }

  void Present(const Framebuffer& frame, const Palette& palette) override {
    const TerminalSize size = CurrentSize();
    const unsigned lost = terminal_.ScreenLostCount();
    const bool shown = shown_.frame() != nullptr;
    // Besides a new frame, the terminal's own reasons to draw again: a new size, a lost screen.
    if (!shown_.Differs(frame, palette) && size == last_size_ && lost == last_lost_) return;
    // What was shown before (the terminal has been resized, or its screen lost) goes first.
    std::string out = shown ? RemovalSequence() + std::string(kClearScreen)
                            : std::string(kCursorHome);
    if (shown && lost != last_lost_) out += kHideCursor;
    const PictureFit fit = FitPicture(size, RowsKeptFree());
    if (fit.fits) {
      out += CursorTo(fit.row, fit.column);
      terminal_.WriteRaw(out);
      // The picture goes out as it is encoded; a break key stops it between its bands.
      bool stopped = false;
      Encode(frame, palette, fit.scale, [this, &stopped](std::string_view piece) {
        if (!piece.empty()) terminal_.WriteRaw(piece);
        stopped = terminal_.BreakPending();
        return !stopped;
      });
      // Cut off (the program is on its way out): ended, so that the terminal reads what follows
      // as it is.
      if (stopped) {
        terminal_.WriteRaw(CutOffEnd());
      } else {
        terminal_.WriteRaw(kCursorHome);
      }
    } else {
      terminal_.WriteRaw(out);
      terminal_.WriteNote(TooSmallNote(fit, size));
      terminal_.WriteRaw(kCursorHome);
    }
    shown_.Remember(frame, palette);
    last_size_ = size;
    last_lost_ = lost;
  }

  void Close() override {
    terminal_.SetConsoleText(ConsoleText::kShown);
    if (shown_.frame() != nullptr) terminal_.WriteRaw(RemovalSequence());
    terminal_.Clear();
    terminal_.WriteRaw(kShowCursor);
    terminal_.SetRestoreSequence("");
    shown_.Forget();
  }

 protected:
  // The picture in the terminal's protocol, each pixel `scale` x `scale`, placed at the cursor,
  // handed to `sink` as it is made.
  virtual void Encode(const Framebuffer& frame, const Palette& palette, int scale,
                      const ImageSink& sink) = 0;
  // What ends a picture cut off in the middle, so that the terminal takes what follows as it is.
  virtual std::string CutOffEnd() = 0;
  // Bytes that take the picture off the screen before it is cleared; empty where clearing does.
  virtual std::string RemovalSequence() = 0;
  // The text rows at the bottom that the picture must leave free.
  virtual int RowsKeptFree() const = 0;

 private:
  TerminalSize CurrentSize() const {
    TerminalSize size = terminal_.Size().value_or(TerminalSize{});
    if (size.width_pixels <= 0 || size.height_pixels <= 0) {
      if (cell_width_ > 0 && cell_height_ > 0) {
        size.width_pixels = CellsInPixels(size.columns, cell_width_);
        size.height_pixels = CellsInPixels(size.rows, cell_height_);
      } else if (text_area_) {
        size.width_pixels = text_area_->width;
        size.height_pixels = text_area_->height;
      }
    }
    return size;
  }

  TerminalChannel& terminal_;
  int cell_width_ = 0;   // from the probe's text area, 0 when unknown
  int cell_height_ = 0;
  std::optional<PixelSize> text_area_;  // the probe's, where the cells were unknown
  ShownFrame shown_;  // the frame last sent; nothing once a picture opens or closes
  TerminalSize last_size_;
  unsigned last_lost_ = 0;
};

class SixelAdapter final : public TerminalImageAdapter {
 public:
  using TerminalImageAdapter::TerminalImageAdapter;

 private:
  void Encode(const Framebuffer& frame, const Palette& palette, int scale,
              const ImageSink& sink) override {
    EncodeSixel(frame, palette, kScreenWidth, kScreenHeight, scale, sink);
  }
  std::string CutOffEnd() override { return std::string(kStringTerminator); }
  // Erasing the text screen erases the sixel image with it.
  std::string RemovalSequence() override { return {}; }
  int RowsKeptFree() const override { return kSixelRowsKeptFree; }
};

class KittyAdapter final : public TerminalImageAdapter {
 public:
  using TerminalImageAdapter::TerminalImageAdapter;

 private:
  void Encode(const Framebuffer& frame, const Palette& palette, int scale,
              const ImageSink& sink) override {
    EncodeKitty(frame, palette, {kPictureImageId, 0, 0, scale}, sink);
  }
  // The chunk cut off is ended, and the transmission with an empty last chunk.
  std::string CutOffEnd() override {
    return std::string(kStringTerminator) + "\x1b_Gm=0;" + std::string(kStringTerminator);
  }
  std::string RemovalSequence() override { return KittyDeleteImage(kPictureImageId); }
  int RowsKeptFree() const override { return 0; }
};

// The in-terminal picture whose terminal is asked what it shows once the first prompt is out
// (GetReady), without waiting: the answer is awaited at the first picture.
class ProbingAdapter final : public GraphicsAdapter {
 public:
  explicit ProbingAdapter(TerminalChannel& terminal) : terminal_(terminal) {}

  void GetReady() override {
    if (!asked_) {
      asked_ = true;
      AskTerminalImageProbe(terminal_);
    }
  }
  bool Detect() override {
    if (!detected_) {
      detected_ = true;
      GetReady();
      pictures_ = TerminalImageAdapterFromAnswers(terminal_);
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
  bool detected_ = false;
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

namespace {

// A terminal whose name says it shows no images is not asked: it would answer nothing and keep
// the first picture waiting for the answer's deadline.
bool MayShowImages(TerminalChannel& terminal) {
  return terminal.IsTerminal() && !ShowsNoImages(std::getenv("TERM"));
}

}  // namespace

void AskTerminalImageProbe(TerminalChannel& terminal) {
  if (!MayShowImages(terminal)) return;
  const ProbeForm form =
      InsideMultiplexer(std::getenv("TERM"), std::getenv("TMUX"), std::getenv("STY"))
          ? ProbeForm::kInsideMultiplexer
          : ProbeForm::kFull;
  terminal.Ask(TerminalProbeRequest(form), kProbeDeadline, [](std::string_view reply) {
    return ParseProbeReplies(reply).attributes_answered;
  });
}

std::unique_ptr<GraphicsAdapter> TerminalImageAdapterFromAnswers(TerminalChannel& terminal) {
  if (!MayShowImages(terminal)) return nullptr;
  ProbeAnswers answers;
  for (const std::string& reply : terminal.Answers()) answers.Add(ParseProbeReplies(reply));
  return MakeTerminalImageAdapter(terminal, ChooseImageProtocol(answers), answers.text_area);
}

std::unique_ptr<GraphicsAdapter> DetectTerminalImageAdapter(TerminalChannel& terminal) {
  AskTerminalImageProbe(terminal);
  return TerminalImageAdapterFromAnswers(terminal);
}

std::unique_ptr<GraphicsAdapter> MakeProbingTerminalImageAdapter(TerminalChannel& terminal) {
  if (!MayShowImages(terminal)) return nullptr;
  return std::make_unique<ProbingAdapter>(terminal);
}

}  // namespace grating
