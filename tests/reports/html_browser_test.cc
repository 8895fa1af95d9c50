// The HTML trace matrix of a real run, loaded by a real browser (Debian's
// chromium, headless): the rendered page holds every requirement row and
// every finding, its script ran, the filter narrows the rows, and a
// screenshot is kept in the build tree (tests/reports/matrix.png).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "placement/runs/subprocess.h"
#include "support/temp_tree.h"

namespace {

using namespace std::chrono_literals;

placement::Finished launch(const std::string& exe, const std::vector<std::string>& args,
                           const std::filesystem::path& dir) {
  auto result = placement::launch(exe, args, dir, 180s);
  if (auto* error = std::get_if<placement::LaunchError>(&result)) {
    ADD_FAILURE() << exe << ": " << placement::describe(*error);
    return {};
  }
  return std::get<placement::Finished>(result);
}

std::size_t count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + what.size())) {
    ++n;
  }
  return n;
}

// Runs headless chromium on `url` with `extra` arguments (--dump-dom or
// --screenshot=...), in a fresh profile, with nothing fetched in the background.
placement::Finished browse(const test_support::TempTree& tree, const std::string& url,
                           const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"--headless",
                                   "--no-sandbox",
                                   "--disable-gpu",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--no-first-run",
                                   "--user-data-dir=" + (tree.root() / "profile").string()};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(url);
  const auto run = launch(CHROMIUM, args, tree.root());
  EXPECT_EQ(run.exit_code, 0) << run.stderr_bytes;
  return run;
}

// The requirement rows of a rendered page: each row's opening tag.
std::vector<std::string> rows_of(std::string_view dom) {
  std::vector<std::string> rows;
  for (std::size_t at = dom.find("<tr data-key="); at != std::string_view::npos;
       at = dom.find("<tr data-key=", at + 1)) {
    rows.emplace_back(dom.substr(at, dom.find('>', at) - at + 1));
  }
  return rows;
}

std::size_t shown(const std::vector<std::string>& rows) {
  std::size_t n = 0;
  for (const std::string& row : rows) n += row.find(" hidden") == std::string::npos ? 1 : 0;
  return n;
}

constexpr std::string_view kManifest =
    "[scan]\nroots = [\"src\"]\n"
    "[[requirements]]\nid = \"REQ-A-001\"\n"
    "title = \"Login <script>document.title='owned'</script> & \\\"quotes\\\"\"\n"
    "required_stages = [\"impl\", \"unit\"]\n"
    "[[requirements]]\nid = \"REQ-B-001\"\ntitle = \"Export\"\nrequired_stages = [\"impl\"]\n"
    "[[requirements]]\nid = \"REQ-B-002\"\ntitle = \"Import\"\nrequired_stages = [\"doc\"]\n";

TEST(HtmlBrowser, RendersEveryRowAndFindingAndTheFilterNarrowsRows) {
  test_support::TempTree tree;
  tree.write("vouchline.toml", kManifest);
  tree.write("src/lib.rs",
             "// [impl->REQ-A-001]\npub fn login() {}\n// [unit->REQ-A-001]\nconst CASES: u8 = 3;\n"
             "// [impl->REQ-B-001]\npub fn export() {}\n// [impl->REQ-NOPE]\npub fn g() {}\n");
  tree.write("src/we<i>rd & \"odd\".rs", "// [units->REQ-B-001]\npub fn h() {}\n");
  const auto html =
      launch(VOUCHLINE_EXE, {"check", "--format", "html", "-o", "out/matrix.html"}, tree.root());
  ASSERT_EQ(html.exit_code, 2) << "no out/ yet: the report cannot be written";
  std::filesystem::create_directory(tree.root() / "out");
  ASSERT_EQ(
      launch(VOUCHLINE_EXE, {"check", "--format", "html", "-o", "out/matrix.html"}, tree.root())
          .exit_code,
      1);
  const auto json =
      nlohmann::json::parse(launch(VOUCHLINE_EXE, {"check", "--json"}, tree.root()).stdout_bytes);
  const std::size_t findings = json["findings"].size();
  ASSERT_GE(findings, 4u);
  const std::string page = "file://" + (tree.root() / "out/matrix.html").string();

  const auto loaded = browse(tree, page, {"--dump-dom"});
  const std::string& dom = loaded.stdout_bytes;
  const auto rows = rows_of(dom);
  ASSERT_EQ(rows.size(), 3u) << dom;
  EXPECT_EQ(shown(rows), 3u);
  for (const char* id : {"REQ-A-001", "REQ-B-001", "REQ-B-002"}) {
    EXPECT_NE(dom.find("<span class=\"id\">" + std::string(id) + "</span>"), std::string::npos)
        << id;
  }
  EXPECT_EQ(count(dom, "<li class=\"finding\">"), findings) << dom;
  // The script ran: it showed the filter box and counted the rows.
  EXPECT_NE(dom.find("<p class=\"filter\" id=\"filterbox\"><label"), std::string::npos) << dom;
  EXPECT_NE(dom.find("3 of 3 requirements shown"), std::string::npos) << dom;
  // The title's markup stayed text: one script element (the page's own), the
  // page title untouched, the text shown as written.
  EXPECT_EQ(count(dom, "<script"), 1u) << dom;
  EXPECT_NE(dom.find("<title>vouchline trace matrix</title>"), std::string::npos);
  EXPECT_NE(dom.find("Login &lt;script&gt;document.title='owned'&lt;/script&gt; &amp; \"quotes\""),
            std::string::npos)
      << dom;
  // Tags link to their files relative to the page, so they open in the tree.
  EXPECT_NE(dom.find("href=\"../src/lib.rs#L3\">src/lib.rs:3</a>"), std::string::npos) << dom;
  EXPECT_NE(dom.find("href=\"../src/we%3Ci%3Erd%20%26%20%22odd%22.rs#L1\""), std::string::npos);
  EXPECT_NE(dom.find("misplaced: unit tag stands above `const CASES`"), std::string::npos);

  // A filter in the address narrows the rows by id or by title.
  struct Filter {
    std::string query;
    std::vector<bool> shown;  // per row, in manifest order
  };
  const Filter filters[] = {
      {"#filter=REQ-B", {false, true, true}},
      {"#filter=import", {false, false, true}},
      {"#filter=%3Cscript", {true, false, false}},
      {"#filter=nothing-like-it", {false, false, false}},
  };
  for (const Filter& filter : filters) {
    SCOPED_TRACE(filter.query);
    const auto narrowed = browse(tree, page + filter.query, {"--dump-dom"});
    const auto narrowed_rows = rows_of(narrowed.stdout_bytes);
    ASSERT_EQ(narrowed_rows.size(), 3u) << narrowed.stdout_bytes;
    std::size_t n = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(narrowed_rows[i].find(" hidden") == std::string::npos, filter.shown[i])
          << narrowed_rows[i];
      n += filter.shown[i] ? 1 : 0;
    }
    EXPECT_NE(narrowed.stdout_bytes.find(std::to_string(n) + " of 3 requirements shown"),
              std::string::npos);
  }

  const std::filesystem::path artifacts = REPORT_ARTIFACTS_DIR;
  std::filesystem::copy_file(tree.root() / "out/matrix.html", artifacts / "matrix.html",
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove(artifacts / "matrix.png");
  browse(tree, page,
         {"--screenshot=" + (artifacts / "matrix.png").string(), "--window-size=1280,900",
          "--hide-scrollbars"});
  EXPECT_GT(std::filesystem::file_size(artifacts / "matrix.png"), 1000u);
}

}  // namespace
