/*
 * Tests read_reqif and read_reqifz against fixture files and against small documents built in
 * code. The builders string_value, object, hierarchy, relation and document append text after the
 * fixed kHead, so every object and value lands on a known line from 18 on; this lets the Problems
 * test predict where each error is placed. place() turns a line and a snippet on that line into
 * the expected "reqs.reqif:line:column". Each table-driven test loops over its cases under
 * SCOPED_TRACE and compares the first error's message, then the places of that error and of every
 * error in `more`, in order.
 */
#include "vouchline/sources/reqif.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace vouchline {
namespace {

// Loads a whole test file from the directory the build passes in VOUCHLINE_SOURCES_TESTDATA. A
// file that cannot be opened records a failure and yields an empty string, so the test then also
// fails on content.
std::string fixture(std::string_view name) {
  // Binary mode keeps the bytes as stored, so byte order marks, CRLF line ends and zip data reach
  // the readers unchanged.
  std::ifstream in(fmt::format("{}/{}", VOUCHLINE_SOURCES_TESTDATA, name), std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads `text` and expects success. On an error it records the described error and returns no
// requirements, so a following size assertion fails instead of the test using the value of a
// failed Result.
std::vector<Requirement> read(std::string_view text, const ReqifSettings& settings,
                              std::string_view source = "reqs.reqif") {
  Result<std::vector<Requirement>> read = read_reqif(text, source, settings);
  if (!read) {
    ADD_FAILURE() << describe(read.error());
    return {};
  }
  return std::move(read).value();
}

// Settings naming the stage, level and parent relation attributes; empty
// names none.
ReqifSettings settings_naming(std::string stages, std::string parent_relation,
                              std::string level = "") {
  ReqifSettings settings;
  settings.stages_attribute = std::move(stages);
  settings.parent_relation = std::move(parent_relation);
  settings.level_attribute = std::move(level);
  return settings;
}

using Parents = std::vector<std::string>;

// An export with two documents, chapter headings, XHTML text with
// nested tags and entities, stages as an enumeration, parents from both the
// hierarchy and "refines" relations, a header and tool extensions.
TEST(Reqif, ReadsAToolExport) {
  const std::string text = fixture("requirements.reqif");
  const ReqifSettings settings = settings_naming("Verification stages", "refines");
  const std::vector<Requirement> read_back = read(text, settings, "reqs/door.reqif");
  // The fixture holds four SPEC-OBJECTs, read back in document order.
  ASSERT_EQ(read_back.size(), 4u);

  // A chapter heading. Its title has its entity decoded and it has no text. It has no value of the
  // stages attribute, so stages_named is false. `line` is that of its SPEC-OBJECT and id_line that
  // of its id value.
  const Requirement& chapter = read_back[0];
  EXPECT_EQ(chapter.id, "SYS-1");
  EXPECT_EQ(chapter.title, "Door & lock");
  EXPECT_EQ(chapter.text, "");
  EXPECT_FALSE(chapter.stages_named);
  EXPECT_EQ(chapter.level, "system");
  EXPECT_EQ(chapter.parents, Parents{});
  EXPECT_EQ(chapter.line, 71u);
  EXPECT_EQ(chapter.id_line, 74u);
  EXPECT_EQ(chapter.source, "reqs/door.reqif");

  const Requirement& open = read_back[1];
  EXPECT_EQ(open.id, "SYS-2");
  EXPECT_EQ(open.title, "Open on request");
  // The block elements of the XHTML break lines, and its entities are decoded into the characters
  // seen here.
  EXPECT_EQ(open.text,
            "The door shall open within 2\u00A0s <after> a request.\n"
            "from the panel,\n"
            "from the \"remote\".\n"
            "Limits:\n"
            "none \u2014 yet");
  EXPECT_TRUE(open.stages_named);
  EXPECT_EQ(open.required_stages, (std::vector<Stage>{Stage::impl, Stage::unit}));
  EXPECT_EQ(open.stages_at.line, 96u);  // its ATTRIBUTE-VALUE-ENUMERATION
  EXPECT_EQ(open.stages_at.column, 13u);
  EXPECT_EQ(open.level, "system");  // the first document that holds it
  EXPECT_EQ(open.parents, Parents{"SYS-1"});
  EXPECT_EQ(open.parents_at.line, 157u);  // its SPEC-HIERARCHY
  EXPECT_EQ(open.parents_at.column, 17u);
  EXPECT_EQ(open.line, 82u);

  const Requirement& motor = read_back[2];
  EXPECT_EQ(motor.id, "SW-10");
  EXPECT_EQ(motor.text, "The controller limits the motor current.");
  EXPECT_TRUE(motor.stages_named);
  // This object has a value of the stages attribute that names no stage, so stages_named is true
  // with an empty list. SW-11 below differs: it has no value at all.
  EXPECT_TRUE(motor.required_stages.empty());
  EXPECT_EQ(motor.level, "software");
  EXPECT_EQ(motor.parents, Parents{"SYS-2"});  // from the hierarchy and a relation, kept once

  const Requirement& log = read_back[3];
  EXPECT_EQ(log.id, "SW-11");
  EXPECT_EQ(log.title, "");
  EXPECT_FALSE(log.stages_named);
  EXPECT_EQ(log.parents, Parents{"SYS-2"});  // only a relation names it
  EXPECT_EQ(log.parents_at.line, 139u);      // that SPEC-RELATION
}

// ReqifSettings{} names no stages attribute and no parent relation, so no object gets stages and
// parents come only from the hierarchy. SW-10 keeps SYS-2, while SW-11, whose only parent came
// from a relation, gets none.
TEST(Reqif, SettingsLeftEmptyTakeNothingFromTheFile) {
  const std::vector<Requirement> read_back = read(fixture("requirements.reqif"), ReqifSettings{});
  ASSERT_EQ(read_back.size(), 4u);
  for (const Requirement& r : read_back) {
    SCOPED_TRACE(r.id);
    EXPECT_FALSE(r.stages_named);
    EXPECT_TRUE(r.required_stages.empty());
  }
  EXPECT_EQ(read_back[2].parents, Parents{"SYS-2"});
  EXPECT_EQ(read_back[3].parents, Parents{});
}

TEST(Reqif, PrefixedElementsStringStagesAndALevelAttribute) {
  ReqifSettings settings = settings_naming("Stages", "", "Level");
  // This fixture holds its ids in an attribute called Key, so id_attribute is set. Its stages are
  // a string list, and the level comes from the Level attribute.
  settings.id_attribute = "Key";
  const std::vector<Requirement> read_back = read(fixture("prefixed.reqif"), settings);
  ASSERT_EQ(read_back.size(), 2u);
  const Requirement& first = read_back[0];
  EXPECT_EQ(first.id, "REQ-P-001");
  EXPECT_EQ(first.line, 41u);
  EXPECT_EQ(first.title, "Store the audit log");
  // An entity the reader does not know is kept as written inside the text.
  EXPECT_EQ(first.text, "Line one\nline two, with <markup> & an &unknown; entity");
  EXPECT_EQ(first.required_stages, (std::vector<Stage>{Stage::impl, Stage::unit, Stage::int_}));
  EXPECT_EQ(first.level, "component");
  const Requirement& second = read_back[1];
  EXPECT_EQ(second.id, "REQ-P-002");
  EXPECT_TRUE(second.stages_named);
  EXPECT_TRUE(second.required_stages.empty());
  EXPECT_EQ(second.level, "");  // the attribute is named, the object has no value
  EXPECT_EQ(second.parents, Parents{"REQ-P-001"});
}

// A compact export: each object and each value on lines of their own, from
// line 18, so that places are easy to tell.
constexpr std::string_view kHead =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<REQ-IF xmlns="http://www.omg.org/spec/ReqIF/20110401/reqif.xsd">
<CORE-CONTENT><REQ-IF-CONTENT>
<DATATYPES>
<DATATYPE-DEFINITION-ENUMERATION IDENTIFIER="dt-stages" LONG-NAME="stages"><SPECIFIED-VALUES>
<ENUM-VALUE IDENTIFIER="ev-impl" LONG-NAME="impl"/><ENUM-VALUE IDENTIFIER="ev-unit" LONG-NAME="unit"/><ENUM-VALUE IDENTIFIER="ev-units" LONG-NAME="units"/>
</SPECIFIED-VALUES></DATATYPE-DEFINITION-ENUMERATION>
</DATATYPES>
<SPEC-TYPES>
<SPEC-OBJECT-TYPE IDENTIFIER="sot" LONG-NAME="Requirement"><SPEC-ATTRIBUTES>
<ATTRIBUTE-DEFINITION-STRING IDENTIFIER="ad-id" LONG-NAME="ReqIF.ForeignID"/>
<ATTRIBUTE-DEFINITION-ENUMERATION IDENTIFIER="ad-stages" LONG-NAME="Stages"/>
<ATTRIBUTE-DEFINITION-STRING IDENTIFIER="ad-stage-list" LONG-NAME="Stage list"/><ATTRIBUTE-DEFINITION-STRING IDENTIFIER="ad-name" LONG-NAME="ReqIF.Name"/><ATTRIBUTE-DEFINITION-STRING IDENTIFIER="ad-chapter" LONG-NAME="ReqIF.ChapterName"/>
</SPEC-ATTRIBUTES></SPEC-OBJECT-TYPE>
<SPEC-RELATION-TYPE IDENTIFIER="srt-refines" LONG-NAME="refines"/>
</SPEC-TYPES>
<SPEC-OBJECTS>
)";

// A string value, on a line of its own, of the definition `definition`.
std::string string_value(std::string_view definition, std::string_view value) {
  // The value goes into THE-VALUE unescaped, so callers pass text already fit for an XML
  // attribute. `definition` is the IDENTIFIER of one of kHead's attribute definitions, such as
  // "ad-id", whose LONG-NAME is ReqIF.ForeignID.
  return fmt::format(
      "<ATTRIBUTE-VALUE-STRING THE-VALUE=\"{}\"><DEFINITION><ATTRIBUTE-DEFINITION-STRING-REF>"
      "{}</ATTRIBUTE-DEFINITION-STRING-REF></DEFINITION></ATTRIBUTE-VALUE-STRING>\n",
      value, definition);
}

// ad-id is named ReqIF.ForeignID, the id attribute of default settings, as the Problems messages
// show for settings that leave id_attribute unset.
std::string id_value(std::string_view id) {
  return string_value("ad-id", id);
}

// A comma-separated stage list under "Stage list". It is read as stages only when the settings
// name that attribute, as listed_stages does.
std::string stage_list_value(std::string_view list) {
  return string_value("ad-stage-list", list);
}

// `refs` are ENUM-VALUE-REF elements naming kHead's enumeration values. ev-impl and ev-unit carry
// stage names; ev-units does not, so it yields an unknown stage.
std::string enum_stages_value(std::string_view refs) {
  return fmt::format(
      "<ATTRIBUTE-VALUE-ENUMERATION><DEFINITION><ATTRIBUTE-DEFINITION-ENUMERATION-REF>ad-stages"
      "</ATTRIBUTE-DEFINITION-ENUMERATION-REF></DEFINITION><VALUES>{}</VALUES>"
      "</ATTRIBUTE-VALUE-ENUMERATION>\n",
      refs);
}

std::string object(std::string_view identifier, std::string_view values) {
  return fmt::format("<SPEC-OBJECT IDENTIFIER=\"{}\"><VALUES>\n{}</VALUES></SPEC-OBJECT>\n",
                     identifier, values);
}

// A SPEC-HIERARCHY on one line, unless `children` holds hierarchies whose own newlines then fall
// inside it. A nested hierarchy is a child, so its object's parent is the object named by
// `object_ref`.
std::string hierarchy(std::string_view identifier, std::string_view object_ref,
                      std::string_view children = "") {
  return fmt::format(
      "<SPEC-HIERARCHY IDENTIFIER=\"{}\"><OBJECT><SPEC-OBJECT-REF>{}</SPEC-OBJECT-REF></OBJECT>"
      "<CHILDREN>{}</CHILDREN></SPEC-HIERARCHY>\n",
      identifier, object_ref, children);
}

// `type` is the IDENTIFIER of a relation type; srt-refines is the one with LONG-NAME refines.
// Source and target are SPEC-OBJECT IDENTIFIERs, and the target becomes a parent of the source
// when the type is the settings' parent_relation.
std::string relation(std::string_view type, std::string_view source, std::string_view target) {
  return fmt::format(
      "<SPEC-RELATION><TYPE><SPEC-RELATION-TYPE-REF>{}</SPEC-RELATION-TYPE-REF></TYPE>"
      "<SOURCE><SPEC-OBJECT-REF>{}</SPEC-OBJECT-REF></SOURCE>"
      "<TARGET><SPEC-OBJECT-REF>{}</SPEC-OBJECT-REF></TARGET></SPEC-RELATION>\n",
      type, source, target);
}

std::string document(std::string_view objects, std::string_view hierarchies = "",
                     std::string_view relations = "") {
  return fmt::format(
      "{}{}</SPEC-OBJECTS>\n<SPEC-RELATIONS>\n{}</SPEC-RELATIONS>\n<SPECIFICATIONS>\n"
      "<SPECIFICATION IDENTIFIER=\"spec\" LONG-NAME=\"system\"><CHILDREN>\n{}</CHILDREN>"
      "</SPECIFICATION>\n</SPECIFICATIONS>\n</REQ-IF-CONTENT></CORE-CONTENT>\n</REQ-IF>\n",
      kHead, objects, relations, hierarchies);
}

// "reqs.reqif:<line>:<column of `at` on that line>".
std::string place(std::string_view text, std::size_t line, std::string_view at) {
  std::size_t begin = 0;
  // Skips line - 1 newlines to reach the start of `line`, counting lines from 1.
  for (std::size_t l = 1; l < line; ++l) begin = text.find('\n', begin) + 1;
  // Finds the first occurrence of `at` from that line's start. The check below fails the test when
  // that occurrence is not on the line itself, for example when the snippet only occurs later in
  // the text.
  const std::size_t column = text.find(at, begin);
  EXPECT_LT(column, text.find('\n', begin)) << at << " on line " << line;
  // Columns are 1-based: a snippet at the very start of its line gives column 1, as for every
  // value line written by string_value.
  return fmt::format("reqs.reqif:{}:{}", line, column - begin + 1);
}

// One expected problem: its line, and a snippet that begins at its column.
struct Place {
  std::size_t line;
  std::string_view at;  // text at the place, on that line
};

// Each case builds a document whose errors land on known lines. enum_stages names the "Stages"
// enumeration with refines as the parent relation; listed_stages names the "Stage list" string and
// no parent relation.
TEST(Reqif, Problems) {
  const ReqifSettings enum_stages = settings_naming("Stages", "refines");
  const ReqifSettings listed_stages = settings_naming("Stage list", "");
  // A duplicate id is placed only at its second declaration, and the message names the first
  // declaration's line. A string holding an unknown "uint" and a repeated "impl" reports both
  // problems at its one value element, the unknown stage first.
  const struct {
    std::string_view name;
    std::string text;
    ReqifSettings settings;
    std::vector<Place> places;  // every problem's, in order
    std::string_view first_message;
  } cases[] = {
      {"id_breaking_the_rule",
       document(object("so-1", id_value("REQ 1"))),
       enum_stages,
       {{19, "<ATTRIBUTE-VALUE-STRING"}},
       "ReqIF.ForeignID: found \"REQ 1\"; allowed: an id that starts with an ASCII letter or "
       "digit and goes on with letters, digits, \"-\", \"_\", \".\" or \":\""},
      {"duplicate_id_names_both_lines",
       document(object("so-1", id_value("A")) + object("so-2", id_value("A"))),
       enum_stages,
       {{22, "<ATTRIBUTE-VALUE-STRING"}},
       "ReqIF.ForeignID: found \"A\" on line 22, already declared on line 19; allowed: each id "
       "once"},
      {"unknown_stage_in_an_enumeration",
       document(object(
           "so-1", id_value("A") + enum_stages_value("<ENUM-VALUE-REF>ev-impl</ENUM-VALUE-REF>"
                                                     "<ENUM-VALUE-REF>ev-units</ENUM-VALUE-REF>"))),
       enum_stages,
       {{20, "<ENUM-VALUE-REF>ev-units"}},
       "Stages: found \"units\"; allowed: doc, impl, unit, int; did you mean unit?"},
      {"unknown_enumeration_value",
       document(object(
           "so-1", id_value("A") + enum_stages_value("<ENUM-VALUE-REF>ev-nope</ENUM-VALUE-REF>"))),
       enum_stages,
       {{20, "<ENUM-VALUE-REF>"}},
       "ENUM-VALUE-REF: found \"ev-nope\"; allowed: the IDENTIFIER of an ENUM-VALUE in this file"},
      {"unknown_and_repeated_stages_in_a_string",
       document(object("so-1", id_value("A") + stage_list_value("impl, uint, impl"))),
       listed_stages,
       {{20, "<ATTRIBUTE-VALUE-STRING"}, {20, "<ATTRIBUTE-VALUE-STRING"}},
       "Stage list: found \"uint\"; allowed: doc, impl, unit, int; did you mean unit?"},
      {"unknown_object_in_a_hierarchy",
       document(object("so-1", id_value("A")), hierarchy("h1", "so-1", hierarchy("h2", "so-9"))),
       enum_stages,
       {{26, "<SPEC-OBJECT-REF>so-9"}},
       "SPEC-OBJECT-REF: found \"so-9\"; allowed: the IDENTIFIER of a SPEC-OBJECT in this file"},
      {"unknown_object_in_a_parent_relation",
       document(object("so-1", id_value("A")), "", relation("srt-refines", "so-1", "so-2")),
       enum_stages,
       {{23, "<SPEC-OBJECT-REF>so-2"}},
       "SPEC-OBJECT-REF: found \"so-2\"; allowed: the IDENTIFIER of a SPEC-OBJECT in this file"},
      {"unknown_relation_type",
       document(object("so-1", id_value("A")), "", relation("srt-x", "so-1", "so-1")),
       enum_stages,
       {{23, "<SPEC-RELATION-TYPE-REF>"}},
       "SPEC-RELATION-TYPE-REF: found \"srt-x\"; allowed: the IDENTIFIER of a SPEC-RELATION-TYPE "
       "in this file"},
      {"root_that_is_not_req_if",
       "<?xml version=\"1.0\"?>\n<!-- an export -->\n<SPECIFICATION/>\n",
       enum_stages,
       {{3, "<SPECIFICATION"}},
       "root element: found \"SPECIFICATION\"; allowed: REQ-IF"},
      {"every_problem_in_file_order",
       document(object("so-1", id_value("-A")) + object("so-2", "") +
                    object("so-3", id_value("B") + stage_list_value("x")),
                hierarchy("h1", "so-7")),
       listed_stages,
       {{19, "<ATTRIBUTE-VALUE-STRING"},
        {21, "<SPEC-OBJECT"},
        {25, "<ATTRIBUTE-VALUE-STRING"},
        {32, "<SPEC-OBJECT-REF>"}},
       "ReqIF.ForeignID: found \"-A\"; allowed: an id that starts with an ASCII letter or digit "
       "and goes on with letters, digits, \"-\", \"_\", \".\" or \":\""},
  };
  // In the last case, so-1's id starts with "-", so-2 has no id value (placed at its SPEC-OBJECT),
  // so-3's stage list holds the unknown x, and the hierarchy names so-7, which the file does not
  // hold. These are four problems, in file order.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<std::vector<Requirement>> read_back = read_reqif(c.text, "reqs.reqif", c.settings);
    ASSERT_FALSE(read_back.ok());
    const Error& e = read_back.error();
    EXPECT_EQ(e.kind, "manifest_error");
    EXPECT_EQ(e.message, c.first_message);
    // The first problem is the error itself and the rest are in `more`, so all places are compared
    // as one ordered list.
    std::vector<std::string> where = {e.where};
    for (const Error& more : e.more) where.push_back(more.where);
    std::vector<std::string> expected;
    for (const Place& p : c.places) expected.push_back(place(c.text, p.line, p.at));
    EXPECT_EQ(where, expected);
  }
}

TEST(Reqif, DocumentsReadAsWritten) {
  const std::string one = object("so-1", id_value("A"));
  const struct {
    std::string_view name;
    std::string text;
    std::vector<std::string> ids;
    std::size_t first_line = 0;
  } cases[] = {
      {"doctype_without_entities",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE REQ-IF>\n" + document(one).substr(kHead.find('\n') + 1),
       {"A"},
       19},
      {"byte_order_mark", "\xEF\xBB\xBF" + document(one), {"A"}, 18},
      {"crlf_line_ends",
       [&] {
         // Every newline becomes a carriage return and newline, so only the line ends change.
         std::string crlf;
         for (const char c : document(one))
           crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return crlf;
       }(),
       {"A"},
       18},
      {"no_content", "<REQ-IF><THE-HEADER/></REQ-IF>", {}},
      {"no_objects", document(""), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<std::vector<Requirement>> read_back =
        read_reqif(c.text, "reqs.reqif", ReqifSettings{});
    ASSERT_TRUE(read_back.ok()) << describe(read_back.error());
    std::vector<std::string> ids;
    for (const Requirement& r : read_back.value()) ids.push_back(r.id);
    EXPECT_EQ(ids, c.ids);
    // Cases without requirements leave first_line at 0 and skip this check.
    if (!ids.empty()) {
      EXPECT_EQ(read_back.value()[0].line, c.first_line);
    }
  }
}

// ReqIF.Name gives the title unless it is missing or empty; then ReqIF.ChapterName does. In "
// Access&#10;control " the whitespace, including the character reference, collapses to one space
// and the ends are trimmed.
TEST(Reqif, TitleFromTheNameElseTheChapterName) {
  const struct {
    std::string_view name;
    std::string values;
    std::string_view title;
  } cases[] = {
      {"name", string_value("ad-name", "Login") + string_value("ad-chapter", "Access"), "Login"},
      {"empty_name", string_value("ad-name", "") + string_value("ad-chapter", "Access"), "Access"},
      {"chapter_only", string_value("ad-chapter", "  Access&#10;control "), "Access control"},
      {"neither", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Requirement> read_back =
        read(document(object("so-1", id_value("A") + c.values)), ReqifSettings{});
    ASSERT_EQ(read_back.size(), 1u);
    EXPECT_EQ(read_back[0].title, c.title);
  }
}

// An entity that no DOCTYPE declares is not expanded either: it stays as
// written, and "&lol9;" is no id.
TEST(Reqif, UndeclaredEntityStaysAsWritten) {
  const Result<std::vector<Requirement>> read_back =
      read_reqif(document(object("so-1", id_value("&lol9;"))), "reqs.reqif", ReqifSettings{});
  ASSERT_FALSE(read_back.ok());
  EXPECT_EQ(read_back.error().where, "reqs.reqif:19:1");
  EXPECT_NE(read_back.error().message.find("found \"&lol9;\""), std::string::npos)
      << read_back.error().message;
}

// Zipped exports: every .reqif file in the archive (any case, any folder),
// other files passed over; the requirements name the archive.
TEST(Reqifz, ReadsEveryReqifFileOfTheArchive) {
  // The archive is checked against the plain fixture read with the same settings. Ids, text,
  // parents and lines match, and every requirement's source is the archive path, not the file
  // inside it.
  const ReqifSettings settings = settings_naming("Verification stages", "refines");
  const Result<std::vector<Requirement>> door =
      read_reqifz(fixture("door.reqifz"), "reqs/door.reqifz", settings);
  ASSERT_TRUE(door.ok()) << describe(door.error());
  const std::vector<Requirement> plain = read(fixture("requirements.reqif"), settings);
  ASSERT_EQ(door.value().size(), plain.size());
  for (std::size_t i = 0; i < plain.size(); ++i) {
    SCOPED_TRACE(plain[i].id);
    EXPECT_EQ(door.value()[i].id, plain[i].id);
    EXPECT_EQ(door.value()[i].text, plain[i].text);
    EXPECT_EQ(door.value()[i].parents, plain[i].parents);
    EXPECT_EQ(door.value()[i].line, plain[i].line);
    EXPECT_EQ(door.value()[i].source, "reqs/door.reqifz");
  }

  // Ids come from Key, and no stages attribute or parent relation is named.
  ReqifSettings key = settings_naming("", "");
  key.id_attribute = "Key";
  const Result<std::vector<Requirement>> two =
      read_reqifz(fixture("two_files.reqifz"), "two.reqifz", key);
  // The second file names its ids by another attribute: each of its objects
  // lacks a "Key", and every such problem is named with the file it is in.
  ASSERT_FALSE(two.ok());
  EXPECT_EQ(two.error().where, "two.reqifz/second.reqif:71:9");
  EXPECT_EQ(two.error().more.size(), 3u);
}

// Broken files and archives as they come: each is refused with its place
// and reason, and where more than one thing is wrong, the others follow.
TEST(Reqif, BrokenFiles) {
  // 0 marks a case read with read_reqif; any other value is the max_expanded budget passed to
  // read_reqifz.
  constexpr std::size_t kPlain = 0;  // read as a .reqif file
  // For archives, a failure of the archive as a whole is placed at the bare source, while problems
  // inside a file are placed at archive/file. An id declared in two files is reported at the
  // second file's values, with the first declaration named in the message. The budget is exceeded
  // both by a file of zeros against 1 MiB and by an ordinary archive against 1000 bytes. A plain
  // .reqif read as an archive is no zip.
  const struct {
    std::string_view file;
    std::size_t max_expanded;  // read as a .reqifz archive with this budget, or kPlain
    std::vector<std::string_view> where;
    std::string_view message;  // the first
  } cases[] = {
      {"malformed.reqif",
       kPlain,
       {"malformed.reqif:8:11"},
       "malformed XML: Start-end tags mismatch"},
      {"truncated.reqif",
       kPlain,
       {"truncated.reqif:58:82"},
       "malformed XML: Error parsing element attribute"},
      {"missing_foreign_id.reqif",
       kPlain,
       {"missing_foreign_id.reqif:21:9"},
       "SPEC-OBJECT \"so-2\": found no value of \"ReqIF.ForeignID\"; allowed: a value of the "
       "attribute that holds the id on every SPEC-OBJECT"},
      {"unknown_definition.reqif",
       kPlain,
       {"unknown_definition.reqif:19:27"},
       "ATTRIBUTE-DEFINITION-STRING-REF: found \"ad-title\"; allowed: the IDENTIFIER of an "
       "attribute definition in this file"},
      {"billion_laughs.reqif",
       kPlain,
       {"billion_laughs.reqif:2:1"},
       "DOCTYPE: found entity declarations; allowed: a ReqIF file without them (entities are "
       "never expanded)"},
      {"broken_inside.reqifz",
       kReqifzMaxExpanded,
       {"broken_inside.reqifz/one.reqif:21:9", "broken_inside.reqifz/two.reqif:19:27"},
       "SPEC-OBJECT \"so-2\": found no value of \"ReqIF.ForeignID\"; allowed: a value of the "
       "attribute that holds the id on every SPEC-OBJECT"},
      {"same_ids.reqifz",
       kReqifzMaxExpanded,
       {"same_ids.reqifz/b.reqif:74:13", "same_ids.reqifz/b.reqif:85:13",
        "same_ids.reqifz/b.reqif:108:13", "same_ids.reqifz/b.reqif:127:13"},
       "ReqIF.ForeignID: found \"SYS-1\" on line 74, already declared on line 74 of "
       "same_ids.reqifz/a.reqif; allowed: each id once"},
      {"no_reqif.reqifz",
       kReqifzMaxExpanded,
       {"no_reqif.reqifz"},
       "the archive holds no .reqif file"},
      {"truncated.reqifz",
       kReqifzMaxExpanded,
       {"truncated.reqifz"},
       "a .reqifz file is a zip archive; this one cannot be opened: Not a zip archive"},
      {"requirements.reqif",
       kReqifzMaxExpanded,
       {"requirements.reqif"},
       "a .reqifz file is a zip archive; this one cannot be opened: Not a zip archive"},
      {"zeros.reqifz",
       1u << 20,
       {"zeros.reqifz"},
       "its .reqif files expand to more than 1048576 bytes"},
      {"door.reqifz", 1000, {"door.reqifz"}, "its .reqif files expand to more than 1000 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = fixture(c.file);
    // Settings are left empty here, so ids come from ReqIF.ForeignID.
    const Result<std::vector<Requirement>> read_back =
        c.max_expanded == kPlain ? read_reqif(bytes, c.file, ReqifSettings{})
                                 : read_reqifz(bytes, c.file, ReqifSettings{}, c.max_expanded);
    ASSERT_FALSE(read_back.ok());
    EXPECT_EQ(read_back.error().kind, "manifest_error");
    EXPECT_EQ(read_back.error().message, c.message);
    std::vector<std::string_view> where = {read_back.error().where};
    for (const Error& more : read_back.error().more) where.push_back(more.where);
    EXPECT_EQ(where, c.where);
  }
}

// Nesting far deeper than any export, in the hierarchy and in XHTML: read
// without recursion, so the depth cannot exhaust the stack.
TEST(Reqif, DeepNesting) {
  // 20,000 SPEC-HIERARCHY elements nested one inside the next, each naming the object with the
  // same index, so object i's parent is object i - 1.
  constexpr std::size_t kDepth = 20'000;
  std::string objects;
  std::string open;
  std::string close;
  for (std::size_t i = 0; i < kDepth; ++i) {
    objects += object(fmt::format("so-{}", i), id_value(fmt::format("R-{}", i)));
    // These hierarchies carry no IDENTIFIER; parents are still found through them.
    open += fmt::format(
        "<SPEC-HIERARCHY><OBJECT><SPEC-OBJECT-REF>so-{}</SPEC-OBJECT-REF></OBJECT><CHILDREN>", i);
    close += "</CHILDREN></SPEC-HIERARCHY>";
  }
  // All opening tags come before all closing ones, so the whole chain sits in the single
  // SPECIFICATION named system, which gives every object its level.
  const std::vector<Requirement> read_back = read(document(objects, open + close), ReqifSettings{});
  ASSERT_EQ(read_back.size(), kDepth);
  EXPECT_EQ(read_back[0].parents, Parents{});
  // The last object, index 19,999, has the one before it as its parent: R-19998.
  EXPECT_EQ(read_back[kDepth - 1].parents, Parents{fmt::format("R-{}", kDepth - 2)});
  EXPECT_EQ(read_back[kDepth - 1].level, "system");

  // The id value is written as XHTML under ad-id, the ReqIF.ForeignID definition, so the id is the
  // plain text of that value.
  std::string xhtml =
      "<ATTRIBUTE-VALUE-XHTML><DEFINITION><ATTRIBUTE-DEFINITION-XHTML-REF>ad-id"
      "</ATTRIBUTE-DEFINITION-XHTML-REF></DEFINITION><THE-VALUE>";
  // 200,000 nested span elements wrap the id text. The plain text read from them is exactly
  // DEEP-1, so spans add no line break or space.
  constexpr std::size_t kXhtmlDepth = 200'000;
  for (std::size_t i = 0; i < kXhtmlDepth; ++i) xhtml += "<span>";
  xhtml += "DEEP-1";
  for (std::size_t i = 0; i < kXhtmlDepth; ++i) xhtml += "</span>";
  xhtml += "</THE-VALUE></ATTRIBUTE-VALUE-XHTML>\n";
  const std::vector<Requirement> deep_text = read(document(object("so-1", xhtml)), ReqifSettings{});
  ASSERT_EQ(deep_text.size(), 1u);
  EXPECT_EQ(deep_text[0].id, "DEEP-1");
}

}  // namespace
}  // namespace vouchline
