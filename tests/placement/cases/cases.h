#pragma once

// The thirteen acceptance cases. Each takes nothing and returns only when
// every check in it holds; a failed check throws `placement::Failure`.
namespace placement {

void correctly_placed_tags_for_all_four_stages_exit_zero();
void doc_tag_in_a_module_header_stays_green();

void interposed_const_between_tag_and_test_is_misplaced();
void single_tagged_requirement_with_its_only_tag_displaced_goes_red();
void one_displaced_tag_among_many_is_reported_per_tag();

void file_top_banner_far_from_any_item_is_misplaced();
void code_stage_tag_in_markdown_is_misplaced();
void module_banner_accept_allows_headers_without_disabling_the_rule();

void enforce_off_restores_coverage_only_checking();
void an_invalid_placement_setting_is_a_manifest_error();
void misplaced_tag_survives_requirement_scoping();

void human_output_names_the_file_line_requirement_and_stage();
void a_language_without_a_grammar_is_not_placement_checked_but_the_skip_is_announced();

}  // namespace placement
