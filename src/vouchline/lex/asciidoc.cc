#include "vouchline/lex/asciidoc.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vouchline {
namespace {

// What a delimited block holds.
enum class Holds : std::uint8_t {
  comment,   // //// … ////
  verbatim,  // ----, …., ++++, ```: text in which nothing is a comment
  table,     // |=== and the like: text, and comments
  asciidoc,  // ====, ****, ____, --: blocks of AsciiDoc
};

struct OpenBlock {
  std::string delimiter;
  Holds holds = Holds::asciidoc;
};

bool is_word(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// `s` is `c` repeated, at least `n` times.
bool run_of(std::string_view s, char c, std::size_t n) {
  return s.size() >= n && s.find_first_not_of(c) == std::string_view::npos;
}

// The block a delimiter line opens, if `s` is one.
std::optional<OpenBlock> delimiter(std::string_view s) {
  if (s.empty()) return std::nullopt;
  const std::string text(s);
  if (run_of(s, '/', 4)) return OpenBlock{text, Holds::comment};
  if (run_of(s, '-', 4) || run_of(s, '.', 4) || run_of(s, '+', 4)) {
    return OpenBlock{text, Holds::verbatim};
  }
  if (s.starts_with("```")) return OpenBlock{"```", Holds::verbatim};
  if (run_of(s, '=', 4) || run_of(s, '*', 4) || run_of(s, '_', 4) || s == "--") {
    return OpenBlock{text, Holds::asciidoc};
  }
  if (s.size() >= 4 && (s[0] == '|' || s[0] == ',' || s[0] == ':' || s[0] == '!') &&
      run_of(s.substr(1), '=', 3)) {
    return OpenBlock{text, Holds::table};
  }
  return std::nullopt;
}

// "//" and no third "/": a line comment.
bool line_comment(std::string_view s) {
  return s.starts_with("//") && (s.size() == 2 || s[2] != '/');
}

// "[…]", "[[id]]", "[#id.role]": attributes of the block below.
bool attribute_list(std::string_view s) {
  if (s.size() < 2 || s.front() != '[' || s.back() != ']') return false;
  const char c = s[1];
  return c == ']' || is_word(c) || c == '.' || c == '#' || c == '%' || c == '{' || c == ',' ||
         c == '"' || c == '\'' || c == '[';
}

// ":name: value", ":name!:": an attribute entry.
bool attribute_entry(std::string_view s) {
  if (s.size() < 3 || s[0] != ':') return false;
  std::size_t n = s[1] == '!' ? 2 : 1;
  if (n >= s.size() || !is_word(s[n])) return false;
  while (n < s.size() && (is_word(s[n]) || s[n] == '-')) ++n;
  if (n < s.size() && s[n] == '!') ++n;
  return n < s.size() && s[n] == ':' && (n + 1 == s.size() || s[n + 1] == ' ' || s[n + 1] == '\t');
}

// "ifdef::name[]", "ifndef::…", "ifeval::[…]", "endif::…": a conditional, which
// AsciiDoc reads before any block, so it neither opens nor ends one.
bool conditional(std::string_view s) {
  for (const std::string_view word : {"ifdef::", "ifndef::", "ifeval::", "endif::"}) {
    if (s.starts_with(word) && s.ends_with("]")) return true;
  }
  return false;
}

// ".Title": a block title.
bool block_title(std::string_view s) {
  if (s.size() < 2 || s[0] != '.') return false;
  const std::size_t n = s[1] == '.' ? 2 : 1;
  return n < s.size() && s[n] != ' ' && s[n] != '\t' && s[n] != '.';
}

// "== Title" or "## Title", one to six marks.
bool one_line_title(std::string_view s) {
  if (s.empty() || (s[0] != '=' && s[0] != '#')) return false;
  std::size_t n = 0;
  while (n < s.size() && s[n] == s[0]) ++n;
  if (n > 6 || n >= s.size() || (s[n] != ' ' && s[n] != '\t')) return false;
  return s.find_first_not_of(" \t", n) != std::string_view::npos;
}

std::size_t characters(std::string_view s) {
  std::size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// A title line over its underline: "=", "-", "~", "^" or "+" repeated, as long
// as the title within one character.
bool two_line_title(std::string_view title, std::string_view under) {
  if (title.empty() || title[0] == '.' || under.size() < 2) return false;
  const char c = under[0];
  if ((c != '=' && c != '-' && c != '~' && c != '^' && c != '+') || !run_of(under, c, 2)) {
    return false;
  }
  bool word = false;
  for (const char x : title) word = word || is_word(x);
  const std::size_t a = characters(title);
  return word && (a > under.size() ? a - under.size() : under.size() - a) < 2;
}

// "* item", "- item", ". item", "1. item", "a. item", "ii) item", "term:: text".
bool list_item(std::string_view s) {
  std::size_t n = 0;
  if (s[0] == '*' || s[0] == '.') {
    while (n < s.size() && n < 5 && s[n] == s[0]) ++n;
  } else if (s[0] == '-') {
    n = 1;
  } else {
    while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
    if (n == 0 && s.size() > 1 && ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z')))
      n = 1;
    if (n == 0 || n >= s.size() || (s[n] != '.' && s[n] != ')')) n = 0;
    if (n > 0) ++n;
  }
  if (n > 0 && n < s.size() && (s[n] == ' ' || s[n] == '\t')) return true;
  // A description list's term.
  for (const std::string_view mark : {":: ", "::: ", ":::: ", ";; "}) {
    if (s.find(mark) != std::string_view::npos) return true;
  }
  return s.ends_with("::") || s.ends_with(";;");
}

bool thematic_break(std::string_view s) {
  return run_of(s, '\'', 3) || s == "<<<" || s == "---" || s == "***" || s == "- - -" ||
         s == "* * *";
}

class AsciiDocReader {
 public:
  explicit AsciiDocReader(std::string_view text) : t_(text) {}

  MarkdownBlocks run() {
    for (std::size_t pos = 0; pos < t_.size();) {
      std::size_t end = t_.find('\n', pos);
      const std::size_t next = end == std::string_view::npos ? t_.size() : end + 1;
      if (end == std::string_view::npos) end = t_.size();
      lines_.push_back({pos, end});
      pos = next;
    }
    out_.lines.reserve(lines_.size());
    for (std::size_t i = 0; i < lines_.size(); ++i) out_.lines.push_back(line(i));
    if (!open_.empty() && open_.back().holds == Holds::comment) {
      out_.comments.push_back(Span{comment_begin_, t_.size(), SpanKind::block_comment});
    }
    return std::move(out_);
  }

 private:
  struct Bounds {
    std::size_t begin = 0;
    std::size_t end = 0;  // before the line end
  };

  // Line `i` without its line end and trailing blanks, as AsciiDoc reads it.
  std::string_view text(std::size_t i) const {
    std::size_t end = lines_[i].end;
    while (end > lines_[i].begin &&
           (t_[end - 1] == ' ' || t_[end - 1] == '\t' || t_[end - 1] == '\r'))
      --end;
    return t_.substr(lines_[i].begin, end - lines_[i].begin);
  }

  MdLine line(std::size_t i) {
    const std::string_view s = text(i);
    if (underline_next_) {
      underline_next_ = false;
      return MdLine::heading;
    }
    if (!open_.empty() && open_.back().holds == Holds::table && s != open_.back().delimiter) {
      // A table's cells are text, but its comments are comments.
      if (line_comment(s)) {
        out_.comments.push_back(Span{lines_[i].begin, lines_[i].end, SpanKind::line_comment});
        return MdLine::comment;
      }
      if (run_of(s, '/', 4)) {
        open_.push_back(OpenBlock{std::string(s), Holds::comment});
        comment_begin_ = lines_[i].begin;
        return MdLine::comment;
      }
      return MdLine::table;
    }
    if (!open_.empty() && open_.back().holds != Holds::asciidoc) {
      const OpenBlock& block = open_.back();
      const bool closes = block.holds == Holds::verbatim && block.delimiter == "```"
                              ? s == "```"
                              : s == block.delimiter;
      const MdLine kind = block.holds == Holds::comment ? MdLine::comment
                          : block.holds == Holds::table ? MdLine::table
                                                        : MdLine::code;
      if (closes) {
        if (block.holds == Holds::comment) {
          out_.comments.push_back(Span{comment_begin_, lines_[i].end, SpanKind::block_comment});
        }
        open_.pop_back();
      }
      return kind;
    }
    if (s.empty()) {
      paragraph_ = false;
      return MdLine::blank;
    }
    if (line_comment(s)) {
      out_.comments.push_back(Span{lines_[i].begin, lines_[i].end, SpanKind::line_comment});
      return MdLine::comment;  // within a paragraph too, which it does not end
    }
    if (conditional(s)) return MdLine::attribute;
    // A delimiter or an attribute line ends a paragraph; any other line goes on with it.
    const std::optional<OpenBlock> opens = delimiter(s);
    if (paragraph_ && !opens && !attribute_list(s)) return paragraph_kind_;
    paragraph_ = false;
    if (opens) {
      if (!open_.empty() && open_.back().holds == Holds::asciidoc && open_.back().delimiter == s) {
        open_.pop_back();  // the close of the block it is in
        return s.starts_with("____") ? MdLine::quote : MdLine::paragraph;
      }
      open_.push_back(*opens);
      switch (opens->holds) {
        case Holds::comment:
          comment_begin_ = lines_[i].begin;
          return MdLine::comment;
        case Holds::verbatim:
          return MdLine::code;
        case Holds::table:
          return MdLine::table;
        case Holds::asciidoc:
          break;
      }
      return s.starts_with("____") ? MdLine::quote : MdLine::paragraph;
    }
    if (attribute_list(s) || attribute_entry(s) || block_title(s)) return MdLine::attribute;
    // Section titles stand outside every block.
    if (open_.empty()) {
      if (one_line_title(s)) return MdLine::heading;
      if (i + 1 < lines_.size() && two_line_title(s, text(i + 1))) {
        underline_next_ = true;
        return MdLine::heading;
      }
    }
    if (thematic_break(s)) return MdLine::thematic_break;
    paragraph_ = true;
    if (s[0] == ' ' || s[0] == '\t') {
      paragraph_kind_ = MdLine::code;  // a literal paragraph
    } else if (list_item(s)) {
      paragraph_kind_ = MdLine::list;
    } else {
      paragraph_kind_ = open_.empty() || !open_.back().delimiter.starts_with("____")
                            ? MdLine::paragraph
                            : MdLine::quote;
    }
    return paragraph_kind_;
  }

  std::string_view t_;
  std::vector<Bounds> lines_;
  MarkdownBlocks out_;
  std::vector<OpenBlock> open_;  // delimited blocks open, outermost first
  std::size_t comment_begin_ = 0;
  bool paragraph_ = false;  // the next line may continue the open paragraph or list
  MdLine paragraph_kind_ = MdLine::paragraph;
  bool underline_next_ = false;  // the next line underlines a title
};

}  // namespace

MarkdownBlocks read_asciidoc_blocks(std::string_view text) {
  return AsciiDocReader(text).run();
}

std::vector<Span> read_asciidoc(const Syntax& /*syntax*/, std::string_view text) {
  return read_asciidoc_blocks(text).comments;
}

}  // namespace vouchline
