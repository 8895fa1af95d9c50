#include "planted.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "scan_properties.h"

namespace vouchline_fuzz {

namespace {

using vouchline::BlockComment;
using vouchline::Language;
using vouchline::Quote;
using vouchline::QuoteKind;

struct Planted {
  std::size_t offset = 0;  // of its "["
  std::string id;
};

class Planter {
 public:
  Planter(const Language& language, ByteReader& in) : row_(language.syntax), in_(in) {}

  void build() {
    if (row_.docstrings) docstring();
    for (int piece = 0; piece < 24 && !in_.empty(); ++piece) {
      switch (in_.byte() % 5) {
        case 0:
        case 1:
          if (!row_.quotes.empty()) literal(row_.quotes[in_.byte() % row_.quotes.size()]);
          break;
        case 2:
          line_comment();
          continue;  // ends its line itself
        case 3:
          block_comment();
          break;
        default:
          code();
          break;
      }
      text_ += in_.flag() ? "\n" : " ";
    }
  }

  const std::string& text() const { return text_; }
  const std::vector<Planted>& planted() const { return planted_; }

 private:
  // A row with docstrings: the text may open with one, which holds a
  // planted tag; then a statement, so no later string documents the file
  // (the code pieces hold no def or class).
  void docstring() {
    static constexpr std::array<std::string_view, 4> kOpeners = {"\"\"\"", "'''", "r\"", "u'"};
    if (in_.flag()) {
      const std::string_view open = kOpeners[in_.byte() % kOpeners.size()];
      const std::string_view quote = open.size() == 2 ? open.substr(1) : open;
      text_ += open;
      plant();
      const std::string forbidden = std::string(1, quote[0]) + "[";  // no tag but the planted one
      text_ += content(forbidden, '\\', quote.size() == 3, false);   // raw too: \" stays open
      text_ += quote;
      text_ += '\n';
    }
    text_ += "x\n";
  }

  // " [unit->P<n>] " at the end of the text, noted as expected.
  void plant() {
    const std::string id = "P" + std::to_string(planted_.size());
    text_ += ' ';
    planted_.push_back(Planted{text_.size(), id});
    text_ += "[unit->" + id + "] ";
  }

  // Fuzz bytes with every byte of `forbidden` (and a line end, unless
  // `multiline`) replaced, so the text cannot close what holds it; `escape`
  // always escapes the byte after it, which is never `not_escaped` (Swift's
  // "\(" opens code). `decoy` first puts a comment opener and a tag the scan
  // must not find.
  std::string content(std::string_view forbidden, char escape, bool multiline, bool decoy,
                      char not_escaped = 0) {
    std::string raw;
    if (decoy && in_.flag()) {
      raw += row_.line_comments.empty() ? std::string_view("//") : row_.line_comments[0];
      raw += " [impl->DECOY] ";
      if (!row_.block_comments.empty()) raw += row_.block_comments[0].open;
    }
    raw += in_.text(12);
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      const char c = raw[i];
      if (escape != 0 && c == escape) {
        out += escape;
        const char next = i + 1 < raw.size() ? raw[++i] : 'n';
        out += next == '\n' || next == '\r' || (next == not_escaped && next != 0) ? 'n' : next;
      } else if (forbidden.find(c) != std::string_view::npos || (!multiline && c == '\n')) {
        out += '_';
      } else {
        out += c;
      }
    }
    return out;
  }

  void line_comment() {
    if (row_.line_comments.empty()) return;
    text_ += row_.line_comments[in_.byte() % row_.line_comments.size()];
    plant();
    text_ += content("[\\", 0, false, false);  // a final backslash would splice lines in C
    text_ += '\n';
  }

  void block_comment() {
    if (row_.block_comments.empty()) return line_comment();
    const BlockComment& b = row_.block_comments[in_.byte() % row_.block_comments.size()];
    std::string forbidden = "[";
    forbidden += b.close[0];
    if (b.nests) forbidden += b.open[0];
    text_ += b.open;
    plant();
    text_ += content(forbidden, 0, true, false);
    if (b.nests && in_.flag()) {
      text_ += b.open;
      plant();
      text_ += b.close;
      plant();
    }
    text_ += ' ';
    text_ += b.close;
  }

  void code() {
    static constexpr std::array<std::string_view, 7> kTokens = {"x", "1", "=", ";", "(", ")", ","};
    text_ += kTokens[in_.byte() % kTokens.size()];
  }

  // The word a literal of rule q needs before it: one of its prefixes, or an
  // interpolator of Scala's where any word does.
  void needed_prefix(const Quote& q) {
    static constexpr std::array<std::string_view, 4> kInterpolators = {"s", "f", "raw", "sql"};
    if (!q.prefixes.empty()) {
      text_ += q.prefixes[in_.byte() % q.prefixes.size()];
    } else {
      text_ += kInterpolators[in_.byte() % kInterpolators.size()];
    }
  }

  void literal(const Quote& q) {
    if (q.needs_prefix) needed_prefix(q);
    switch (q.kind) {
      case QuoteKind::plain: {
        if (!q.needs_prefix && !q.prefixes.empty() && in_.flag()) {
          text_ += q.prefixes[in_.byte() % q.prefixes.size()];
        }
        std::string forbidden(1, q.close[0]);
        if (q.escape != 0) forbidden += q.escape;
        std::string body = content(forbidden, q.escape, q.multiline, true);
        if (q.doubled) {  // some of the replaced closers come back doubled
          for (std::size_t at = body.find('_'); at != std::string::npos; at = body.find('_', at)) {
            body.replace(at, 1, std::string(q.close) + std::string(q.close));
            at += 2 * q.close.size();
          }
        }
        text_ += q.open;
        text_ += body;
        text_ += q.close;
        return;
      }
      case QuoteKind::cpp_raw:
        return cpp_raw();
      case QuoteKind::rust_raw:
        return rust_raw();
      case QuoteKind::rust_char:
        return rust_char(q);
      case QuoteKind::template_literal:
        return template_literal(q, 0);
      case QuoteKind::heredoc:
        ruby_ = q.ruby_heredoc;
        return heredoc();
      case QuoteKind::js_regex:
        return js_regex();
      case QuoteKind::swift_raw:
        return swift_raw(q);
      case QuoteKind::ruby_percent:
        return ruby_percent();
      case QuoteKind::csharp_raw:
        return csharp_raw(q);
      case QuoteKind::jsx:
        text_ += "= ";  // where an operand may start
        return jsx_element(q, 0);
    }
  }

  // <Tag a="…" b={ code } {...x}>text{ code }<Child/>text</Tag>, or a
  // fragment <>…</>: text and attribute strings hold comment openers, holes
  // and the tag itself may hold planted comments.
  void jsx_element(const Quote& q, int depth) {
    static constexpr std::array<std::string_view, 5> kNames = {"div", "Foo.Bar", "my-el",
                                                               "svg:rect", ""};
    const std::string_view name = kNames[in_.byte() % kNames.size()];
    text_ += "<";
    text_ += name;
    for (std::size_t n = name.empty() ? 0 : in_.byte() % 4; n > 0; --n) {
      text_ += " a" + std::to_string(n);
      switch (in_.byte() % 5) {
        case 0:
          text_ += "=\"" + content("\"", 0, true, true) + "\"";  // no escapes in JSX strings
          break;
        case 1:
          text_ += "='" + content("'", 0, true, true) + "'";
          break;
        case 2:
          text_ += "={ ";
          hole_code(q, depth, '}');
          text_ += " }";
          break;
        case 3:
          text_ += " ";
          block_comment();
          if (!row_.block_comments.empty()) text_ += " {...x}";
          break;
        default:
          break;
      }
    }
    if (!name.empty() && in_.flag()) {
      text_ += " />";
      return;
    }
    text_ += ">";
    for (std::size_t n = in_.byte() % 4; n > 0; --n) {
      switch (in_.byte() % 4) {
        case 0:
          text_ += "{ ";
          hole_code(q, depth, '}');
          text_ += " }";
          break;
        case 1:
          if (depth < 2) jsx_element(q, depth + 1);
          break;
        default:
          // No "<", ">", "{" or "}": JSX text may not hold them.
          text_ += " src/*.js, it's \"here\" // or /** ";
          text_ += content("<>{}", 0, true, false);
          break;
      }
    }
    text_ += "</";
    text_ += name;
    text_ += ">";
  }

  // [prefix]R"delim( … )delim" with a delimiter of 0 to 3 characters; the
  // text may hold ")" and quotes, but not ")delim\"".
  void cpp_raw() {
    static constexpr std::array<std::string_view, 5> kPrefixes = {"", "u8", "u", "U", "L"};
    static constexpr std::string_view kDelimChars = "ax_9";
    std::string delim;
    for (std::size_t n = in_.byte() % 4; n > 0; --n) delim += kDelimChars[in_.byte() % 4];
    std::string body = content("", 0, true, true);
    const std::string closer = ")" + delim + "\"";
    for (std::size_t at = body.find(closer); at != std::string::npos; at = body.find(closer, at)) {
      body[at + closer.size() - 1] = '\'';
    }
    text_ += kPrefixes[in_.byte() % kPrefixes.size()];
    text_ += "R\"" + delim + "(" + body + closer;
  }

  // r"…", br#"…"#, cr##"…"##: with hashes the text may hold quotes.
  void rust_raw() {
    static constexpr std::array<std::string_view, 3> kPrefixes = {"r", "br", "cr"};
    const std::string hashes(in_.byte() % 4, '#');
    const std::string body = content(hashes.empty() ? "\"" : "#", 0, true, true);
    text_ += kPrefixes[in_.byte() % kPrefixes.size()];
    text_ += hashes + "\"" + body + "\"" + hashes;
  }

  void rust_char(const Quote& q) {
    static constexpr std::array<std::string_view, 9> kChars = {
        "'\"'", "'\\''", "'\\\\'", "'\\u{1F600}'", "'\\n'", "'/'", "'['", "'\xC3\xA9'", "'#'"};
    if (!q.prefixes.empty() && in_.flag()) text_ += q.prefixes[0];
    text_ += kChars[in_.byte() % kChars.size()];
  }

  // `text ${ code } text`: the code may hold a planted comment, brackets,
  // another literal of the row (Kotlin: "…${ "…" }…" on one line; Python
  // 3.12: f"{"…"}") or a template literal; a format specifier after q.format_char, with
  // a hole of its own (f"{x:>{w}}"). The text may hold a doubled code opener
  // ("{{", "$$") and a doubled closer (C#'s $@"…""…").
  void template_literal(const Quote& q, int depth) {
    const std::string forbidden = std::string(q.close) + q.code[0];
    const char close_code = q.code.back() == '(' ? ')' : '}';
    const char not_escaped = q.code[0] == q.escape ? q.code[1] : '\0';
    const auto text = [&] {
      std::string out = content(forbidden, q.escape, q.multiline, true, not_escaped);
      if (q.code_doubled && in_.flag()) out += std::string(2, q.code[0]) + " [impl->DECOY] ";
      if (q.doubled && in_.flag()) out += std::string(q.close) + std::string(q.close);
      return out;
    };
    text_ += q.open;
    text_ += text();
    for (std::size_t n = in_.byte() % 3; n > 0; --n) {
      text_ += std::string(q.code) + " ";
      hole_code(q, depth, close_code);
      if (q.format_char != 0 && in_.flag()) {
        text_ += q.format_char;
        const std::string format_forbidden = std::string("{}") + q.close[0];
        text_ += content(format_forbidden, q.escape, q.multiline, true, not_escaped);
        if (in_.flag()) {
          text_ += "{ ";
          hole_code(q, depth + 1, close_code);
          text_ += " }";
          text_ += content(format_forbidden, q.escape, q.multiline, true, not_escaped);
        }
      } else {
        text_ += " ";
      }
      text_ += close_code;
      text_ += text();
    }
    text_ += q.close;
  }

  // The code of a hole of rule q (or of a raw string's hole, q its row):
  // brackets, a planted comment, a literal of the row or a template literal.
  void hole_code(const Quote& q, int depth, char close_code) {
    switch (in_.byte() % 5) {
      case 0:
        text_ += close_code == ')' ? "(a) 'b'" : "{a: 1}['a']";
        break;
      case 1:
        block_comment();  // a line comment where the row has no block comments
        break;
      case 2:
        if (depth < 2 && q.kind == QuoteKind::template_literal) {
          if (q.needs_prefix) needed_prefix(q);
          template_literal(q, depth + 1);
        }
        break;
      case 3:
        if (depth < 2) {
          const Quote& inner = row_.quotes[in_.byte() % row_.quotes.size()];
          if (inner.kind != QuoteKind::heredoc) {
            text_ += ' ';
            literal(inner);
            text_ += ' ';
          }
        }
        break;
      default:
        text_ += "x";
        break;
    }
  }

  // %q(…), %w[…], %r{…}, %|…| after "= ": brackets may nest inside.
  void ruby_percent() {
    static constexpr std::array<std::string_view, 5> kOpeners = {"%q(", "%w[", "%r{", "%|", "%("};
    const std::string_view open = kOpeners[in_.byte() % kOpeners.size()];
    const char o = open.back();
    const char c = o == '(' ? ')' : o == '[' ? ']' : o == '{' ? '}' : o;
    text_ += "= ";
    text_ += open;
    if (c != o && in_.flag()) text_ += std::string(1, o) + std::string(1, c);
    text_ += content(std::string(1, o) + std::string(1, c), '\\', true, true);
    text_ += c;
  }

  // [$[$]]"""…""" with 3 to 5 quotes: the text may hold shorter runs of
  // quotes and end in a backslash, which escapes nothing. After n '$', runs
  // of n braces open holes of code, shorter runs are text.
  void csharp_raw(const Quote& q) {
    const std::size_t dollars = in_.byte() % 3;
    const std::string quotes(3 + in_.byte() % 3, '"');
    const std::string_view forbidden = dollars > 0 ? "\"{}" : "\"";
    text_ += std::string(dollars, '$') + quotes;
    text_ += " " + content(forbidden, 0, true, true);  // never a longer opener
    if (in_.flag()) text_ += "x" + quotes.substr(1) + "x\\";
    for (std::size_t n = dollars > 0 ? in_.byte() % 3 : 0; n > 0; --n) {
      if (dollars > 1 && in_.flag()) text_ += "{ ";
      text_ += std::string(dollars, '{') + " ";
      hole_code(q, 0, '}');
      text_ += " " + std::string(dollars, '}');
      text_ += content(forbidden, 0, true, true);
    }
    text_ += quotes;
  }

  // #"…"#, ##"…"## or #"""…"""#: the text may hold quotes and backslashes,
  // but no '#' (a quote followed by enough of them would close it), and
  // holes \#( code ) with as many '#'.
  void swift_raw(const Quote& q) {
    const std::string hashes(1 + in_.byte() % 3, '#');
    const bool triple = in_.flag();
    const std::string quote = triple ? "\"\"\"" : "\"";
    text_ += hashes + quote + (triple ? "\n" : "");
    text_ += content("#", 0, triple, true);
    for (std::size_t n = in_.byte() % 3; n > 0; --n) {
      text_ += "\\" + hashes + "( ";
      hole_code(q, 0, ')');
      text_ += " )";
      text_ += content("#", 0, triple, true);
    }
    text_ += (triple ? "\n" : "") + quote + hashes;
  }

  // cat <<WORD on a line that may end in a planted comment, then body lines
  // (each starting with "." so none is the delimiter), then the delimiter.
  void heredoc() {
    static constexpr std::array<std::string_view, 3> kWords = {"EOF", "END", "X_1"};
    static constexpr std::array<std::string_view, 3> kQuotes = {"", "'", "\""};
    const bool strip = in_.flag() || ruby_;  // Ruby's unquoted plain form wants a capital
    const std::string_view word = kWords[in_.byte() % kWords.size()];
    const std::string_view quote = kQuotes[in_.byte() % kQuotes.size()];
    text_ += "cat <<";
    if (strip) text_ += ruby_ && in_.flag() ? '~' : '-';
    text_ += std::string(quote) + std::string(word) + std::string(quote);
    if (in_.flag()) {
      text_ += ' ';
      line_comment();
    } else {
      text_ += '\n';
    }
    for (std::size_t n = in_.byte() % 3; n > 0; --n) {
      text_ += "." + content("", 0, false, true) + "\n";
    }
    if (strip) text_ += ruby_ ? "  " : "\t";
    text_ += std::string(word) + "\n";
  }

  // "= /…/g": after an operator a "/" opens a regular expression, which may
  // hold comment openers, quotes and a class with "/" in it.
  void js_regex() {
    text_ += "= /";
    if (in_.flag()) text_ += "[/*\"]";
    const std::string body = content("/[]*", '\\', false, true);
    text_ += (body.empty() ? "x" : body) + "/g";  // "//" would be a comment
  }

  vouchline::Syntax row_;
  ByteReader& in_;
  bool ruby_ = false;  // here-documents as Ruby writes them
  std::string text_;
  std::vector<Planted> planted_;
};

}  // namespace

void check_planted(const Language& language, ByteReader& in) {
  if (language.reader != nullptr) return;
  Planter planter(language, in);
  planter.build();
  const std::string& text = planter.text();
  const std::vector<Planted>& planted = planter.planted();
  const vouchline::FileScan scan = check_scan(language, text, false);
  FUZZ_CHECK(scan.tags.size() == planted.size(), "{}: {} tags found, {} planted in {}",
             language.name, scan.tags.size(), planted.size(), shown(text));
  const std::vector<std::size_t> starts = line_starts(text);
  for (std::size_t i = 0; i < planted.size(); ++i) {
    const vouchline::Tag& tag = scan.tags[i];
    const std::size_t offset = starts[tag.line - 1] + tag.column - 1;
    FUZZ_CHECK(tag.requirement_id == planted[i].id && offset == planted[i].offset,
               "{}: tag {} [{}] at offset {}, planted {} at {} in {}", language.name, i,
               tag.requirement_id, offset, planted[i].id, planted[i].offset, shown(text));
  }
}

}  // namespace vouchline_fuzz
