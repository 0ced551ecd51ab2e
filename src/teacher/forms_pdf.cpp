// SPDX-License-Identifier: MIT
#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>

#include "teacher/answer_key.h"
#include "teacher/internal/forms.h"
#include "teacher/internal/whole_file.h"

#if defined(__SANITIZE_ADDRESS__)
// In builds with AddressSanitizer: fontconfig, under pango, keeps its font lists to the end of the
// program, which is the library's and not a leak of ours; that it was let pass is not reported,
// so that standard error stays the program's own.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace grating {
namespace {

// A4 in points, and the page's margin.
constexpr double kPageWidth = 595.276;
constexpr double kPageHeight = 841.890;
constexpr double kMargin = 56.7;  // 2 cm
constexpr double kRowHeight = 26;

struct LayoutFree {
  void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
struct FontFree {
  void operator()(PangoFontDescription* font) const { pango_font_description_free(font); }
};

enum class Weight : unsigned char { kRegular, kBold };

// Sets the text at (x, y) in the given size, at most `width` wide (wrapped); gives its height.
double Text(cairo_t* cr, PangoLayout* layout, const std::string& text, double x, double y,
            double width, double size, Weight weight) {
  const std::unique_ptr<PangoFontDescription, FontFree> font(pango_font_description_new());
  pango_font_description_set_family(font.get(), kFormsFont);
  pango_font_description_set_absolute_size(font.get(), size * PANGO_SCALE);
  pango_font_description_set_weight(
      font.get(), weight == Weight::kBold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout, font.get());
  pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  int layout_width = 0;
  int layout_height = 0;
  pango_layout_get_size(layout, &layout_width, &layout_height);
  return static_cast<double>(layout_height) / PANGO_SCALE;
}

void DrawForm(cairo_t* cr, PangoLayout* layout, const RosterEntry& student) {
  const double width = kPageWidth - 2 * kMargin;
  double y = kMargin;
  y += Text(cr, layout, "Лабораторная работа: определение длины волны света с помощью "
                        "дифракционной решётки", kMargin, y, width, 14, Weight::kBold) + 14;
  y += Text(cr, layout, "Студент: " + student.name, kMargin, y, width, 13, Weight::kBold) + 8;
  y += Text(cr, layout, "Фокусное расстояние линзы L = " + student.focal_length + " м", kMargin, y,
            width, 13, Weight::kBold) + 14;
  y += Text(cr, layout, "λ = d·sin(arctan(l/L))/m", kMargin, y, width, 13, Weight::kRegular) + 4;
  y += Text(cr, layout,
            "d = " + GratingPeriodMicrometres() + " мкм - период решётки, L - фокусное расстояние "
            "линзы, l - расстояние от центра щели до максимума, m - порядок максимума.",
            kMargin, y, width, 10, Weight::kRegular) + 16;

  struct Column {
    const char* heading;
    double share;
  };
  const Column kColumns[] = {{"Светофильтр", 0.30}, {"Порядок m", 0.16},
                             {"Расстояние l, м", 0.24}, {"Длина волны λ, 1E-7 м", 0.30}};
  cairo_set_line_width(cr, 0.8);
  double x = kMargin;
  for (const Column& column : kColumns) {
    const double column_width = width * column.share;
    Text(cr, layout, column.heading, x + 4, y + 6, column_width - 8, 10, Weight::kBold);
    for (int row = 0; row <= kFormRows; ++row) {
      cairo_rectangle(cr, x, y + row * kRowHeight, column_width, kRowHeight);
    }
    x += column_width;
  }
  cairo_stroke(cr);
  y += (kFormRows + 1) * kRowHeight + 20;
  Text(cr, layout, "Дата: ____________        Подпись преподавателя: ____________", kMargin, y,
       width, 11, Weight::kRegular);
}

}  // namespace

// Each page: the student's name and focal length, the formula with the grating's period, and a
// table to fill (filter, order, distance, wavelength). The names are set as plain text. The file
// is written through WriteWholeFileThrough.
std::optional<std::string> WriteForms(const std::filesystem::path& file,
                                      const std::vector<RosterEntry>& students) {
  return WriteWholeFileThrough(file, [&students](const std::string& temporary) -> std::optional<std::string> {
    cairo_surface_t* surface = cairo_pdf_surface_create(temporary.c_str(), kPageWidth, kPageHeight);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* const layout = pango_cairo_create_layout(cr);
    const std::unique_ptr<PangoLayout, LayoutFree> owned(layout);
    for (const RosterEntry& student : students) {
      cairo_set_source_rgb(cr, 0, 0, 0);
      DrawForm(cr, layout, student);
      cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
      return "ошибка записи PDF (" + std::string(cairo_status_to_string(status)) + ")";
    }
    return std::nullopt;
  });
}

}  // namespace grating
