// End-to-end runs of the vouchline binary on small projects: exit codes, which
// stream carries what, and both report forms.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "placement/runs/subprocess.h"
#include "support/temp_tree.h"

namespace {

using namespace std::chrono_literals;

// Runs the built binary with `tree` as its working directory and a 60-second limit. A launch
// failure is recorded as a test failure and gives a default Finished, so the caller's own checks
// then fail instead of the test stopping.
placement::Finished run(const test_support::TempTree& tree, const std::vector<std::string>& args) {
  auto result = placement::launch(VOUCHLINE_EXE, args, tree.root(), 60s);
  if (auto* error = std::get_if<placement::LaunchError>(&result)) {
    ADD_FAILURE() << placement::describe(*error);
    return {};
  }
  return std::get<placement::Finished>(result);
}

constexpr std::string_view kManifest =
    "[scan]\nroots = [\".\"]\ngit = \"off\"\n[[requirements]]\nid = \"REQ-A-001\"\n"
    "title = \"Login\"\nrequired_stages = [\"impl\", \"unit\"]\n";

TEST(EndToEnd, CleanProjectPassesWithBothReports) {
  test_support::TempTree tree;
  tree.write("vouchline.toml", kManifest);
  // Two tags sit in comments; the third copy lives in a string literal and must not count, which
  // is why the summary below expects 2 tags.
  tree.write("src/lib.rs",
             "// [impl->REQ-A-001]\npub fn login() {}\n\n#[cfg(test)]\nmod tests {\n"
             "    // [unit->REQ-A-001]\n    #[test]\n    fn logs_in() {\n"
             "        let s = \"[unit->REQ-A-001] in a string is no tag\";\n    }\n}\n");
  const auto json_run = run(tree, {"check", "--json"});
  EXPECT_EQ(json_run.exit_code, 0) << json_run.stdout_bytes << json_run.stderr_bytes;
  const auto report = nlohmann::json::parse(json_run.stdout_bytes);
  EXPECT_TRUE(report["findings"].empty());
  EXPECT_EQ(report["summary"]["tags"], 2);
  EXPECT_EQ(report["requirements"][0]["stages"]["unit"]["complete"], true);
  EXPECT_TRUE(json_run.stderr_bytes.empty()) << json_run.stderr_bytes;

  const auto human = run(tree, {"check"});
  EXPECT_EQ(human.exit_code, 0);
  // rfind with a start of 0 can only match at offset 0, so this checks that the report begins with
  // the line.
  EXPECT_EQ(human.stdout_bytes.rfind("vouchline: ok: 0 findings", 0), 0u) << human.stdout_bytes;
}

TEST(EndToEnd, FindingsExitOneAndShowInBothReports) {
  test_support::TempTree tree;
  tree.write("vouchline.toml", kManifest);
  tree.write("src/lib.rs", "// [unit->REQ-A-001]\nconst CASES: usize = 3;\n");
  const auto json_run = run(tree, {"check", "--json"});
  EXPECT_EQ(json_run.exit_code, 1);
  const auto report = nlohmann::json::parse(json_run.stdout_bytes);
  ASSERT_EQ(report["findings"].size(), 2u) << report.dump(2);
  EXPECT_EQ(report["findings"][0]["code"], "misplaced_tag");
  EXPECT_EQ(report["findings"][1]["code"], "incomplete_stage");
  EXPECT_EQ(report["findings"][1]["stage"], "impl");

  const auto human = run(tree, {"check"});
  EXPECT_EQ(human.exit_code, 1);
  EXPECT_NE(human.stdout_bytes.find("src/lib.rs:1: error[misplaced_tag]: REQ-A-001 "
                                    "criterion=tag-placement stage=unit severity=must: "),
            std::string::npos)
      << human.stdout_bytes;
  EXPECT_NE(human.stdout_bytes.find("vouchline.toml:4: error[incomplete_stage]: REQ-A-001"),
            std::string::npos)
      << human.stdout_bytes;
}

TEST(EndToEnd, AwkwardFileNamesStillGiveValidJson) {
  test_support::TempTree tree;
  tree.write("vouchline.toml", kManifest);
  // A quote, a backslash, a tab and two bytes that are not valid UTF-8. The JSON must still parse,
  // with each invalid byte turned into one replacement character, while the human report shows the
  // tab as an escape.
  const std::string name = "src/qu\"ote\\back\tslash\xff\xfe.rs";
  tree.write(name, "// [unit->REQ-A-001]\nconst X: u8 = 1;\n");
  const auto r = run(tree, {"check", "--json"});
  EXPECT_EQ(r.exit_code, 1);
  const auto report = nlohmann::json::parse(r.stdout_bytes);
  EXPECT_EQ(report["findings"][0]["path"], "src/qu\"ote\\back\tslash\xEF\xBF\xBD\xEF\xBF\xBD.rs");
  const auto human = run(tree, {"check"});
  EXPECT_NE(human.stdout_bytes.find("src/qu\"ote\\back\\x09slash"), std::string::npos)
      << human.stdout_bytes;
}

TEST(EndToEnd, ErrorsExitTwoWithNothingOnStandardOutput) {
  struct Row {
    const char* name;
    std::string manifest;  // empty: no manifest at all
    std::vector<std::string> args;
    const char* in_stderr;
  };
  // Each row's in_stderr is a fragment, not the whole line, so only the part that names the fault
  // is pinned.
  const Row rows[] = {
      {"bad setting",
       std::string(kManifest) + "[placement]\nenforce = \"maybe\"\n",
       {"check", "--json"},
       "manifest_error: placement enforce: found \"maybe\""},
      {"typo key",
       std::string(kManifest) + "[placement]\nenforced = \"off\"\n",
       {"check"},
       "placement enforced"},
      {"missing manifest", "", {"check"}, "manifest_error: no vouchline.toml here or in any"},
      {"manifest is a pipe", "fifo", {"check"}, "not a regular file"},
      {"unknown id", std::string(kManifest), {"check", "--ids", "REQ-NOPE"}, "usage_error"},
      {"usage", std::string(kManifest), {"chek"}, "usage_error"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test_support::TempTree tree;
    // "fifo" is a marker value. Instead of a written manifest, a named pipe takes its place, so
    // the run meets a path that exists but is not a regular file.
    if (row.manifest == "fifo") {
      ASSERT_EQ(mkfifo((tree.root() / "vouchline.toml").c_str(), 0644), 0);
    } else if (!row.manifest.empty()) {
      tree.write("vouchline.toml", row.manifest);
    }
    const auto r = run(tree, row.args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_TRUE(r.stdout_bytes.empty()) << r.stdout_bytes;
    EXPECT_NE(r.stderr_bytes.find(row.in_stderr), std::string::npos) << r.stderr_bytes;
  }
}

TEST(EndToEnd, IdsGivenTwiceAreScopedOnce) {
  test_support::TempTree tree;
  tree.write("vouchline.toml", kManifest);
  // The same id three times across two flags and one comma list; the scope line and the JSON
  // settings must each name it once.
  const auto human = run(tree, {"check", "--ids", "REQ-A-001,REQ-A-001", "--ids", "REQ-A-001"});
  EXPECT_EQ(human.exit_code, 1);
  EXPECT_TRUE(human.stdout_bytes.ends_with("; coverage scoped to REQ-A-001\n"))
      << human.stdout_bytes;
  const auto json_run = run(tree, {"check", "--json", "--ids", "REQ-A-001,REQ-A-001"});
  const auto report = nlohmann::json::parse(json_run.stdout_bytes);
  EXPECT_EQ(report["settings"]["ids"], nlohmann::json::array({"REQ-A-001"})) << report.dump(2);
}

TEST(EndToEnd, UsageErrorsAreOneHouseStyleLine) {
  test_support::TempTree tree;
  tree.write("vouchline.toml", kManifest);
  struct Row {
    std::vector<std::string> args;
    std::string err;
  };
  const Row rows[] = {
      {{"check", "--ids", "REQ-A-001,"},
       "vouchline: usage_error: --ids: found an empty id in \"REQ-A-001,\"; allowed: requirement "
       "ids separated by commas, such as REQ-A-001,REQ-B-001\n"},
      {{"check", "--ids", "REQ-NOPE"},
       "vouchline: usage_error: --ids: found \"REQ-NOPE\", which vouchline.toml does not "
       "declare; allowed: REQ-A-001\n"},
      {{"chek"},
       "vouchline: usage_error: command: found an unknown command \"chek\"; allowed: \"check\", "
       "--help, --version\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    const auto r = run(tree, row.args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_TRUE(r.stdout_bytes.empty()) << r.stdout_bytes;
    // Exact equality: the whole of standard error is the one line with its trailing newline, and
    // nothing more.
    EXPECT_EQ(r.stderr_bytes, row.err);
  }
}

TEST(EndToEnd, ReportThatCannotBeWrittenIsNotAPass) {
  // A full standard output must not end with exit 0, or CI would read a green run.
  test_support::TempTree tree;
  tree.write("vouchline.toml", kManifest);
  tree.write("src/lib.rs",
             "// [impl->REQ-A-001]\npub fn f() {}\n// [unit->REQ-A-001]\n#[test]\nfn t() {}\n");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output goes to /dev/full, where each write fails for lack of space, so the report
  // cannot be delivered and the run must end with exit 2. Standard error is discarded.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // posix_spawn_file_actions_addchdir_np, a glibc extension, sets the child's working directory so
  // it finds the manifest.
  posix_spawn_file_actions_addchdir_np(&actions, tree.root().c_str());
  std::string exe = VOUCHLINE_EXE;
  std::string check = "check";
  std::string json = "--json";
  char* argv[] = {exe.data(), check.data(), json.data(), nullptr};
  pid_t pid = 0;
  // argv holds writable copies because posix_spawn takes char *const argv[]; environ passes on the
  // test's own environment.
  ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

TEST(EndToEnd, AFileTooLargeToJudgeIsAnErrorNamingIt) {
  test_support::TempTree tree;
  tree.write("vouchline.toml", kManifest);
  tree.write("src/lib.rs", "// [impl->REQ-A-001]\npub fn f() {}\n");
  tree.write("src/big.rs", "");
  // Sparse: 300 GiB that take no room on disk.
  std::filesystem::resize_file(tree.root() / "src/big.rs", std::uintmax_t{300} << 30);
  const auto r = run(tree, {"check", "--json"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(r.stdout_bytes.empty()) << r.stdout_bytes;
  EXPECT_EQ(r.stderr_bytes,
            "vouchline: src/big.rs: io_error: cannot read: too large: 322122547200 bytes, over "
            "the limit of 268435456 bytes (256 MiB)\n");
}

// With too little memory to hold a file under the size limit, reading it
// fails: in a worker (a scanned file) or in the main thread (the manifest).
// Either is an error, exit 2, never a crash. An address space limit makes
// memory run out; the address sanitizer reserves far more, so it cannot run.
TEST(EndToEnd, RunningOutOfMemoryIsAnErrorNotACrash) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address space limit does not work under the address sanitizer";
#endif
  struct Row {
    const char* large;  // a sparse file of 250 MiB, just under the size limit
    const char* diagnostic;
  };
  const Row rows[] = {
      {"src/big.rs", "vouchline: src/big.rs: internal_error: out of memory\n"},
      {"vouchline.toml", "vouchline: internal_error: out of memory\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.large);
    test_support::TempTree tree;
    tree.write("vouchline.toml", kManifest);
    tree.write(row.large, "");
    // 250 << 20 is 262144000 bytes, under the 268435456-byte limit, so only memory, not size, can
    // stop the read.
    std::filesystem::resize_file(tree.root() / row.large, std::uintmax_t{250} << 20);
    const std::filesystem::path err_path = tree.root() / "stderr.txt";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // 160 << 20 caps the child's whole address space at 167772160 bytes, less than the file, so
      // holding the file cannot succeed. The row decides whether a worker or the main thread hits
      // this limit, and so whether the diagnostic names the file.
      const rlimit limit{rlim_t{160} << 20, rlim_t{160} << 20};
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int null = open("/dev/null", O_RDWR);
      // A failure while setting up the child exits 126, and an execl that returns exits 127, so
      // neither can pass as the expected 2.
      if (err < 0 || null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(err, 2) < 0 ||
          chdir(tree.root().c_str()) != 0 || setrlimit(RLIMIT_AS, &limit) != 0) {
        // _exit ends the forked copy without flushing its inherited stdio buffers or running exit
        // handlers.
        _exit(126);
      }
      execl(VOUCHLINE_EXE, VOUCHLINE_EXE, "check", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The child has already been reaped, so stderr.txt is complete when read.
    std::ifstream in(err_path);
    const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Ending by a signal rather than an exit is what a crash looks like, and this test exists to
    // rule that out. The captured stderr is printed to help.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << ": " << err;
    EXPECT_EQ(WEXITSTATUS(status), 2) << err;
    EXPECT_EQ(err, row.diagnostic);
  }
}

}  // namespace
