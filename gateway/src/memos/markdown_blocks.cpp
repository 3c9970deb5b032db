/*
 * Turns Markdown into a flat list of Block values using md4c's callback parser. md4c calls
 * Builder's enter, leave and text methods in document order. Builder keeps one open block (cur_)
 * at a time, appends escaped text and markup tags such as <b>, <i>, <tt> and <span> for spans, and
 * pushes the block to blocks on flush. Nesting is not kept as a tree. Each block records the quote
 * depth and the list depth at its start, and list numbering lives on the lists_ stack.
 */
#include "memos/markdown_blocks.h"

#include <md4c.h>

#include <cstdlib>

#include "memos/utf8.h"
#include "util/text.h"

namespace korvel::memos {

namespace {

// next is the number for the next item of an ordered list, starting from the list's start value.
struct ListState {
  bool ordered = false;
  unsigned next = 1;
};

class Builder {
 public:
  std::vector<Block> blocks;

  void start(BlockKind kind, int level = 0) {
    // A loose list item's first paragraph continues the item's block.
    if (open_ && kind == BlockKind::paragraph && cur_.kind == BlockKind::item &&
        util::trim(cur_.markup).empty())
      return;
    flush();
    cur_ = Block{};
    cur_.kind = kind;
    cur_.level = level;
    cur_.indent = static_cast<int>(lists_.size());
    cur_.quote = quote_;
    // The marker comes from the list item event just before this call. It is cleared so that later
    // blocks inside the item get no marker.
    cur_.marker = std::move(pending_marker_);
    pending_marker_.clear();
    cells_ = 0;
    open_ = true;
  }

  void flush() {
    if (!open_) return;
    open_ = false;
    if (cur_.kind == BlockKind::paragraph) {
      const std::string t = util::trim(cur_.markup);
      // A paragraph whose whole text is \pagebreak or \newpage becomes a page_break block instead.
      if (t == "\\pagebreak" || t == "\\newpage") {
        blocks.push_back(Block{BlockKind::page_break, 0, 0, 0, "", ""});
        return;
      }
    }
    if (cur_.kind == BlockKind::code) {
      while (!cur_.markup.empty() && cur_.markup.back() == '\n') cur_.markup.pop_back();
    }
    // Empty blocks are dropped unless they carry a marker, so an empty "- " item or task box still
    // shows.
    if (util::trim(cur_.markup).empty() && cur_.marker.empty()) return;
    blocks.push_back(std::move(cur_));
  }

  void append(std::string_view markup) {
    // Text that arrives outside any block opens a paragraph.
    if (!open_) start(BlockKind::paragraph);
    cur_.markup += markup;
  }

  int enter_block(MD_BLOCKTYPE type, void* detail) {
    switch (type) {
      case MD_BLOCK_QUOTE:
        flush();
        ++quote_;
        break;
      case MD_BLOCK_UL:
        flush();
        lists_.push_back({false, 1});
        break;
      case MD_BLOCK_OL:
        flush();
        lists_.push_back({true, static_cast<const MD_BLOCK_OL_DETAIL*>(detail)->start});
        break;
      case MD_BLOCK_LI: {
        const auto* li = static_cast<const MD_BLOCK_LI_DETAIL*>(detail);
        std::string marker = "•";
        if (li->is_task) {
          // A task item shows a checked or empty box in place of a number. Items outside any list,
          // and items of unordered lists, get a bullet.
          marker = (li->task_mark == 'x' || li->task_mark == 'X') ? "☑" : "☐";
        } else if (!lists_.empty() && lists_.back().ordered) {
          marker = std::to_string(lists_.back().next++) + ".";
        }
        pending_marker_ = marker;
        start(BlockKind::item);
        break;
      }
      case MD_BLOCK_HR:
        flush();
        // Rules are pushed at once with the current quote depth, since they hold no text.
        blocks.push_back(Block{BlockKind::rule, 0, 0, quote_, "", ""});
        break;
      case MD_BLOCK_H:
        start(BlockKind::heading,
              static_cast<int>(static_cast<const MD_BLOCK_H_DETAIL*>(detail)->level));
        break;
      case MD_BLOCK_CODE:
        start(BlockKind::code);
        break;
      // Raw HTML blocks are shown as code, not rendered.
      case MD_BLOCK_HTML:
        start(BlockKind::code);
        break;
      case MD_BLOCK_P:
        start(BlockKind::paragraph);
        break;
      case MD_BLOCK_TR:
        start(BlockKind::table_row);
        break;
      case MD_BLOCK_TH:
      case MD_BLOCK_TD:
        // All cells of a row are joined into one table_row block with a separator. Header cells
        // are wrapped in bold.
        if (cells_++ > 0) append("  │  ");
        if (type == MD_BLOCK_TH) append("<b>");
        break;
      default:
        break;
    }
    return 0;
  }

  int leave_block(MD_BLOCKTYPE type) {
    switch (type) {
      case MD_BLOCK_QUOTE:
        flush();
        if (quote_ > 0) --quote_;
        break;
      case MD_BLOCK_UL:
      case MD_BLOCK_OL:
        flush();
        if (!lists_.empty()) lists_.pop_back();
        break;
      case MD_BLOCK_HTML:
        // An HTML block that mentions "page-break" becomes a page break. Clearing open_ first
        // keeps flush from also adding it as a code block.
        if (open_ && cur_.markup.find("page-break") != std::string::npos) {
          open_ = false;
          blocks.push_back(Block{BlockKind::page_break, 0, 0, 0, "", ""});
        }
        flush();
        break;
      case MD_BLOCK_TH:
        append("</b>");
        break;
      case MD_BLOCK_LI:
      case MD_BLOCK_H:
      case MD_BLOCK_CODE:
      case MD_BLOCK_P:
      case MD_BLOCK_TR:
        flush();
        break;
      default:
        break;
    }
    return 0;
  }

  int enter_span(MD_SPANTYPE type) {
    switch (type) {
      case MD_SPAN_EM:
        append("<i>");
        break;
      case MD_SPAN_STRONG:
        append("<b>");
        break;
      case MD_SPAN_CODE:
        append("<tt>");
        break;
      case MD_SPAN_DEL:
        append("<s>");
        break;
      case MD_SPAN_U:
        append("<u>");
        break;
      case MD_SPAN_A:
        append("<span foreground=\"#1d4ed8\" underline=\"single\">");
        break;
      default:
        break;
    }
    return 0;
  }

  int leave_span(MD_SPANTYPE type) {
    switch (type) {
      case MD_SPAN_EM:
        append("</i>");
        break;
      case MD_SPAN_STRONG:
        append("</b>");
        break;
      case MD_SPAN_CODE:
        append("</tt>");
        break;
      case MD_SPAN_DEL:
        append("</s>");
        break;
      case MD_SPAN_U:
        append("</u>");
        break;
      case MD_SPAN_A:
        append("</span>");
        break;
      default:
        break;
    }
    return 0;
  }

  int text(MD_TEXTTYPE type, std::string_view s) {
    switch (type) {
      case MD_TEXT_NULLCHAR:
        // A NUL character is shown as the replacement character U+FFFD.
        append("\xEF\xBF\xBD");
        break;
      case MD_TEXT_BR:
        append("\n");
        break;
      case MD_TEXT_SOFTBR:
        // A soft line break becomes a space and a hard break becomes a newline.
        append(" ");
        break;
      case MD_TEXT_ENTITY:
        // Entities are decoded and then escaped again, so "&lt;" ends up as markup-safe "&lt;" and
        // not a literal tag.
        append(markup_escape(decode_entity(s)));
        break;
      default:
        append(markup_escape(s));
        break;
    }
    return 0;
  }

 private:
  static std::string decode_entity(std::string_view e) {
    if (e == "&amp;") return "&";
    if (e == "&lt;") return "<";
    if (e == "&gt;") return ">";
    if (e == "&quot;") return "\"";
    if (e == "&apos;") return "'";
    if (e == "&nbsp;") return "\xC2\xA0";
    // Numeric entities: for "&#233;" the digits are "233", giving U+00E9, and for "&#x41;" the hex
    // digits are "41", giving A. Entities that are not recognised come back as written and are
    // escaped by the caller.
    if (e.size() > 3 && e[1] == '#' && e.back() == ';') {
      const bool hex = e[2] == 'x' || e[2] == 'X';
      std::string digits(e.substr(hex ? 3 : 2, e.size() - (hex ? 4 : 3)));
      char* end = nullptr;
      unsigned long cp = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
      // end must reach the end of the digits, so stray characters are rejected. Zero, surrogates
      // and values above U+10FFFF are rejected too. For "&#x;" the digits are empty, strtoul gives
      // 0, and the entity is rejected.
      if (end && *end == '\0' && cp > 0 && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) {
        std::string out;
        append_utf8(out, static_cast<char32_t>(cp));
        return out;
      }
    }
    return std::string(e);
  }

  Block cur_;
  bool open_ = false;
  int quote_ = 0;
  int cells_ = 0;
  std::vector<ListState> lists_;
  std::string pending_marker_;
};

}  // namespace

// Escapes the five characters with markup meaning. "a<b" becomes "a&lt;b".
std::string markup_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        // Control characters other than line breaks and tabs cannot be shown.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') break;
        out.push_back(c);
    }
  }
  return out;
}

std::vector<Block> markdown_blocks(std::string_view markdown) {
  Builder b;
  MD_PARSER parser{};
  parser.abi_version = 0;
  // Tables, strikethrough, task lists and permissive URL and www autolinks are turned on in
  // addition to plain CommonMark.
  parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS |
                 MD_FLAG_PERMISSIVEURLAUTOLINKS | MD_FLAG_PERMISSIVEWWWAUTOLINKS;
  parser.enter_block = [](MD_BLOCKTYPE t, void* d, void* u) {
    return static_cast<Builder*>(u)->enter_block(t, d);
  };
  parser.leave_block = [](MD_BLOCKTYPE t, void*, void* u) {
    return static_cast<Builder*>(u)->leave_block(t);
  };
  parser.enter_span = [](MD_SPANTYPE t, void*, void* u) {
    return static_cast<Builder*>(u)->enter_span(t);
  };
  parser.leave_span = [](MD_SPANTYPE t, void*, void* u) {
    return static_cast<Builder*>(u)->leave_span(t);
  };
  parser.text = [](MD_TEXTTYPE t, const MD_CHAR* s, MD_SIZE n, void* u) {
    return static_cast<Builder*>(u)->text(t, std::string_view(s, n));
  };
  md_parse(markdown.data(), static_cast<MD_SIZE>(markdown.size()), &parser, &b);
  // md4c ends with the last block closed in most cases. This flush also pushes a block still left
  // open, such as one opened by stray text.
  b.flush();
  return std::move(b.blocks);
}

}  // namespace korvel::memos
