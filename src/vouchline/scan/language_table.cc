// What `vouchline languages` prints, read from the language rows themselves,
// so the list cannot fall behind the table the scan uses.

#include <fmt/format.h>

#include <span>

#include "vouchline/scan/languages.h"

namespace vouchline {

std::string comment_forms(const Language& language) {
  if (!language.comments.empty()) return std::string(language.comments);
  std::string out;
  const auto add = [&out](std::string_view form) {
    if (!out.empty()) out += ", ";
    out += form;
  };
  for (std::string_view line : language.syntax.line_comments) add(line);
  for (const BlockComment& block : language.syntax.block_comments) {
    add(fmt::format("{} {}{}", block.open, block.close, block.nests ? " (nesting)" : ""));
  }
  return out;
}

std::string language_table() {
  std::string out =
      "Every language vouchline reads. Tags are found in the comments of each; in a judged\n"
      "language the place of each tag is checked as well (the README has a table for each),\n"
      "in the others the tags count for coverage but their place is not checked.\n";
  const std::span<const Language> rows = languages();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const Language& language = rows[r];
    // Rows of one name (JavaScript/TypeScript, whose .ts files hold no JSX)
    // stand side by side and are one language to the reader.
    if (r > 0 && rows[r - 1].name == language.name) continue;
    std::string files;
    for (std::size_t k = r; k < rows.size() && rows[k].name == language.name; ++k) {
      for (std::string_view name : rows[k].file_names) {
        files += files.empty() ? "" : ", ";
        files += name;
      }
      for (std::string_view extension : rows[k].extensions) {
        files += files.empty() ? "" : ", ";
        files += extension;
      }
    }
    if (language.any_case && !language.extensions.empty()) files += " (extensions in any case)";
    out += fmt::format("\n{} ({})\n  files:    {}\n  comments: {}\n", language.name,
                       has_grammar(language) ? "judged" : "not judged", files,
                       comment_forms(language));
    if (has_grammar(language)) out += fmt::format("  tests:    {}\n", language.tests);
  }
  return out;
}

}  // namespace vouchline
