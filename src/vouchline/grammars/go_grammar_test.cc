#include <gtest/gtest.h>

#include <string>

#include "support/placement_cases.h"
#include "vouchline/grammars/grammars.h"

namespace vouchline {
namespace {

using test_support::bad;
using test_support::check_verdicts;
using test_support::ok;
using test_support::PlacementCase;

constexpr PlacementRules kAccept{.enforce = true, .accept_module_banner = true};

class GoPlacement : public testing::TestWithParam<PlacementCase> {};

TEST_P(GoPlacement, JudgesEachTag) {
  check_verdicts("auth/login_test.go", GetParam());
}

const PlacementCase kGoCases[] = {
    // unit and int: test functions, benchmarks, fuzz targets, examples, subtests
    {"tests_benchmarks_fuzz_and_examples",
     "package auth\n\n// [unit->A]\nfunc TestLogin(t *testing.T) {\n}\n"
     "// [int->A]\n// TestFlow runs the whole flow.\nfunc TestFlow(t *testing.T) {}\n"
     "// [unit->A]\nfunc BenchmarkLogin(b *testing.B) {}\n// [unit->A]\nfunc FuzzParse(f "
     "*testing.F) {}\n"
     "// [unit->A]\nfunc ExampleLogin() {}\n// [unit->A]\nfunc Test_lower(t *testing.T) {}\n",
     {ok, ok, ok, ok, ok, ok}},
    {"suite_methods_and_subtests",
     "package auth\n\n// [unit->A]\nfunc (s *LoginSuite) TestRejects() {\n"
     "\tfor _, tc := range cases {\n\t\t// [unit->B]\n\t\tt.Run(\"empty password\", func(t "
     "*testing.T) {\n"
     "\t\t})\n\t}\n}\n",
     {ok, ok}},
    {"unit_above_helpers_and_lookalikes",
     "package auth\n\n// [unit->A]\nfunc helper(t *testing.T) {}\n// [unit->A]\nfunc Testing() {}\n"
     "// [unit->A]\nvar cases = []string{\"a\"}\n",
     {bad({"`func helper` (line 4)", "its name does not start with Test"}),
      bad({"`func Testing` (line 6)"}),
      bad({"`var cases` (line 8)", "not above a test function"})}},
    {"blank_line_ends_the_reach",
     "package auth\n\n// [unit->A]\n\nfunc TestA(t *testing.T) {}\n",
     {bad({"a blank line (line 4) ends the tag's reach before `func TestA` (line 5)"})}},
    // impl
    {"impl_above_functions_methods_and_types",
     "package auth\n\n// [impl->A]\nfunc Login(user string,\n\tpassword string) (bool, error) "
     "{\n}\n"
     "// [impl->A]\nfunc (s *Server) Serve(ctx context.Context) error {}\n"
     "// [impl->A]\nfunc Map[T, U any](xs []T, f func(T) U) []U {}\n"
     "// [impl->A]\ntype Server struct {\n\t// [impl->A]\n\taddr string\n}\n"
     "// [impl->A]\ntype (\n\tID string\n)\n",
     {ok, ok, ok, ok, bad({"`addr string` (line 14)"}), ok}},
    {"impl_above_other_things_names_them",
     "package auth\n\n// [impl->A]\nimport \"fmt\"\n// [impl->A]\nconst Limit = 10\n"
     "// [impl->A]\nvar (\n\tx = 1\n)\nfunc f() {\n\t// [impl->A]\n\treturn\n\t// [impl->A]\n}\n"
     "// [impl->A]\nfunc TestF(t *testing.T) {}\n// [impl->A]\n",
     {bad({"`import \"fmt\"` (line 4)"}), bad({"`const Limit` (line 6)"}), bad({"`var` (line 8)"}),
      bad({"the statement `return` (line 13)"}), bad({"a closing brace (line 15)"}),
      bad({"the test `func TestF`"}), bad({"nothing follows the tag"})}},
    // doc: comments above declarations are their doc comments
    {"doc_in_package_and_declaration_comments",
     "// Package auth logs users in.\n// [doc->A]\npackage auth\n\n// Login checks a password.\n"
     "// [doc->A]\nfunc Login() {}\n/* [doc->A] */\ntype User struct{}\n",
     {ok, ok, ok}},
    {"doc_above_code_that_is_no_declaration",
     "package auth\n\nfunc f() {\n\t// [doc->A]\n\tx := 1\n}\n",
     {bad({"doc comment above the statement `x := 1` (line 5), not above an item"})}},
    // the file's comment banner
    {"banner_tags_cut_off_by_a_blank_line",
     "// Copyright 2024 The Authors.\n// [impl->A]\n\npackage auth\n",
     {bad({"comment header", "a blank line (line 3)"})}},
    {"banner_tags_accepted", "// Copyright.\n// [impl->A]\n\npackage auth\n", {ok}, kAccept},
    {"build_constraint_then_package_doc", "//go:build linux\n\n// [doc->A]\npackage auth\n", {ok}},
    // tags trailing code
    {"trailing_comments",
     "package auth\n\nfunc Login() { // [impl->A]\n\tx := 1 // [impl->A]\n} // [impl->A]\n"
     "func TestLogin(t *testing.T) { /* [unit->A] */\n}\n",
     {ok, bad({"statement `x := 1` (line 4)"}), bad({"closing brace (line 5)"}), ok}},
    {"raw_strings_hold_no_tags",
     "package auth\n\n// [impl->A]\nvar s = `\n// [impl->B]\n`\n",
     {bad({"`var s`"})}},
};

INSTANTIATE_TEST_SUITE_P(Cases, GoPlacement, testing::ValuesIn(kGoCases), test_support::case_name);

}  // namespace
}  // namespace vouchline
