/*
 * Renders Markdown to PDF bytes. `markdown_blocks` turns the text into blocks, and `render_pdf`
 * may put a title heading in front. Under one process-wide mutex, `Writer` draws each block with
 * Pango onto a Cairo PDF surface whose stream callback appends into a string. `Writer` tracks the
 * vertical position `y_` and the pending list marker, and opens a new page whenever a line would
 * pass the bottom margin. `export_pdf` writes the resulting bytes to disk.
 */
#include "memos/pdf.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "memos/folder.h"
#include "memos/markdown_blocks.h"
#include "util/text.h"

namespace korvel::memos {

namespace {

// A4 in points, margins.
constexpr double kPageWidth = 595.276;
constexpr double kPageHeight = 841.89;
constexpr double kMargin = 56.0;
constexpr double kTextWidth = kPageWidth - 2 * kMargin;
constexpr double kBottom = kPageHeight - kMargin;
constexpr double kListIndent = 18.0;
constexpr double kQuoteIndent = 14.0;

constexpr const char* kSans = "Noto Sans CJK JP, DejaVu Sans, sans-serif";
constexpr const char* kMono = "Noto Sans Mono CJK JP, DejaVu Sans Mono, monospace";

template <typename T>
using GPtr = std::unique_ptr<T, void (*)(T*)>;

template <typename T>
GPtr<T> gobject(T* p) {
  return GPtr<T>(p, [](T* q) {
    if (q) g_object_unref(q);
  });
}

// The PDF's bytes, appended by Cairo's writer.
cairo_status_t collect(void* closure, const unsigned char* data, unsigned int length) {
  // `closure` is the string handed to `cairo_pdf_surface_create_for_stream`. The whole PDF
  // accumulates there.
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

std::string plain_text_of(const std::string& markup) {
  char* text = nullptr;
  // Falls back to the markup itself when Pango cannot parse it.
  if (!pango_parse_markup(markup.c_str(), -1, 0, nullptr, &text, nullptr, nullptr)) return markup;
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

class Writer {
 public:
  Writer(cairo_t* cr, PangoContext* context) : cr_(cr), context_(context) {}

  void block(const Block& b, const Block* next) {
    switch (b.kind) {
      case BlockKind::page_break:
        // Breaks only when something is already on the page, so consecutive breaks never produce
        // blank pages.
        if (y_ > kMargin) new_page();
        return;
      case BlockKind::rule:
        space(6);
        ensure(8);
        cairo_set_source_rgb(cr_, 0.75, 0.75, 0.75);
        cairo_set_line_width(cr_, 0.8);
        cairo_move_to(cr_, kMargin + b.quote * kQuoteIndent, y_ + 4);
        cairo_line_to(cr_, kMargin + kTextWidth, y_ + 4);
        cairo_stroke(cr_);
        y_ += 8;
        space(6);
        return;
      default:
        break;
    }
    double size = 10.5;
    bool bold = false;
    const char* family = kSans;
    double before = 0, after = 6;
    switch (b.kind) {
      case BlockKind::heading: {
        static const double sizes[] = {20, 16, 13.5, 12, 11, 10.5};
        // Levels outside 1–6 are clamped. Example: level 2 gives 16 pt, 14 before and 8 after.
        size = sizes[std::clamp(b.level, 1, 6) - 1];
        bold = true;
        before = b.level <= 2 ? 14 : 10;
        after = b.level <= 2 ? 8 : 5;
        break;
      }
      case BlockKind::item:
        after = 3;
        break;
      case BlockKind::code:
        family = kMono;
        size = 9;
        before = 4;
        after = 10;
        break;
      case BlockKind::table_row:
        after = 3;
        break;
      default:
        break;
    }
    // Example: an item at depth 2 inside one quote starts at 56+36+14 = 106 pt. Code blocks are
    // inset 6 pt on both sides.
    const double left = kMargin + b.indent * kListIndent + b.quote * kQuoteIndent +
                        (b.kind == BlockKind::code ? 6 : 0);
    const double width = kMargin + kTextWidth - left - (b.kind == BlockKind::code ? 6 : 0);
    auto layout = make_layout(b.markup, family, size, bold, width);
    space(before);
    // A heading is not left alone at the foot of a page.
    if (b.kind == BlockKind::heading) {
      // Reserves room for the heading's first line plus 16 pt of the following block, so the
      // heading moves to the next page with it.
      double first_next = next ? 16 : 0;
      ensure(line_height(layout.get(), 0) + first_next);
    }
    // The marker is kept until `draw_lines` prints it beside the first line, then cleared.
    if (!b.marker.empty()) marker_ = b.marker;
    draw_lines(layout.get(), left, b.kind == BlockKind::code, b.quote > 0, b.quote);
    space(after);
  }

  void finish() { cairo_show_page(cr_); }

 private:
  GPtr<PangoLayout> make_layout(const std::string& markup, const char* family, double size,
                                bool bold, double width) {
    auto layout = gobject(pango_layout_new(context_));
    PangoFontDescription* desc = pango_font_description_from_string(family);
    pango_font_description_set_size(desc, static_cast<gint>(size * PANGO_SCALE));
    if (bold) pango_font_description_set_weight(desc, PANGO_WEIGHT_BOLD);
    pango_layout_set_font_description(layout.get(), desc);
    // The layout keeps its own copy of the description.
    pango_font_description_free(desc);
    pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    PangoAttrList* attrs = nullptr;
    char* text = nullptr;
    if (pango_parse_markup(markup.c_str(), -1, 0, &attrs, &text, nullptr, nullptr)) {
      pango_layout_set_text(layout.get(), text, -1);
      pango_layout_set_attributes(layout.get(), attrs);
      // The layout holds its own reference to the attribute list.
      pango_attr_list_unref(attrs);
      g_free(text);
    } else {
      // Unparseable markup is shown as literal text rather than dropped.
      pango_layout_set_text(layout.get(), markup.c_str(), -1);
    }
    return layout;
  }

  static double line_height(PangoLayout* layout, int index) {
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, index);
    // Returns 0 when `index` is past the last line.
    if (!line) return 0;
    PangoRectangle logical;
    pango_layout_line_get_extents(line, nullptr, &logical);
    return logical.height / static_cast<double>(PANGO_SCALE);
  }

  void draw_lines(PangoLayout* layout, double left, bool code, bool quoted, int quote_depth) {
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    bool first = true;
    do {
      PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
      PangoRectangle logical;
      pango_layout_iter_get_line_extents(iter, nullptr, &logical);
      const double h = logical.height / static_cast<double>(PANGO_SCALE);
      // The baseline's offset from the line's top. `show_layout_line` draws at the baseline, so
      // this converts the top-based `y_`.
      const double baseline =
          (pango_layout_iter_get_baseline(iter) - logical.y) / static_cast<double>(PANGO_SCALE);
      // Each line is checked separately, so a long paragraph or code block flows across pages.
      ensure(h);
      if (code) {
        cairo_set_source_rgb(cr_, 0.95, 0.95, 0.96);
        cairo_rectangle(cr_, left - 6, y_, kMargin + kTextWidth - left + 6, h);
        cairo_fill(cr_);
      }
      if (quoted) {
        cairo_set_source_rgb(cr_, 0.8, 0.8, 0.8);
        // One 3 pt bar at the innermost quote level, drawn beside every line.
        cairo_rectangle(cr_, kMargin + (quote_depth - 1) * kQuoteIndent, y_, 3, h);
        cairo_fill(cr_);
      }
      cairo_set_source_rgb(cr_, quoted ? 0.3 : 0.1, quoted ? 0.3 : 0.1, quoted ? 0.3 : 0.1);
      if (first && !marker_.empty()) {
        auto m = make_layout(markup_escape(marker_), kSans, 10.5, false, kListIndent);
        // The marker goes in the 18 pt indent to the left of the text, 4 pt in.
        cairo_move_to(cr_, left - kListIndent + 4, y_);
        pango_cairo_show_layout(cr_, m.get());
        marker_.clear();
      }
      cairo_move_to(cr_, left, y_ + baseline);
      pango_cairo_show_layout_line(cr_, line);
      y_ += h;
      first = false;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
  }

  void space(double s) {
    // No spacing at the top of a page, so a new page starts flush at the margin.
    if (y_ > kMargin) y_ += s;
  }
  void ensure(double h) {
    // Never breaks on an empty page, so a line taller than the page is drawn rather than pushing
    // forever.
    if (y_ + h > kBottom && y_ > kMargin) new_page();
  }
  void new_page() {
    cairo_show_page(cr_);
    y_ = kMargin;
  }

  cairo_t* cr_;
  PangoContext* context_;
  double y_ = kMargin;
  std::string marker_;
};

// Pango's font machinery is not used from two threads at once here.
std::mutex& render_mutex() {
  // A function-local static, so every render in the process shares this one lock.
  static std::mutex m;
  return m;
}

}  // namespace

std::string render_pdf(std::string_view title, std::string_view markdown, std::string& error) {
  std::vector<Block> blocks = markdown_blocks(markdown);
  const std::string t = util::trim(title);
  if (!t.empty()) {
    // Compares plain text with tags removed and trimmed, so "# **Plan**" matches the title "Plan".
    const bool opens_with_it = !blocks.empty() && blocks.front().kind == BlockKind::heading &&
                               util::trim(plain_text_of(blocks.front().markup)) == t;
    if (!opens_with_it)
      blocks.insert(blocks.begin(), Block{BlockKind::heading, 1, 0, 0, "", markup_escape(t)});
  }

  std::lock_guard<std::mutex> lock(render_mutex());
  std::string bytes;
  cairo_surface_t* surface =
      cairo_pdf_surface_create_for_stream(collect, &bytes, kPageWidth, kPageHeight);
  if (!t.empty()) cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, t.c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "Korvel");
  cairo_t* cr = cairo_create(surface);
  {
    auto font_map = gobject(pango_cairo_font_map_new());
    auto context = gobject(pango_font_map_create_context(font_map.get()));
    // At 72 dpi one Pango point equals one PDF point, so font sizes and page measures agree.
    pango_cairo_context_set_resolution(context.get(), 72.0);
    pango_cairo_update_context(cr, context.get());
    Writer w(cr, context.get());
    for (std::size_t i = 0; i < blocks.size(); ++i)
      w.block(blocks[i], i + 1 < blocks.size() ? &blocks[i + 1] : nullptr);
    w.finish();
  }
  cairo_destroy(cr);
  // Finishing flushes the remaining output into `bytes`. The status is read only after that.
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    error = std::string("cannot make the PDF: ") + cairo_status_to_string(status);
    return "";
  }
  return bytes;
}

bool export_pdf(const std::filesystem::path& target, std::string_view title,
                std::string_view markdown, std::string& error) {
  std::string bytes = render_pdf(title, markdown, error);
  // Empty output counts as failure even when no error text was set.
  if (bytes.empty()) {
    if (error.empty()) error = "cannot make the PDF";
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(target.parent_path(), ec);
  if (ec) {
    error = "cannot create the folder " + target.parent_path().string() + ": " + ec.message();
    return false;
  }
  return write_file_atomically(target, bytes, error);
}

}  // namespace korvel::memos
