#include "vouchline/lex/markdown.h"

#include <algorithm>
#include <array>
#include <string>

#include "vouchline/lex/lexer.h"

namespace vouchline {

namespace {

constexpr std::size_t kNone = std::string_view::npos;
constexpr std::string_view kOpen = "<!--";
constexpr std::string_view kClose = "-->";

// Where reading stands on a line: a byte and the column it starts at. Tabs run
// to the next multiple of four and a container may take only part of one, so
// `col` can lie inside the tab at `pos`.
struct Cursor {
  std::size_t pos = 0;
  std::size_t col = 0;
};

// The whitespace from a cursor: how many columns it spans and the first byte after it.
struct Indent {
  std::size_t columns = 0;
  std::size_t first = 0;
};

// An open block quote or list item. A list item holds the lines indented at
// least `width` columns past where its parent's content starts.
struct Container {
  bool quote = false;
  std::size_t width = 0;
};

// How an open HTML block ends.
enum class Html : std::uint8_t { none, to_blank_line, to_closing_tag };

// Reads a Markdown text line by line, keeping the open block quotes and list
// items on a stack: each line first continues as many of them as its prefix
// allows (`>` markers, or indent up to an item's content column), may open new
// ones, and what remains is read as a leaf line. Approximations, chosen for
// speed and because real documents do not depend on them:
// - inside an HTML comment, lines are comment up to the closing `-->`, whatever
//   container markers they carry or miss;
// - a list item that opens on a blank line does not end at a second blank line;
// - tables are recognised by their first character only; an HTML block runs
//   to a blank line when it opens with a block-level tag (`<div>`, `</p>`) or
//   a lone tag on a line that interrupts no paragraph, and to its closing tag
//   when it opens with `<script`, `<pre`, `<style` or `<textarea`; any other
//   line opening with a tag is an HTML line of its own;
// - link reference definitions and loose/tight list distinctions are ignored.
class BlockReader {
 public:
  explicit BlockReader(std::string_view text) : t_(text) {}

  MarkdownBlocks run() {
    for (std::size_t pos = skip_front_matter(); pos < t_.size();) {
      const std::size_t end = line_end(pos);
      ++line_number_;
      out_.lines.push_back(line(pos, end));
      pos = end + 1;
    }
    if (in_comment_)
      out_.comments.push_back(Span{comment_begin_, t_.size(), SpanKind::block_comment});
    return std::move(out_);
  }

 private:
  std::size_t line_end(std::size_t pos) const {
    const std::size_t end = t_.find('\n', pos);
    return end == kNone ? t_.size() : end;
  }

  std::size_t trim_end(std::size_t begin, std::size_t end) const {
    while (end > begin && is_space(t_[end - 1])) --end;
    return end;
  }

  // YAML front matter between a first line of "---" and a line of "---" or
  // "...", or TOML front matter between "+++" lines. Marks its lines and
  // returns where the text after it starts; 0 when there is none (an unclosed
  // opener is ordinary Markdown).
  std::size_t skip_front_matter() {
    std::size_t end = line_end(0);
    const std::string_view open = t_.substr(0, trim_end(0, end));
    if (open != "---" && open != "+++") return 0;
    std::size_t lines = 1;
    for (std::size_t pos = end + 1; pos < t_.size(); pos = end + 1) {
      end = line_end(pos);
      ++lines;
      const std::string_view here = t_.substr(pos, trim_end(pos, end) - pos);
      if (here == open || (open == "---" && here == "...")) {
        out_.lines.assign(lines, MdLine::front_matter);
        line_number_ = lines;
        return end + 1;
      }
    }
    return 0;
  }

  Indent measure(Cursor c, std::size_t end) const {
    std::size_t col = c.col;
    std::size_t p = c.pos;
    for (; p < end; ++p) {
      if (t_[p] == ' ') {
        ++col;
      } else if (t_[p] == '\t') {
        col = (col / 4 + 1) * 4;
      } else {
        break;
      }
    }
    return Indent{col - c.col, p};
  }

  // Moves the cursor `n` columns over whitespace the caller has measured,
  // taking part of a tab when it must.
  void advance(Cursor& c, std::size_t n) const {
    while (n > 0) {
      if (t_[c.pos] != '\t') {
        ++c.pos, ++c.col, --n;
        continue;
      }
      const std::size_t stop = (c.col / 4 + 1) * 4;
      if (stop - c.col > n) {
        c.col += n;
        return;
      }
      n -= stop - c.col;
      c.col = stop;
      ++c.pos;
    }
  }

  // Moves the cursor past the `>` that `in` leads to and one column of the
  // whitespace after it.
  void pass_quote_marker(Cursor& c, Indent in, std::size_t end) const {
    c = Cursor{in.first + 1, c.col + in.columns + 1};
    if (c.pos < end && (t_[c.pos] == ' ' || t_[c.pos] == '\t')) advance(c, 1);
  }

  bool continues(const Container& box, Cursor& c, std::size_t end) const {
    const Indent in = measure(c, end);
    if (box.quote) {
      if (in.columns > 3 || in.first == end || t_[in.first] != '>') return false;
      pass_quote_marker(c, in, end);
      return true;
    }
    if (in.first == end) return true;  // a blank line stays in the item
    if (in.columns < box.width) return false;
    advance(c, box.width);
    return true;
  }

  // How many open containers a blank line continues: the list items before
  // the first quote. Kept in constant time so runs of blank lines under deep
  // nesting stay linear.
  std::size_t continued_by_blank() const {
    return first_quote_ == kNone ? stack_.size() : first_quote_;
  }

  void push(Container box) {
    if (box.quote && first_quote_ == kNone) first_quote_ = stack_.size();
    stack_.push_back(box);
  }

  void close_unmatched(std::size_t matched) {
    if (matched >= stack_.size()) return;
    stack_.resize(matched);
    if (first_quote_ != kNone && first_quote_ >= matched) first_quote_ = kNone;
    end_paragraph();
  }

  void end_paragraph() {
    para_open_ = false;
    paragraph_start_ = kNone;
  }

  MdLine line(std::size_t begin, std::size_t end) {
    if (in_comment_) {
      // A blank line ends an HTML block that runs to one, comment or not.
      if (html_ == Html::to_blank_line && trim_end(begin, end) == begin) html_ = Html::none;
      if (!inline_text(begin, end, html_ == Html::none)) {
        end_paragraph();
        return MdLine::comment;
      }
      if (html_ != Html::none) {
        end_html_at(begin, end);
        return MdLine::html;
      }
      if (!para_open_) open_paragraph(MdLine::paragraph, kNone);
      return para_kind_;
    }
    const std::size_t content_end = trim_end(begin, end);
    Cursor c{begin, 0};
    Indent in = measure(c, content_end);
    std::size_t matched = 0;
    if (in.first == content_end) {
      matched = continued_by_blank();
    } else if (!stack_.empty()) {
      while (matched < stack_.size() && continues(stack_[matched], c, content_end)) ++matched;
      in = measure(c, content_end);
    }
    if (fence_length_ > 0) {
      // A fence belongs to the innermost container open when it started; a
      // line that leaves that container ends the fence too.
      if (matched == stack_.size()) {
        if (closes_fence(c, content_end)) fence_length_ = 0;
        return MdLine::code;
      }
      fence_length_ = 0;
    }
    if (html_ != Html::none) {
      // An HTML block, like a fence, ends with the container it started in.
      const bool blank = in.first == content_end;
      if (matched == stack_.size() && !(blank && html_ == Html::to_blank_line)) {
        return html_line(in.first, end);
      }
      html_ = Html::none;
    }
    const MdLine opened = open_containers(c, in, matched, content_end);
    if (opened != MdLine::blank) matched = stack_.size();

    if (in.first == content_end) {
      close_unmatched(matched);
      end_paragraph();
      return opened == MdLine::list ? MdLine::list : MdLine::blank;
    }
    if (in.columns >= 4) {
      if (para_open_) {  // a continuation line, lazy or not, never starts code
        inline_text(in.first, end);
        return para_kind_;
      }
      close_unmatched(matched);
      return MdLine::code;
    }
    const std::string_view rest = t_.substr(in.first, content_end - in.first);
    if (opens_fence(rest)) {
      close_unmatched(matched);
      end_paragraph();
      return MdLine::code;
    }
    if (is_atx_heading(rest)) {
      close_unmatched(matched);
      inline_text(in.first, end);
      end_paragraph();
      return MdLine::heading;
    }
    // An underline needs its paragraph in the same containers: it is never lazy.
    if (paragraph_start_ != kNone && matched == stack_.size() && is_setext_underline(rest)) {
      for (std::size_t l = paragraph_start_; l < out_.lines.size(); ++l)
        out_.lines[l] = MdLine::heading;
      end_paragraph();
      return MdLine::heading;
    }
    if (is_thematic_break(rest)) {
      close_unmatched(matched);
      end_paragraph();
      return MdLine::thematic_break;
    }
    if (!inline_text(in.first, end)) {
      close_unmatched(matched);
      end_paragraph();
      return MdLine::comment;
    }
    if (rest[0] == '|') {
      close_unmatched(matched);
      return open_paragraph(MdLine::table, kNone);
    }
    if (rest[0] == '<' && rest.size() > 1 && (is_word_char(rest[1]) || rest[1] == '/')) {
      html_ = html_block_opened(rest);
      close_unmatched(matched);
      end_paragraph();
      if (html_ == Html::to_closing_tag && closes_html(rest)) html_ = Html::none;
      return MdLine::html;
    }
    if (para_open_) return para_kind_;
    close_unmatched(matched);
    // Named after the item it opens or the quote it stands in, so messages
    // say "a list" or "a block quote" where a reader sees one.
    MdLine kind = MdLine::paragraph;
    if (opened == MdLine::list) {
      kind = MdLine::list;
    } else if (!stack_.empty() && stack_.back().quote) {
      kind = MdLine::quote;
    }
    return open_paragraph(kind, out_.lines.size());
  }

  // What HTML block a line starting with "<" and a word or "/" opens: one to
  // a blank line, one to a closing tag, or none (an HTML line of its own).
  Html html_block_opened(std::string_view rest) const {
    const bool closing = rest[1] == '/';
    std::size_t n = closing ? 2 : 1;
    const std::size_t name_begin = n;
    while (n < rest.size() && (is_word_char(rest[n]) || rest[n] == '-')) ++n;
    std::string name(rest.substr(name_begin, n - name_begin));
    for (char& c : name) c = lower(c);
    const bool name_ends = n == rest.size() || rest[n] == ' ' || rest[n] == '\t' ||
                           rest[n] == '>' || rest.compare(n, 2, "/>") == 0;
    if (!name_ends || name.empty()) return Html::none;
    static constexpr std::array<std::string_view, 4> kRaw = {"script", "pre", "style", "textarea"};
    if (!closing && std::find(kRaw.begin(), kRaw.end(), name) != kRaw.end()) {
      return Html::to_closing_tag;
    }
    static constexpr std::array<std::string_view, 62> kBlock = {
        "address", "article",  "aside",   "base",     "basefont", "blockquote", "body",
        "caption", "center",   "col",     "colgroup", "dd",       "details",    "dialog",
        "dir",     "div",      "dl",      "dt",       "fieldset", "figcaption", "figure",
        "footer",  "form",     "frame",   "frameset", "h1",       "h2",         "h3",
        "h4",      "h5",       "h6",      "head",     "header",   "hr",         "html",
        "iframe",  "legend",   "li",      "link",     "main",     "menu",       "menuitem",
        "nav",     "noframes", "ol",      "optgroup", "option",   "p",          "param",
        "search",  "section",  "summary", "table",    "tbody",    "td",         "tfoot",
        "th",      "thead",    "title",   "tr",       "track",    "ul"};
    if (std::find(kBlock.begin(), kBlock.end(), name) != kBlock.end()) return Html::to_blank_line;
    // A lone tag on its line opens a block too, but interrupts no paragraph.
    const std::size_t close = rest.find('>', n);
    if (!para_open_ && close != kNone && close + 1 == rest.size()) return Html::to_blank_line;
    return Html::none;
  }

  // Whether a line of a script, pre, style or textarea block holds its end.
  bool closes_html(std::string_view line) const {
    std::string lowered(line);
    for (char& c : lowered) c = lower(c);
    for (std::string_view end : {"</script>", "</pre>", "</style>", "</textarea>"}) {
      if (lowered.find(end) != kNone) return true;
    }
    return false;
  }

  // A line inside an HTML block: raw HTML, where only comments count; a
  // blank line in a script, pre, style or textarea block is part of it.
  MdLine html_line(std::size_t begin, std::size_t end) {
    const bool text = inline_text(begin, end, false) || trim_end(begin, end) == begin;
    end_html_at(begin, end);
    return text ? MdLine::html : MdLine::comment;
  }

  void end_html_at(std::size_t begin, std::size_t end) {
    if (html_ == Html::to_closing_tag && closes_html(t_.substr(begin, end - begin))) {
      html_ = Html::none;
    }
  }

  static char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

  MdLine open_paragraph(MdLine kind, std::size_t start) {
    para_open_ = true;
    para_kind_ = kind;
    paragraph_start_ = start;
    return kind;
  }

  // Opens the block quotes and list items that start at the cursor, moving it
  // (and `in`, the whitespace after it) to their content. Returns the kind of
  // the innermost one opened (list or quote), blank when none.
  MdLine open_containers(Cursor& c, Indent& in, std::size_t matched, std::size_t end) {
    MdLine opened = MdLine::blank;
    for (;; in = measure(c, end)) {
      if (in.columns >= 4 || in.first == end) return opened;
      const char first = t_[in.first];
      if (first != '>' && first != '-' && first != '*' && first != '+' &&
          (first < '0' || first > '9'))
        return opened;
      const std::size_t at_col = c.col + in.columns;
      if (first == '>') {
        close_unmatched(matched);
        end_paragraph();
        pass_quote_marker(c, in, end);
        push(Container{true, 0});
        matched = stack_.size();
        opened = MdLine::quote;
        continue;
      }
      const std::string_view rest = t_.substr(in.first, end - in.first);
      // Both read "---" and "- - -" before a list item could.
      const bool paragraph_here = para_open_ && matched == stack_.size();
      if (paragraph_here && is_setext_underline(rest)) return opened;
      if (is_thematic_break(rest)) return opened;
      bool first_item = false;
      const std::size_t marker = list_marker(rest, first_item);
      if (marker == 0) return opened;
      const Cursor after{in.first + marker, at_col + marker};
      const Indent pad = measure(after, end);
      const bool empty = pad.first == end;
      // Only a non-empty item, numbered 1 when ordered, interrupts a paragraph.
      if (paragraph_here && (empty || !first_item)) return opened;
      close_unmatched(matched);
      end_paragraph();
      c = after;
      std::size_t width = in.columns + marker;
      if (empty || pad.columns > 4) {  // content in code or on the next line
        width += 1;
        if (!empty) advance(c, 1);
      } else {
        width += pad.columns;
        c = Cursor{pad.first, after.col + pad.columns};
      }
      push(Container{false, width});
      matched = stack_.size();
      opened = MdLine::list;
    }
  }

  bool opens_fence(std::string_view rest) {
    const char c = rest[0];
    if (c != '`' && c != '~') return false;
    std::size_t n = 0;
    while (n < rest.size() && rest[n] == c) ++n;
    if (n < 3) return false;
    if (c == '`' && rest.find('`', n) != kNone) return false;  // an info string holds no backtick
    fence_char_ = c;
    fence_length_ = n;
    return true;
  }

  bool closes_fence(Cursor c, std::size_t end) const {
    const Indent in = measure(c, end);
    if (in.columns > 3) return false;
    std::size_t p = in.first;
    while (p < end && t_[p] == fence_char_) ++p;
    return p - in.first >= fence_length_ && p == end;
  }

  static bool is_atx_heading(std::string_view rest) {
    std::size_t n = 0;
    while (n < rest.size() && rest[n] == '#') ++n;
    return n >= 1 && n <= 6 && (n == rest.size() || rest[n] == ' ' || rest[n] == '\t');
  }

  static bool is_setext_underline(std::string_view rest) {
    const char c = rest[0];
    if (c != '=' && c != '-') return false;
    return rest.find_first_not_of(c) == kNone;
  }

  static bool is_thematic_break(std::string_view rest) {
    const char c = rest[0];
    if (c != '*' && c != '-' && c != '_') return false;
    std::size_t marks = 0;
    for (char x : rest) {
      if (x == c) {
        ++marks;
      } else if (x != ' ' && x != '\t') {
        return false;
      }
    }
    return marks >= 3;
  }

  // The length of the list item marker `rest` starts with, 0 when none;
  // `first_item` tells whether it is a bullet or the number 1.
  static std::size_t list_marker(std::string_view rest, bool& first_item) {
    std::size_t n = 0;
    if (rest[0] == '-' || rest[0] == '*' || rest[0] == '+') {
      n = 1;
      first_item = true;
    } else {
      std::size_t value = 0;
      while (n < rest.size() && n < 9 && rest[n] >= '0' && rest[n] <= '9')
        value = value * 10 + static_cast<std::size_t>(rest[n++] - '0');
      if (n == 0 || n >= rest.size() || (rest[n] != '.' && rest[n] != ')')) return 0;
      ++n;
      first_item = value == 1;
    }
    return n == rest.size() || rest[n] == ' ' || rest[n] == '\t' ? n : 0;
  }

  // Walks the inline text of a line: code spans (unless in raw HTML) and HTML
  // comments. Returns whether anything but comments and whitespace stands on it.
  bool inline_text(std::size_t i, std::size_t end, bool code_spans = true) {
    bool text = false;
    while (i < end) {
      if (in_comment_) {
        const std::size_t close = find(kClose, i, end);
        if (close == kNone) return text;
        in_comment_ = false;
        i = close + kClose.size();
        out_.comments.push_back(Span{comment_begin_, i, SpanKind::block_comment});
        continue;
      }
      const char c = t_[i];
      if (c == '`' && code_spans) {
        std::size_t run = 0;
        while (i + run < end && t_[i + run] == '`') ++run;
        const std::size_t close = closing_backticks(i + run, end, run);
        text = true;
        i = close == kNone ? i + run : close + run;
        continue;
      }
      if (c == '<' && t_.compare(i, kOpen.size(), kOpen) == 0) {
        // "<!-->" and "<!--->" are whole, empty comments.
        const std::size_t after = i + kOpen.size();
        const std::size_t empty = t_.compare(after, 1, ">") == 0    ? 1
                                  : t_.compare(after, 2, "->") == 0 ? 2
                                                                    : 0;
        if (empty > 0 && after + empty <= end) {
          i = after + empty;
          out_.comments.push_back(Span{after - kOpen.size(), i, SpanKind::block_comment});
          continue;
        }
        in_comment_ = true;
        comment_begin_ = i;
        i += kOpen.size();
        continue;
      }
      if (!is_space(c)) text = true;
      // Once the line has text, only a code span or a comment can change anything.
      i = text ? find_byte_of(t_.substr(0, end), i + 1, '`', '<', '<') : i + 1;
    }
    return text;
  }

  std::size_t find(std::string_view what, std::size_t from, std::size_t end) const {
    const std::size_t at = t_.substr(0, end).find(what, from);
    return at;
  }

  // The next run of exactly `run` backticks in [from, end). A failed search is
  // remembered per run length, so a line of many unmatched runs stays linear.
  std::size_t closing_backticks(std::size_t from, std::size_t end, std::size_t run) {
    if (run >= failed_.size()) return kNone;
    if (failed_line_[run] == line_number_ && failed_[run] <= from) return kNone;
    for (std::size_t i = from; i < end;) {
      if (t_[i] != '`') {
        ++i;
        continue;
      }
      std::size_t n = 0;
      while (i + n < end && t_[i + n] == '`') ++n;
      if (n == run) return i;
      i += n;
    }
    failed_line_[run] = line_number_;
    failed_[run] = from;
    return kNone;
  }

  std::string_view t_;
  MarkdownBlocks out_;
  std::size_t line_number_ = 0;
  bool in_comment_ = false;
  std::size_t comment_begin_ = 0;
  char fence_char_ = 0;
  std::size_t fence_length_ = 0;          // 0: not in a fence
  Html html_ = Html::none;                // the HTML block open, if any
  std::vector<Container> stack_;          // open quotes and list items, outermost first
  std::size_t first_quote_ = kNone;       // index in stack_ of the outermost quote
  bool para_open_ = false;                // the next text line may continue the open block
  MdLine para_kind_ = MdLine::paragraph;  // what that block's lines are
  std::size_t paragraph_start_ = kNone;   // its first line (index) when an underline may follow
  std::array<std::size_t, 64> failed_{};
  std::array<std::size_t, 64> failed_line_{};
};

}  // namespace

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// The line without up to three columns of leading spaces; nothing when more
// indent it (then it is no heading of the top level).
std::optional<std::string_view> unindented(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  if (n > 3 || (n < line.size() && line[n] == '\t')) return std::nullopt;
  return line.substr(n);
}

// The level and text of an ATX heading line (already unindented and trimmed at
// its end), or level 0.
int atx_heading(std::string_view line, std::string_view& text) {
  std::size_t marks = 0;
  while (marks < line.size() && line[marks] == '#') ++marks;
  if (marks == 0 || marks > 6 || (marks < line.size() && !is_blank(line[marks]))) return 0;
  text = trimmed(line.substr(marks));
  // A closing run of "#" counts only after whitespace ("# C#" keeps its "#").
  std::size_t keep = text.size();
  while (keep > 0 && text[keep - 1] == '#') --keep;
  if (keep < text.size() && (keep == 0 || is_blank(text[keep - 1]))) {
    text = trimmed(text.substr(0, keep));
  }
  return static_cast<int>(marks);
}

// 1 for a setext underline of "=", 2 for one of "-", else 0.
int setext_level(std::string_view line) {
  const std::optional<std::string_view> rest = unindented(line);
  if (!rest || rest->empty() || ((*rest)[0] != '=' && (*rest)[0] != '-')) return 0;
  if (rest->find_first_not_of((*rest)[0]) != std::string_view::npos) return 0;
  return (*rest)[0] == '=' ? 1 : 2;
}

// Whether a line opens with a block quote or list item marker: the block
// reader marks headings inside them too, which are not the document's.
bool opens_container(std::string_view rest) {
  if (rest.empty()) return false;
  if (rest[0] == '>') return true;
  std::size_t n = 0;
  if (rest[0] == '-' || rest[0] == '*' || rest[0] == '+') {
    n = 1;
  } else {
    while (n < rest.size() && n < 9 && rest[n] >= '0' && rest[n] <= '9') ++n;
    if (n == 0 || n >= rest.size() || (rest[n] != '.' && rest[n] != ')')) return false;
    ++n;
  }
  return n == rest.size() || is_blank(rest[n]);
}

}  // namespace

std::vector<MarkdownHeading> read_markdown_headings(std::string_view text,
                                                    const MarkdownBlocks& blocks) {
  std::vector<MarkdownHeading> out;
  // The first line of a run of heading lines that no ATX mark opens: a
  // setext heading once its underline comes.
  std::size_t run_line = 0;
  bool run_indented = false;  // its first line stands indented in a container
  std::size_t run_begin = 0;
  std::size_t run_end = 0;  // where its last text line ends
  std::size_t pos = 0;
  // Front matter is skipped by line kind; line kinds are indexed from the
  // text's first line.
  for (std::size_t i = 0; i < blocks.lines.size() && pos <= text.size(); ++i) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::size_t at = pos;
    pos = end + 1;
    if (blocks.lines[i] != MdLine::heading) {
      run_line = 0;
      continue;
    }
    std::string_view line = text.substr(at, end - at);
    while (!line.empty() && is_space(line.back())) line.remove_suffix(1);
    const std::optional<std::string_view> rest = unindented(line);
    std::string_view heading_text;
    if (const int level = rest ? atx_heading(*rest, heading_text) : 0; level > 0) {
      out.push_back({i + 1, i + 1, level, heading_text});
      run_line = 0;
      continue;
    }
    if (run_line != 0) {
      if (const int level = setext_level(line); level > 0) {
        const std::string_view first = text.substr(run_begin, run_end - run_begin);
        if (!run_indented && !opens_container(first)) {
          out.push_back({run_line, i + 1, level, trimmed(first)});
        }
        run_line = 0;
        continue;
      }
      run_end = at + line.size();
      continue;
    }
    run_line = i + 1;
    run_indented = !rest;
    run_begin = rest ? static_cast<std::size_t>(rest->data() - text.data()) : at;
    run_end = at + line.size();
  }
  return out;
}

std::optional<BracketedId> bracketed_id(std::string_view heading_text) {
  if (heading_text.empty() || heading_text[0] != '[') return std::nullopt;
  const std::size_t close = heading_text.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view after = heading_text.substr(close + 1);
  if (!after.empty() && !is_space(after[0])) return std::nullopt;
  return BracketedId{heading_text.substr(1, close - 1), trimmed(after)};
}

MarkdownBlocks read_markdown_blocks(std::string_view text) {
  return BlockReader(text).run();
}

std::vector<Span> read_markdown(const Syntax& /*syntax*/, std::string_view text) {
  return read_markdown_blocks(text).comments;
}

}  // namespace vouchline
