#pragma once

#include <vector>

#include "vouchline/lex/syntax.h"

namespace vouchline {

// Judges the tags of a Rust file: each tag reaches down over comments, doc
// comments and attributes to the next item, and a blank line ends its reach.
//   unit, int  in place above a function with a test attribute
//   impl       in place above a function that is not a test, or above a
//              struct, enum, union, trait, impl block, type alias, mod or
//              macro_rules! definition
//   doc        in place in an inner doc comment (//!, /*! */) anywhere, and in
//              an outer doc comment (///, /** */) that reaches any item, a
//              struct field or an enum variant
// A tag in the file's leading comment banner (the comments before the first
// code and the first outer doc comment) that reaches no item is misplaced as
// a "comment header" tag unless the rules accept the banner. A tag in a
// comment after code on the same line is judged against the item that line
// opens, and said to trail it. Tags of unknown stages are in place.
// Reads the tokens once, holding only a few at a time, passes over the code
// between one tag's item and the next tag's line without making tokens, and
// stops once the last tag has landed.
std::vector<Verdict> judge_rust(const GrammarInput& input);

// The same judgement with every token read: the reference the faster
// reading is tested against.
std::vector<Verdict> judge_rust_token_by_token(const GrammarInput& input);

}  // namespace vouchline
