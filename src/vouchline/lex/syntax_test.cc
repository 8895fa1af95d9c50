#include "vouchline/lex/syntax.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace vouchline {
namespace {

// Lines of every offset counted the slow way, asked in random order so the
// index grows by pieces and is read back behind where it has grown to.
TEST(LineIndex, AgreesWithCountingFromTheStart) {
  std::mt19937 random(3);
  for (const std::size_t size : {0u, 1u, 15u, 16u, 17u, 1000u, 70000u}) {
    std::string text(size, 'x');
    for (char& c : text) c = random() % 7 == 0 ? '\n' : 'x';
    if (size > 20000) text[16 * 1024] = '\n';  // a break right at a block's edge
    std::vector<std::size_t> line_at(size + 1, 1);
    std::vector<std::size_t> starts = {0};
    for (std::size_t i = 0; i < size; ++i) {
      line_at[i + 1] = line_at[i] + (text[i] == '\n' ? 1 : 0);
      if (text[i] == '\n') starts.push_back(i + 1);
    }
    const LineIndex lines(text);
    for (int q = 0; q < 3000; ++q) {
      const std::size_t offset = random() % (size + 1);
      ASSERT_EQ(lines.line_of(offset), line_at[offset]) << size << " at " << offset;
      const std::size_t line = 1 + random() % starts.size();
      ASSERT_EQ(lines.line_start(line), starts[line - 1]) << size << " line " << line;
    }
    EXPECT_EQ(lines.line_count(), starts.size());
    EXPECT_EQ(count_line_breaks(text), starts.size() - 1);
  }
  // Nothing but line breaks, past the 255 blocks a byte lane can count.
  for (const std::size_t size : {4079u, 4080u, 4097u, 100000u}) {
    EXPECT_EQ(count_line_breaks(std::string(size, '\n')), size);
  }
}

}  // namespace
}  // namespace vouchline
