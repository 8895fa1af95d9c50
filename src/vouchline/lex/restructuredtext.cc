#include "vouchline/lex/restructuredtext.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace vouchline {
namespace {

// One line of the text: [begin, end) without its line end and trailing
// blanks, the column its first non-blank byte stands at, and that byte.
struct Line {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t indent = 0;
  std::size_t first = 0;
  bool blank = true;
};

// Whether a directive's body is code or data rather than reStructuredText.
bool literal_directive(std::string_view name) {
  static constexpr std::array<std::string_view, 24> kLiteral = {"code",
                                                                "code-block",
                                                                "sourcecode",
                                                                "highlight",
                                                                "literalinclude",
                                                                "math",
                                                                "raw",
                                                                "parsed-literal",
                                                                "csv-table",
                                                                "productionlist",
                                                                "graphviz",
                                                                "graph",
                                                                "digraph",
                                                                "doctest",
                                                                "testcode",
                                                                "testoutput",
                                                                "testsetup",
                                                                "testcleanup",
                                                                "ipython",
                                                                "code-cell",
                                                                "jupyter-execute",
                                                                "mermaid",
                                                                "uml",
                                                                "plantuml"};
  return std::find(kLiteral.begin(), kLiteral.end(), name) != kLiteral.end();
}

bool is_adornment_char(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         static_cast<unsigned char>(c) >= 0x80;
}

// The length of a simple reference name at the start of `s` (letters and
// digits, joined by single "-", "_", ".", ":" or "+"), 0 when there is none.
std::size_t simple_name(std::string_view s) {
  std::size_t n = 0;
  while (true) {
    const std::size_t word = n;
    while (n < s.size() && is_name_char(s[n])) ++n;
    if (n == word) return word == 0 ? 0 : word - 1;
    if (n < s.size() && (s[n] == '-' || s[n] == '_' || s[n] == '.' || s[n] == ':' || s[n] == '+') &&
        n + 1 < s.size() && is_name_char(s[n + 1])) {
      ++n;
      continue;
    }
    return n;
  }
}

// Whether `s` at `n` is followed by a space or nothing.
bool space_or_end(std::string_view s, std::size_t n) {
  return n == s.size() || s[n] == ' ';
}

// A footnote or citation label: "[1]", "[#]", "[#name]", "[*]", "[name]".
bool footnote_or_citation(std::string_view rest) {
  if (rest.empty() || rest[0] != '[') return false;
  std::size_t n = 1;
  if (n < rest.size() && (rest[n] == '*' || rest[n] == '#')) {
    const bool star = rest[n] == '*';
    ++n;
    if (!star) n += simple_name(rest.substr(n));
  } else {
    const std::size_t digits = n;
    while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') ++n;
    if (n == digits) n += simple_name(rest.substr(n));
  }
  return n > 1 && n < rest.size() && rest[n] == ']' && space_or_end(rest, n + 1);
}

// The directive name of "name:: …" or "name ::", empty when `rest` is none.
std::string_view directive_name(std::string_view rest) {
  const std::size_t n = simple_name(rest);
  if (n == 0) return {};
  std::size_t at = n;
  if (at < rest.size() && rest[at] == ' ') ++at;
  if (rest.compare(at, 2, "::") != 0 || !space_or_end(rest, at + 2)) return {};
  return rest.substr(0, n);
}

// A list item's marker at the start of `s`: its length with the blanks after
// it, 0 when `s` opens no item. Bullets, and enumerators such as "1.", "a)",
// "(iv)" or "#.".
std::size_t list_marker(std::string_view s) {
  std::size_t n = 0;
  if (s[0] == '-' || s[0] == '+' || s[0] == '*') {
    n = 1;
  } else if (s.substr(0, 3) == "\u2022") {
    n = 3;
  } else {
    const bool paren = s[0] == '(';
    std::size_t at = paren ? 1 : 0;
    const std::size_t start = at;
    if (at < s.size() && s[at] == '#') {
      ++at;
    } else if (at < s.size() && s[at] >= '0' && s[at] <= '9') {
      while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
    } else {
      // A letter, or a roman numeral.
      while (at < s.size() && at - start < 8 &&
             ((s[at] >= 'a' && s[at] <= 'z') || (s[at] >= 'A' && s[at] <= 'Z')))
        ++at;
      const std::string_view word = s.substr(start, at - start);
      const bool roman = word.find_first_not_of("ivxlcdmIVXLCDM") == std::string_view::npos;
      if (word.size() != 1 && !roman) return 0;
    }
    if (at == start || at >= s.size()) return 0;
    if (paren ? s[at] != ')' : s[at] != '.' && s[at] != ')') return 0;
    n = at + 1;
  }
  if (!space_or_end(s, n)) return 0;
  while (n < s.size() && s[n] == ' ') ++n;
  return n;
}

// A field list item ":name: body".
bool field_marker(std::string_view s) {
  if (s.size() < 3 || s[0] != ':' || s[1] == ' ' || s[1] == ':') return false;
  for (std::size_t n = 1; n < s.size(); ++n) {
    if (s[n] == '\\') {
      ++n;
    } else if (s[n] == ':') {
      return s[n - 1] != ' ' && space_or_end(s, n + 1);
    }
  }
  return false;
}

bool grid_table_top(std::string_view s) {
  return s.size() > 2 && s[0] == '+' && (s[1] == '-' || s[1] == '=') && s.back() == '+';
}

// "=====  =====": two columns or more.
bool simple_table_border(std::string_view s) {
  if (s.empty() || s[0] != '=') return false;
  bool gap = false;
  for (const char c : s) {
    if (c == ' ') {
      gap = true;
    } else if (c != '=') {
      return false;
    }
  }
  return gap;
}

// Reads a text line by line. A block starts at each line that does not
// continue the one before; what encloses it (a list item, a directive's body)
// is kept on a stack by the column its content starts at.
class RstReader {
 public:
  explicit RstReader(std::string_view text) : t_(text) {}

  MarkdownBlocks run() {
    split();
    out_.lines.assign(lines_.size(), MdLine::blank);
    for (std::size_t i = 0; i < lines_.size();) i = lines_[i].blank ? i + 1 : block(i);
    return std::move(out_);
  }

 private:
  struct Parent {
    std::size_t indent = 0;  // lines at this column or further are inside
    MdLine kind = MdLine::paragraph;
  };

  void split() {
    for (std::size_t pos = 0; pos < t_.size();) {
      std::size_t end = t_.find('\n', pos);
      const std::size_t next = end == std::string_view::npos ? t_.size() : end + 1;
      if (end == std::string_view::npos) end = t_.size();
      Line line{pos, end, 0, end, true};
      while (line.end > pos &&
             (t_[line.end - 1] == ' ' || t_[line.end - 1] == '\t' || t_[line.end - 1] == '\r' ||
              t_[line.end - 1] == '\f' || t_[line.end - 1] == '\v'))
        --line.end;
      for (std::size_t p = pos; p < line.end; ++p) {
        if (t_[p] == ' ') {
          ++line.indent;
        } else if (t_[p] == '\t') {
          line.indent = (line.indent / 8 + 1) * 8;
        } else {
          line.first = p;
          line.blank = false;
          break;
        }
      }
      lines_.push_back(line);
      pos = next;
    }
  }

  std::string_view text(std::size_t i) const {
    return t_.substr(lines_[i].first, lines_[i].end - lines_[i].first);
  }

  // The end of the indented body that follows line `from - 1`: the lines
  // after it indented past `base`, with the blank lines between them but
  // not after the last.
  std::size_t indented_end(std::size_t from, std::size_t base) const {
    std::size_t end = from;
    for (std::size_t j = from; j < lines_.size(); ++j) {
      if (lines_[j].blank) continue;
      if (lines_[j].indent <= base) break;
      end = j + 1;
    }
    return end;
  }

  // The end of the non-blank lines from `from` on indented past `base`.
  std::size_t contiguous_end(std::size_t from, std::size_t base) const {
    std::size_t j = from;
    while (j < lines_.size() && !lines_[j].blank && lines_[j].indent > base) ++j;
    return j;
  }

  void mark(std::size_t from, std::size_t to, MdLine kind) {
    for (std::size_t j = from; j < to; ++j) {
      if (!lines_[j].blank || kind == MdLine::comment) out_.lines[j] = kind;
    }
  }

  // An adornment: one punctuation character repeated, nothing else.
  bool adornment(std::size_t i) const {
    if (i >= lines_.size() || lines_[i].blank || lines_[i].indent != 0) return false;
    const std::string_view s = text(i);
    return is_adornment_char(s[0]) && s.find_first_not_of(s[0]) == std::string_view::npos;
  }

  // The width of a line's text in characters (UTF-8 continuation bytes do not count).
  std::size_t width(std::size_t i) const {
    std::size_t n = 0;
    for (const char c : text(i)) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
  }

  // Whether the list marker on line `i` opens an item: a bullet always; an
  // enumerator ("1.", "a)") only over a blank line, a deeper line or another
  // item, as docutils reads "1. Title" over its underline as a title.
  bool opens_item(std::size_t i) const {
    const char c = text(i)[0];
    if (c == '-' || c == '+' || c == '*' || c == '\xE2') return true;
    if (i + 1 == lines_.size() || lines_[i + 1].blank) return true;
    return lines_[i + 1].indent > lines_[i].indent || list_marker(text(i + 1)) != 0;
  }

  // Reads the block that starts at line `i`; returns the line after it.
  std::size_t block(std::size_t i) {
    const Line& line = lines_[i];
    while (!parents_.empty() && parents_.back().indent > line.indent) parents_.pop_back();
    const std::string_view s = text(i);
    if (s.substr(0, 2) == ".." && space_or_end(s, 2)) return explicit_markup(i);
    if (s.substr(0, 3) == "__ ") {  // an anonymous hyperlink target
      const std::size_t end = indented_end(i + 1, line.indent);
      mark(i, end, MdLine::attribute);
      return end;
    }
    if (const std::size_t marker = list_marker(s); marker != 0 && opens_item(i)) {
      parents_.push_back(Parent{line.indent + marker, MdLine::list});
      return paragraph(i, line.indent + marker, MdLine::list);
    }
    if (field_marker(s)) {
      parents_.push_back(Parent{line.indent + 1, MdLine::list});
      return paragraph(i, line.indent, MdLine::list);
    }
    if (s.substr(0, 3) == ">>>" && space_or_end(s, 3)) return run_to_blank(i, MdLine::code);
    if (grid_table_top(s)) return run_to_blank(i, MdLine::table);
    if (simple_table_border(s)) return simple_table(i);
    if (adornment(i)) {
      if (adornment(i + 2) && !lines_[i + 1].blank && text(i + 2)[0] == s[0]) {
        mark(i, i + 3, MdLine::heading);
        return i + 3;
      }
      const bool alone =
          (i == 0 || lines_[i - 1].blank) && (i + 1 == lines_.size() || lines_[i + 1].blank);
      if (alone && s.size() >= 4) {
        out_.lines[i] = MdLine::thematic_break;
        return i + 1;
      }
    }
    // A title: one line of text and its underline, at the left margin.
    if (line.indent == 0 && adornment(i + 1) &&
        (lines_[i + 1].end - lines_[i + 1].first >= std::max<std::size_t>(width(i), 1) ||
         lines_[i + 1].end - lines_[i + 1].first >= 4)) {
      mark(i, i + 2, MdLine::heading);
      return i + 2;
    }
    MdLine kind = MdLine::paragraph;
    if (line.indent > 0) {
      const bool inside = !parents_.empty() && parents_.back().indent <= line.indent;
      kind = !inside                                ? MdLine::quote
             : parents_.back().kind == MdLine::list ? MdLine::list
                                                    : MdLine::paragraph;
    }
    return paragraph(i, line.indent, kind);
  }

  // A paragraph whose text starts at column `column`: its line and those that
  // continue it at that column. One ending in "::" is followed by a literal
  // block; one followed at once by deeper lines is a definition list's term.
  std::size_t paragraph(std::size_t i, std::size_t column, MdLine kind) {
    std::size_t j = i + 1;
    while (j < lines_.size() && !lines_[j].blank && lines_[j].indent == column) ++j;
    mark(i, j, kind);
    const std::string_view last = text(j - 1);
    const bool literal_next = last.size() >= 2 && last.substr(last.size() - 2) == "::";
    if (j < lines_.size() && !lines_[j].blank && lines_[j].indent > column) {
      if (literal_next) {  // "Text::" at once over deeper lines: a term, as docutils reads it
        out_.lines[j - 1] = MdLine::list;
      } else if (j == i + 1) {
        out_.lines[i] = MdLine::list;
      }
      parents_.push_back(Parent{column + 1, MdLine::list});
      return j;
    }
    if (literal_next) {
      const std::size_t end = indented_end(j, column);
      mark(j, end, MdLine::code);
      return end;
    }
    return j;
  }

  std::size_t run_to_blank(std::size_t i, MdLine kind) {
    std::size_t j = i;
    while (j < lines_.size() && !lines_[j].blank) ++j;
    mark(i, j, kind);
    return j;
  }

  // From a border to the border that a blank line or the end follows.
  std::size_t simple_table(std::size_t i) {
    for (std::size_t j = i + 1; j < lines_.size(); ++j) {
      if (simple_table_border(text(j)) && lines_[j].indent == lines_[i].indent &&
          (j + 1 == lines_.size() || lines_[j + 1].blank)) {
        mark(i, j + 1, MdLine::table);
        return j + 1;
      }
    }
    return run_to_blank(i, MdLine::table);
  }

  std::size_t explicit_markup(std::size_t i) {
    const Line& line = lines_[i];
    std::string_view rest = text(i).substr(2);
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    const std::size_t body_end = indented_end(i + 1, line.indent);
    if (rest.size() > 1 && rest[0] == '_' && rest[1] != ' ') {  // a hyperlink target
      mark(i, body_end, MdLine::attribute);
      return body_end;
    }
    if (footnote_or_citation(rest)) {
      parents_.push_back(Parent{line.indent + 1, MdLine::paragraph});
      const std::size_t end = contiguous_end(i + 1, line.indent);
      mark(i, end, MdLine::paragraph);
      return end;
    }
    if (rest.size() > 1 && rest[0] == '|' && rest[1] != ' ') {  // a substitution definition
      mark(i, body_end, MdLine::directive);
      return body_end;
    }
    if (const std::string_view name = directive_name(rest); !name.empty()) {
      // Its arguments and options, then its body.
      const std::size_t head_end = contiguous_end(i + 1, line.indent);
      mark(i, head_end, MdLine::directive);
      if (literal_directive(name)) {
        mark(head_end, body_end, MdLine::code);
        return std::max(head_end, body_end);
      }
      parents_.push_back(Parent{line.indent + 1, MdLine::directive});
      return head_end;
    }
    // A comment. A lone ".." over a blank line is an empty one, which takes
    // no indented text after it.
    const bool empty = rest.empty() && (i + 1 == lines_.size() || lines_[i + 1].blank);
    const std::size_t end = empty ? i + 1 : std::max(body_end, i + 1);
    mark(i, end, MdLine::comment);
    out_.comments.push_back(Span{line.first, lines_[end - 1].end, SpanKind::block_comment});
    return end;
  }

  std::string_view t_;
  std::vector<Line> lines_;
  MarkdownBlocks out_;
  std::vector<Parent> parents_;
};

}  // namespace

MarkdownBlocks read_rst_blocks(std::string_view text) {
  return RstReader(text).run();
}

std::vector<Span> read_rst(const Syntax& /*syntax*/, std::string_view text) {
  return read_rst_blocks(text).comments;
}

}  // namespace vouchline
