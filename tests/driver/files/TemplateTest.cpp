#include "bench/driver/files/Template.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Support.hpp"
#include "bench/driver/files/Files.hpp"

namespace FilesTest {

using namespace Bench;
using namespace Bench::Files;
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TemplateData sampleData() {
  TemplateData d;
  d["title"] = "a<b>&\"c'";
  TemplateData item;
  item["name"] = "first";
  TemplateData inner;
  inner["point"] = "1.000 ms";
  item["mean"] = std::move(inner);
  d["items"] = TemplateData(TemplateData::List{item});
  d["none"] = TemplateData(TemplateData::List{});
  d["flag"] = TemplateData(false);
  d["on"] = TemplateData(true);
  return d;
}

std::string render(const std::string& text) {
  return renderTemplate({"t.mustache", text}, sampleData());
}

// The message of the FileError that `attempt` throws, or a note that it threw none.
template <typename Attempt>
std::string faultOf(Attempt attempt) {
  try {
    attempt();
  } catch (const FileError& error) {
    return error.what();
  }
  return "(no error)";
}

std::string faultOf(const std::string& text) {
  return faultOf([&] { render(text); });
}

std::string repeated(const std::string& part, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i)
    out += part;
  return out;
}

TEST(Template, RendersTheDialectWithHtmlEscaping) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"{{title}}", "a&lt;b&gt;&amp;&quot;c&#39;"},
      {"{{{title}}}|{{& title}}", "a<b>&\"c'|a<b>&\"c'"},
      {"{{#items}}[{{name}} {{mean.point}} {{title}}]{{/items}}",
       "[first 1.000 ms a&lt;b&gt;&amp;&quot;c&#39;]"},
      {"{{^none}}empty{{/none}}{{#none}}never{{/none}}", "empty"},
      {"{{^flag}}off{{/flag}}{{! a comment }}", "off"},
      {"{{=<% %>=}}<% title %>", "a&lt;b&gt;&amp;&quot;c&#39;"},
      {"no tags at all\n", "no tags at all\n"},
      // An object as a section shows once with its names in scope; true shows once.
      {"{{#items}}{{#mean}}<{{point}}>{{/mean}}{{/items}}{{#on}}yes{{/on}}{{^on}}no{{/on}}",
       "<1.000 ms>yes"},
      // Other delimiters, with the raw forms and back to braces.
      {"{{=<% %>=}}<%{title}%><%& title%>{{title}}<%={{ }}=%>{{title}}",
       "a<b>&\"c'a<b>&\"c'{{title}}a&lt;b&gt;&amp;&quot;c&#39;"},
      {"{{ title }}{{# items }}{{ name }}{{/ items }}", "a&lt;b&gt;&amp;&quot;c&#39;first"},
      // A list, an object or a truth value as a variable shows nothing, as in mustache.
      {"[{{items}}{{flag}}{{#items}}{{mean}}{{/items}}]", "[]"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(render(text), expected) << text;
}

// A section, comment or delimiter tag alone on its line (blanks around it allowed) is removed
// with that line; a line with anything else on it stays.
TEST(Template, DropsTheLinesOfStandaloneTags) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"a\n{{#items}}\n[{{name}}]\n{{/items}}\nb\n", "a\n[first]\nb\n"},
      {"a\n  {{#flag}}  \nnever\n\t{{/flag}}\nb", "a\nb"},
      {"{{! note }}\n{{=<% %>=}}\n<%title%>\n", "a&lt;b&gt;&amp;&quot;c&#39;\n"},
      {"{{#items}}\r\nx\r\n{{/items}}\r\n", "x\r\n"},
      {"x\n{{! at the end }}", "x\n"},
      {"x {{! not alone }}\ny", "x \ny"},
      {"{{#items}}{{/items}}\nx", "\nx"},
      {"{{title}} {{#on}}\nx{{/on}}", "a&lt;b&gt;&amp;&quot;c&#39; \nx"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(render(text), expected) << text;
}

TEST(Template, FaultsNameTheTemplateAndWhereTheyAre) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"line one\n{{#items}}\nnever closed", "Unclosed section \"items\" at line 2, column 1"},
      {"ab\ncd {{title", "Unclosed tag at line 2, column 4"},
      {"{{/items}}", "Unopened section \"items\" at line 1, column 1"},
      // A closing tag that matches no open section is reported as such, where it stands.
      {"{{#items}}\n  {{/mean}}{{/items}}", "Unopened section \"mean\" at line 2, column 3"},
      {"{{#items}}{{#on}}\n{{/items}}",
       "Unclosed section \"on\" (line 1, column 11) before the end of section \"items\" at line 2, "
       "column 1"},
      {"{{= | =}}", "Invalid set delimiter tag at line 1, column 1"},
      {"{{=<% =}}", "Invalid set delimiter tag at line 1, column 1"},
      {"x {{}}", "Tag without a name at line 1, column 3"},
      {"{{#}}{{/}}", "Tag without a name at line 1, column 1"},
      {"{{tilte}}", "unknown name \"tilte\" at line 1, column 1"},
      {"{{#items}}{{nmae}}{{/items}}", "unknown name \"nmae\" at line 1, column 11"},
      {"{{#items}}{{mean.piont}}{{/items}}", "unknown name \"mean.piont\" at line 1, column 11"},
      {"{{^missing}}x{{/missing}}", "unknown name \"missing\" at line 1, column 1"},
      {"{{name}}", "unknown name \"name\" at line 1, column 1"},
      {"{{title.x}}", "unknown name \"title.x\" at line 1, column 1"},
      // Names in sections that would not render are checked all the same.
      {"{{#none}}{{nmae}}{{/none}}", "unknown name \"nmae\" at line 1, column 10"},
      {"{{#flag}}\n{{^on}}{{tilte}}{{/on}}{{/flag}}", "unknown name \"tilte\" at line 2, column 8"},
      {"{{^items}}{{name}}{{/items}}", "unknown name \"name\" at line 1, column 11"},
      // Columns count characters, not bytes.
      {"\xCE\xBC\xCE\xBC {{x}}", "unknown name \"x\" at line 1, column 4"},
      {"{{> header}}",
       "partial \"header\" (partials are not supported, a template is one file) "
       "at line 1, column 1"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    const std::string fault = faultOf(text);
    EXPECT_THAT(fault, StartsWith("template \"t.mustache\": "));
    EXPECT_THAT(fault, EndsWith(message));
  }
}

// Input-sized names and nesting cost neither stack nor quadratic time, and messages stay short.
TEST(Template, RefusesHugeNamesAndDeepNestingWithAShortMessage) {
  const std::string longName(250000, 'a');
  const std::string shown = "\"" + std::string(60, 'a') + "\xE2\x80\xA6\"";
  const std::vector<std::pair<std::string, std::string>> cases{
      {"{{#" + longName + "}}", "unknown name " + shown + " at line 1, column 1"},
      {"{{" + longName, "Unclosed tag at line 1, column 1"},
      {"{{#items}}{{/" + longName + "}}", "Unopened section " + shown + " at line 1, column 11"},
      {repeated("{{#on}}", 10000) + repeated("{{/on}}", 10000),
       "Sections nested deeper than 100 levels at line 1, column 701"},
      {repeated("{{#items}}", 100) + "{{^none}}" + repeated("{{/items}}", 100),
       "Sections nested deeper than 100 levels at line 1, column 1001"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    const std::string fault = faultOf(text);
    EXPECT_THAT(fault, EndsWith(message));
    EXPECT_LT(fault.size(), 200u);
  }
  // A hundred levels are allowed.
  EXPECT_EQ(render(repeated("{{#items}}", 100) + "{{name}}" + repeated("{{/items}}", 100)),
            "first");
}

// Sections over lists multiply what they contain; rendering stops at the documented limit
// instead of running on or taking all memory, and nothing is returned.
TEST(Template, StopsAtTheRenderedSizeLimit) {
  TemplateData data;
  data["many"] = TemplateData(TemplateData::List(16, TemplateData()));
  data["kib"] = std::string(1024, 'x');
  const std::string limit = "template \"t.mustache\": the report would be larger than 256 MiB";
  const std::vector<std::pair<std::string, std::string>> cases{
      {"{{#many}}{{#many}}{{#many}}{{{kib}}}{{/many}}{{/many}}{{/many}}", "4 MiB of text"},
      {repeated("{{#many}}", 5) + repeated("x", 1024) + repeated("{{/many}}", 5), "1 GiB of text"},
      // Forty levels over 16 elements would write nothing for ages.
      {repeated("{{#many}}", 40) + repeated("{{/many}}", 40), "sections without text"},
      {repeated("{{#many}}", 10) + "{{^many}}{{/many}}" + repeated("{{/many}}", 10),
       "inverted sections that never show"},
  };
  const std::string small = renderTemplate({"t.mustache", cases[0].first}, data);
  EXPECT_EQ(small.size(), std::size_t{4} << 20);
  for (std::size_t i = 1; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].second);
    EXPECT_EQ(faultOf([&] { renderTemplate({"t.mustache", cases[i].first}, data); }), limit);
  }
}

TEST(Template, ChecksNamesAgainstTheSchemaAndRendersOtherDataOfItsShape) {
  TemplateData schema;
  TemplateData row;
  row["cell"] = "";
  schema["rows"] = TemplateData(TemplateData::List{row});
  const Template compiled({"t.mustache", "{{#rows}}<{{cell}}>{{/rows}}"}, schema);

  TemplateData data;
  TemplateData::List rows;
  for (const char* cell : {"1", "2", "3"}) {
    TemplateData r;
    r["cell"] = cell;
    rows.push_back(r);
  }
  data["rows"] = TemplateData(rows);
  EXPECT_EQ(compiled.render(data), "<1><2><3>");
  data["rows"] = TemplateData(TemplateData::List{});
  EXPECT_EQ(compiled.render(data), "");
  // Data that lacks a name the schema promised is an error, not an empty value.
  data["rows"] = TemplateData(TemplateData::List{TemplateData()});
  EXPECT_EQ(faultOf([&] { compiled.render(data); }),
            "template \"t.mustache\": unknown name \"cell\"");
}

TEST(Template, LoadsTheBuiltInTemplateOrAFile) {
  const TemplateSource builtIn = loadTemplate("default");
  EXPECT_EQ(builtIn.name, "default");
  EXPECT_THAT(builtIn.text, HasSubstr("<!DOCTYPE html>"));

  FilesTest::ScratchDir dir;
  FilesTest::writeFile(dir.file("mine.mustache"), "{{title}}\n");
  const TemplateSource file = loadTemplate(dir.file("mine.mustache"));
  EXPECT_EQ(file.name, dir.file("mine.mustache"));
  EXPECT_EQ(file.text, "{{title}}\n");

  const std::vector<std::pair<std::string, std::string>> faults{
      {dir.file("absent.mustache"), "No such file or directory"},
      {dir.path().string(), "Is a directory"},
      {"/dev/zero", "larger than 16 MiB"},
  };
  for (const auto& [path, reason] : faults) {
    SCOPED_TRACE(path);
    EXPECT_THAT(faultOf([&, path = path] { loadTemplate(path); }),
                HasSubstr("cannot read template \"" + path + "\": " + reason));
  }
}

}  // namespace
}  // namespace FilesTest
