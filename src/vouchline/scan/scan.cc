#include "vouchline/scan/scan.h"

#include <optional>
#include <string>

#include "vouchline/lex/lexer.h"
#include "vouchline/lex/markdown.h"
#include "vouchline/lex/tags.h"
#include "vouchline/lex/text_decode.h"
#include "vouchline/scan/languages.h"

namespace vouchline {

FileScan scan_file(const Language& language, std::string_view text, const PlacementRules& rules) {
  // A UTF-16 or UTF-32 file is scanned as its UTF-8 text, without its mark;
  // the tags keep copies of what they need, so the text may go at the end.
  // UTF-8 holds no 0xFE or 0xFF byte, so the decoded text has no such mark.
  if (std::optional<std::string> decoded = decode_marked_text(text)) {
    return scan_file(language, *decoded, rules);
  }
  // A byte order mark is no part of line 1: columns there count from after it.
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());

  FileScan scan;
  scan.judged = has_grammar(language);
  if (!has_tag_text(text)) return scan;

  std::optional<MarkdownBlocks> blocks;
  if (language.blocks != nullptr) blocks = language.blocks(text);
  const std::vector<Span> spans = blocks ? blocks->comments
                                  : language.reader != nullptr
                                      ? language.reader(language.syntax, text)
                                      : lex(language.syntax, text);
  const LineIndex lines(text);
  std::vector<FoundTag> found = find_tags(text, spans, lines, &scan.near_misses);

  if (scan.judged && !found.empty()) {
    // With enforcement off every tag stands where it is; no grammar needs to run.
    scan.verdicts = rules.enforce ? language.grammar(GrammarInput{text, spans, found, lines, rules,
                                                                  blocks ? &*blocks : nullptr})
                                  : std::vector<Verdict>(found.size());
  }
  scan.tags.reserve(found.size());
  for (FoundTag& f : found) scan.tags.push_back(std::move(f.tag));
  return scan;
}

}  // namespace vouchline
