/*
 * Checks one scan of a file against a second, plain reading of the same text. check_scan decodes
 * marked text and drops a UTF-8 mark. It gets spans from the row's own reader or the table-driven
 * lexer and checks their bounds, order and openers. It then builds the expected tags and
 * near-misses by trying tag_at and near_miss_at at every byte of each tag-holding span. Finally it
 * compares them, and the verdicts, with scan_file run with enforcement on, with it off and with
 * the banner accepted, using line_starts to turn a line and column back into a byte offset.
 */
#include "scan_properties.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "check.h"
#include "vouchline/lex/lexer.h"
#include "vouchline/lex/text_decode.h"

namespace vouchline_fuzz {

namespace {

using vouchline::FileScan;
using vouchline::Language;
using vouchline::Span;
using vouchline::SpanKind;

// The UTF-8 byte order mark; it is dropped from the front of the decoded text, so offsets here
// count from the byte after it.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool ascii_letter(char c) {
  // Setting bit 0x20 folds 'A' (0x41) onto 'a' (0x61); a non-letter such as '@' (0x40) becomes '`'
  // (0x60), which lies outside the range and stays rejected.
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
bool ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

// The edit distance between `a` read without case and `b`, by the full table.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  // A table of (a.size()+1) by (b.size()+1); row 0 and column 0 hold the cost of inserting or
  // deleting every character.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Only `a` is folded, so `b` must already be lowercase, as every known stage is; "Imp"
      // against "impl" matches 'I' and costs one insertion.
      const bool same = (a[i - 1] | 0x20) == b[j - 1];
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same ? 0 : 1)});
    }
  }
  return d[a.size()][b.size()];
}

// A stage word that is no stage and not within two edits of one is prose.
bool stage_or_misspelling(std::string_view stage) {
  // "i" is two insertions from "int" and counts as a stage. "text" is three edits from "unit" and
  // further from the rest, so it is prose.
  for (std::string_view known : {"doc", "impl", "unit", "int"}) {
    if (edit_distance(stage, known) <= 2) return true;
  }
  return false;
}

// A second, deliberately plain reading of "[stage->id]" at `at` within `body`.
std::optional<ExpectedTag> tag_at(std::string_view body, std::size_t at) {
  // Indexes `body` unchecked; both callers keep `at` below body.size().
  if (body[at] != '[') return std::nullopt;
  // The tag ends at the first "]" after the "[", so in "[doc->a]b]" the id is "a".
  const std::size_t close = body.find(']', at);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view inside = body.substr(at + 1, close - at - 1);
  const std::size_t arrow = inside.find("->");
  // An arrow at position 0 would leave an empty stage.
  if (arrow == std::string_view::npos || arrow == 0) return std::nullopt;
  const std::string_view stage = inside.substr(0, arrow);
  // The id is everything after the first "->". In "[doc->a->b]" it is "a->b", and the '>' then
  // fails id_ok.
  const std::string_view id = inside.substr(arrow + 2);
  if (!std::all_of(stage.begin(), stage.end(), ascii_letter)) return std::nullopt;
  if (!stage_or_misspelling(stage)) return std::nullopt;
  // An id must start with a letter or digit, so "[doc->-x]" is rejected.
  if (id.empty() || !(ascii_letter(id[0]) || ascii_digit(id[0]))) return std::nullopt;
  const bool id_ok = std::all_of(id.begin(), id.end(), [](char c) {
    return ascii_letter(c) || ascii_digit(c) || c == '-' || c == '_' || c == '.' || c == ':';
  });
  if (!id_ok) return std::nullopt;
  // The offset is relative to `body`; callers add the span's start.
  return ExpectedTag{at, stage, id};
}

std::string_view strip_blanks(std::string_view text, bool& stripped_front, bool& stripped_back) {
  // On an all-blank text find_first_not_of gives npos, which the min clamps to the size. The whole
  // text is then removed, and stripped_front is set if it was not empty.
  const std::size_t front = std::min(text.find_first_not_of(" \t"), text.size());
  stripped_front = front > 0;
  text.remove_prefix(front);
  // On an empty text find_last_not_of gives npos, and npos + 1 wraps to 0, so nothing is kept and
  // stripped_back stays false.
  const std::size_t keep = text.find_last_not_of(" \t") + 1;
  stripped_back = keep < text.size();
  return text.substr(0, keep);
}

// A second, plain reading of a near-miss at `at` within `body`: the text up
// to the next "]", taken apart piece by piece.
std::optional<ExpectedNearMiss> near_miss_at(std::string_view body, std::size_t at) {
  if (body[at] != '[') return std::nullopt;
  const std::size_t close = body.find(']', at);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view inside = body.substr(at + 1, close - at - 1);
  // A second "[" inside means this opener is not the nearest one; the later "[" is tried at its
  // own offset.
  if (inside.find('[') != std::string_view::npos) return std::nullopt;
  bool after_open = false;
  bool before_close = false;
  std::string_view rest = strip_blanks(inside, after_open, before_close);
  std::size_t letters = 0;
  while (letters < rest.size() && ascii_letter(rest[letters])) ++letters;
  const std::string_view stage = rest.substr(0, letters);
  std::string lowered(stage);
  for (char& c : lowered) c = static_cast<char>(c | 0x20);
  // Unlike tag_at, a near-miss needs an exact known stage, read without case; misspelled stages
  // are not reported here.
  if (lowered != "doc" && lowered != "impl" && lowered != "unit" && lowered != "int") {
    return std::nullopt;
  }
  rest.remove_prefix(letters);
  bool before_arrow = false;
  bool unused = false;
  rest = strip_blanks(rest, before_arrow, unused);
  std::string_view arrow;
  // Longer arrows come first, since starts_with would otherwise match "-" inside "-->" or "->".
  // The three-byte sequence is also taken as an arrow.
  for (std::string_view candidate : {"-->", "->", "=>", "\xE2\x86\x92", "-"}) {
    if (rest.starts_with(candidate)) {
      arrow = candidate;
      break;
    }
  }
  if (arrow.empty()) return std::nullopt;
  rest.remove_prefix(arrow.size());
  bool after_arrow = false;
  rest = strip_blanks(rest, after_arrow, unused);
  const std::string_view id = rest;
  // The id obeys the same rules as in tag_at.
  if (id.empty() || !(ascii_letter(id[0]) || ascii_digit(id[0]))) return std::nullopt;
  const bool id_ok = std::all_of(id.begin(), id.end(), [](char c) {
    return ascii_letter(c) || ascii_digit(c) || c == '-' || c == '_' || c == '.' || c == ':';
  });
  if (!id_ok) return std::nullopt;
  std::vector<std::string> faults;
  if (after_open) faults.push_back("a space after \"[\"");
  if (before_arrow) faults.push_back("a space before the arrow");
  if (arrow != "->")
    faults.push_back("the arrow written \"" + std::string(arrow) + "\" for \"->\"");
  if (after_arrow) faults.push_back("a space after the arrow");
  if (before_close) faults.push_back("a space before \"]\"");
  // With no fault the bracket is a well-formed tag, which tag_at already counts.
  if (faults.empty()) return std::nullopt;
  // `written` is the whole bracket text, "[" through "]"; the fault text starts empty.
  ExpectedNearMiss out{at, body.substr(at, close + 1 - at), stage, id, ""};
  // Faults are joined by ", " in a fixed order. "[ doc => x]" gives a space after "[", a space
  // before the arrow, the arrow written "=>" and a space after the arrow.
  for (const std::string& fault : faults) out.fault += (out.fault.empty() ? "" : ", ") + fault;
  return out;
}

// Openers may be plain strings or BlockComment records, of which only the open delimiter is
// compared. substr clamps, so a body shorter than the opener never matches.
bool opens_with_any(std::string_view body, auto&& openers) {
  return std::any_of(openers.begin(), openers.end(), [&](auto&& open) {
    std::string_view o;
    if constexpr (std::is_same_v<std::decay_t<decltype(open)>, vouchline::BlockComment>) {
      o = open.open;
    } else {
      o = open;
    }
    return body.substr(0, o.size()) == o;
  });
}

void check_spans(const Language& language, std::string_view text, const std::vector<Span>& spans) {
  // Spans must be in order; a span may begin exactly where the previous one ended.
  std::size_t previous_end = 0;
  for (std::size_t k = 0; k < spans.size(); ++k) {
    const Span& s = spans[k];
    FUZZ_CHECK(s.begin <= s.end && s.end <= text.size(), "{}: span {} [{}, {}) in a text of {}",
               language.name, k, s.begin, s.end, text.size());
    FUZZ_CHECK(s.begin >= previous_end, "{}: span {} begins at {}, before the previous end {}",
               language.name, k, s.begin, previous_end);
    previous_end = s.end;
    // Rows with their own reader get only the bounds and order checks.
    if (language.reader != nullptr) continue;  // the table-driven lexer's delimiters
    const std::string_view body = text.substr(s.begin, s.end - s.begin);
    if (s.kind == SpanKind::block_comment) {
      FUZZ_CHECK(opens_with_any(body, language.syntax.block_comments),
                 "{}: block comment {} opens with {}", language.name, k, shown(body.substr(0, 8)));
    } else if (s.kind == SpanKind::line_comment) {
      FUZZ_CHECK(opens_with_any(body, language.syntax.line_comments),
                 "{}: line comment {} opens with {}", language.name, k, shown(body.substr(0, 8)));
      // A line comment must stop just before a "\n" or at the end of the text.
      FUZZ_CHECK(s.end == text.size() || text[s.end] == '\n',
                 "{}: line comment {} ends at {} before {}", language.name, k, s.end,
                 shown(text.substr(s.end, 8)));
      for (std::size_t nl = body.find('\n'); nl != std::string_view::npos;
           nl = body.find('\n', nl + 1)) {
        const std::string_view before = body.substr(0, nl);
        // The "\\\r" form covers a backslash before a CRLF line end.
        const bool spliced = before.ends_with('\\') || before.ends_with("\\\r");
        // Every line end inside a line comment must follow a backslash, and the row must allow
        // splices.
        FUZZ_CHECK(language.syntax.line_comment_splices && spliced,
                   "{}: line comment {} holds a line end not after a backslash", language.name, k);
      }
    }
  }
}

bool same_tags(const FileScan& a, const FileScan& b) {
  // Compares the count and order of tags, and each tag's stage, id, line and column.
  return std::equal(a.tags.begin(), a.tags.end(), b.tags.begin(), b.tags.end(),
                    [](const vouchline::Tag& x, const vouchline::Tag& y) {
                      return x.stage == y.stage && x.requirement_id == y.requirement_id &&
                             x.line == y.line && x.column == y.column;
                    });
}

}  // namespace

std::vector<ExpectedTag> expected_tags(std::string_view text, const std::vector<Span>& spans) {
  std::vector<ExpectedTag> out;
  for (const Span& span : spans) {
    if (!span.holds_tags()) continue;
    const std::string_view body = text.substr(span.begin, span.end - span.begin);
    // Every byte is tried, so candidates that overlap are each read. Output is in span order, then
    // offset order.
    for (std::size_t at = 0; at < body.size(); ++at) {
      if (auto tag = tag_at(body, at)) {
        tag->offset += span.begin;
        out.push_back(*tag);
      }
    }
  }
  return out;
}

std::vector<ExpectedNearMiss> expected_near_misses(std::string_view text,
                                                   const std::vector<Span>& spans) {
  std::vector<ExpectedNearMiss> out;
  for (const Span& span : spans) {
    if (!span.holds_tags()) continue;
    const std::string_view body = text.substr(span.begin, span.end - span.begin);
    for (std::size_t at = 0; at < body.size(); ++at) {
      // A position that reads as a tag is never also counted as a near-miss.
      if (tag_at(body, at)) continue;
      if (auto near = near_miss_at(body, at)) {
        near->offset += span.begin;
        out.push_back(*near);
      }
    }
  }
  return out;
}

std::vector<std::size_t> line_starts(std::string_view text) {
  // Starting with 0 gives an empty text one line. A trailing "\n" adds a last start equal to
  // text.size().
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') starts.push_back(i + 1);
  }
  return starts;
}

FileScan check_scan(const Language& language, std::string_view raw, bool accept_banner) {
  // A file with a UTF-16 or UTF-32 mark is scanned as its UTF-8 text, so it is
  // read here as that text too.
  const std::optional<std::string> wide = vouchline::decode_marked_text(raw);
  // `text` may view the decoded string, which lives until this function returns.
  std::string_view text = wide ? std::string_view(*wide) : raw;
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());

  const std::vector<Span> spans = language.reader != nullptr
                                      ? language.reader(language.syntax, text)
                                      : vouchline::lex(language.syntax, text);
  check_spans(language, text, spans);
  const std::vector<ExpectedTag> expected = expected_tags(text, spans);

  // `raw`, mark and all, goes to scan_file unchanged, while the spans and expectations come from
  // the decoded, unmarked text.
  FileScan scan = vouchline::scan_file(language, raw, {true, accept_banner});
  FUZZ_CHECK(scan.judged == vouchline::has_grammar(language), "{}: judged flag", language.name);
  FUZZ_CHECK(scan.tags.size() == expected.size(), "{}: {} tags found, {} in the comments of {}",
             language.name, scan.tags.size(), expected.size(), shown(raw));

  const std::vector<std::size_t> starts = line_starts(text);
  for (std::size_t i = 0; i < scan.tags.size(); ++i) {
    const vouchline::Tag& tag = scan.tags[i];
    const ExpectedTag& want = expected[i];
    FUZZ_CHECK(tag.line >= 1 && tag.line <= starts.size() && tag.column >= 1,
               "{}: tag {} at line {} column {} of {} lines", language.name, i, tag.line,
               tag.column, starts.size());
    const std::size_t offset = starts[tag.line - 1] + tag.column - 1;
    // For the last line the bound is text.size() + 1, so the offset may reach the end of the text.
    const std::size_t line_end = tag.line < starts.size() ? starts[tag.line] : text.size() + 1;
    FUZZ_CHECK(offset < line_end, "{}: tag {} column {} runs past its line {}", language.name, i,
               tag.column, tag.line);
    FUZZ_CHECK(offset == want.offset && tag.stage == want.stage && tag.requirement_id == want.id,
               "{}: tag {} [{}->{}] at {}:{} (offset {}); the comments hold [{}->{}] at offset {}",
               language.name, i, shown(tag.stage), shown(tag.requirement_id), tag.line, tag.column,
               offset, shown(want.stage), shown(want.id), want.offset);
  }

  const std::vector<ExpectedNearMiss> near = expected_near_misses(text, spans);
  FUZZ_CHECK(scan.near_misses.size() == near.size(),
             "{}: {} near-misses found, {} in the comments of {}", language.name,
             scan.near_misses.size(), near.size(), shown(raw));
  for (std::size_t i = 0; i < scan.near_misses.size(); ++i) {
    const vouchline::NearMiss& got = scan.near_misses[i];
    const ExpectedNearMiss& want = near[i];
    // The line is range-checked before it indexes `starts`.
    const bool placed = got.line >= 1 && got.line <= starts.size() &&
                        starts[got.line - 1] + got.column - 1 == want.offset;
    FUZZ_CHECK(placed && got.written == want.written && got.stage == want.stage &&
                   got.requirement_id == want.id && got.fault == want.fault,
               "{}: near-miss {} {} ({}) at {}:{}; the comments hold {} ({}) at offset {}",
               language.name, i, shown(got.written), got.fault, got.line, got.column,
               shown(want.written), want.fault, want.offset);
  }

  // Verdicts are expected only from a row with a grammar and at least one tag.
  const bool judged = scan.judged && !scan.tags.empty();
  FUZZ_CHECK(scan.verdicts.size() == (judged ? scan.tags.size() : 0), "{}: {} verdicts for {} tags",
             language.name, scan.verdicts.size(), scan.tags.size());
  for (std::size_t i = 0; i < scan.verdicts.size(); ++i) {
    const vouchline::Verdict& v = scan.verdicts[i];
    FUZZ_CHECK(v.in_place == v.message.empty(), "{}: verdict {} in_place={} message {}",
               language.name, i, v.in_place, shown(v.message));
    // A tag whose stage does not parse, such as a misspelling, must be judged in place.
    if (!vouchline::parse_stage(scan.tags[i].stage)) {
      FUZZ_CHECK(v.in_place, "{}: tag {} of unknown stage {} judged misplaced", language.name, i,
                 shown(scan.tags[i].stage));
    }
  }

  // With enforcement off, the same tags must be found and every verdict must be in place, with as
  // many verdicts as with it on.
  const FileScan off = vouchline::scan_file(language, raw, {false, accept_banner});
  FUZZ_CHECK(same_tags(scan, off), "{}: enforcement off finds other tags", language.name);
  FUZZ_CHECK(off.verdicts.size() == scan.verdicts.size(), "{}: enforcement off gives {} verdicts",
             language.name, off.verdicts.size());
  for (std::size_t i = 0; i < off.verdicts.size(); ++i) {
    FUZZ_CHECK(off.verdicts[i].in_place, "{}: tag {} misplaced with enforcement off", language.name,
               i);
  }

  // Accepting the banner may only turn a misplaced tag into one in place, never the reverse.
  if (judged && !accept_banner) {
    const FileScan accepting = vouchline::scan_file(language, raw, {true, true});
    FUZZ_CHECK(same_tags(scan, accepting), "{}: accepting the banner finds other tags",
               language.name);
    for (std::size_t i = 0; i < scan.verdicts.size(); ++i) {
      FUZZ_CHECK(!scan.verdicts[i].in_place || accepting.verdicts[i].in_place,
                 "{}: tag {} in place with the banner rejected, misplaced with it accepted: {}",
                 language.name, i, shown(accepting.verdicts[i].message));
    }
  }
  return scan;
}

}  // namespace vouchline_fuzz
