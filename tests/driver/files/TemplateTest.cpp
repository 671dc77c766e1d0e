#include "bench/driver/files/Template.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Support.hpp"
#include "bench/driver/files/Files.hpp"

namespace FilesTest {

using namespace Bench;
using namespace Bench::Files;
namespace {

using ::testing::HasSubstr;

TemplateData sampleData() {
  TemplateData d;
  d["title"] = "a<b>&\"c'";
  TemplateData item;
  item["name"] = "first";
  TemplateData inner;
  inner["point"] = "1.000 ms";
  item["mean"] = std::move(inner);
  kainjow::mustache::list items{item};
  d["items"] = TemplateData(items);
  d["none"] = TemplateData(kainjow::mustache::list{});
  d["flag"] = TemplateData(false);
  return d;
}

std::string render(const std::string& text) {
  return renderTemplate({"t.mustache", text}, sampleData());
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
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(render(text), expected) << text;
}

TEST(Template, FaultsNameTheTemplateAndWhereTheyAre) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"line one\n{{#items}}\nnever closed", "Unclosed section \"items\" at line 2, column 1"},
      {"ab\ncd {{title", "Unclosed tag at line 2, column 4"},
      {"{{/items}}", "Unopened section \"items\" at line 1, column 1"},
      {"{{= | =}}", "Invalid set delimiter tag at line 1, column 1"},
      {"{{tilte}}", "unknown name \"tilte\""},
      {"{{#items}}{{nmae}}{{/items}}", "unknown name \"nmae\""},
      {"{{#items}}{{mean.piont}}{{/items}}", "unknown name \"mean.piont\""},
      {"{{^missing}}x{{/missing}}", "unknown name \"missing\""},
      {"{{> header}}", "partial \"header\": partials are not supported"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    try {
      render(text);
      ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
      EXPECT_THAT(error.what(), HasSubstr("template \"t.mustache\": "));
      EXPECT_THAT(error.what(), HasSubstr(message));
    }
  }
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
    try {
      loadTemplate(path);
      ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
      EXPECT_THAT(error.what(), HasSubstr("cannot read template \"" + path + "\": " + reason));
    }
  }
}

}  // namespace
}  // namespace FilesTest
