// The report's template data: the names it offers and the JSON summary that it carries.

#include "bench/driver/files/HtmlReport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "Fixtures.hpp"
#include "Support.hpp"

namespace FilesTest {

using namespace Bench;
using namespace Bench::Files;
namespace {

using nlohmann::json;
using ::testing::IsEmpty;

// Where `data` and `schema` differ in names or kinds; each list element is held against the
// schema's one element.
void shapeDifferences(const TemplateData& data, const TemplateData& schema, const std::string& path,
                      std::vector<std::string>& out) {
  if (data.kind() != schema.kind()) {
    out.push_back(path + ": another kind");
    return;
  }
  // An empty list in the data adds no differences, because only elements that are present get
  // compared. A non-empty one needs a schema list with an element, as at(0) throws otherwise.
  if (data.kind() == TemplateData::Kind::list) {
    for (const TemplateData& item : data.items())
      shapeDifferences(item, schema.items().at(0), path + "[]", out);
  }
  if (data.kind() != TemplateData::Kind::object) return;
  // This pass finds surplus names and descends into the shared ones. The pass after it looks only
  // for names the data lacks, so no difference is listed twice.
  for (const std::string& name : data.memberNames()) {
    const TemplateData* expected = schema.member(name);
    if (expected == nullptr)
      out.push_back(path + "." + name + ": not in the schema");
    else
      shapeDifferences(*data.member(name), *expected, path + "." + name, out);
  }
  for (const std::string& name : schema.memberNames()) {
    if (data.member(name) == nullptr) out.push_back(path + "." + name + ": missing");
  }
}

// The first of the tiny reports carries a regression, so the elements of that list are compared
// too and not skipped as an empty list would be.
TEST(ReportSchema, HasTheShapeOfTheDataOfARun) {
  const std::vector<Report> reports = tinyReports();
  const RunContext context = currentRunContext();
  std::vector<std::string> differences;
  shapeDifferences(reportData(Config{}, reports, context, summaryJson(Config{}, reports, context)),
                   reportSchema(), "", differences);
  EXPECT_THAT(differences, IsEmpty());
}

// The paths of the schema's values and lists, as the README writes them:
// "benchmarks[].mean.point".
void schemaPaths(const TemplateData& schema, const std::string& path, std::set<std::string>& out) {
  // An object adds no path of its own, only those of its members. A list adds its own path and
  // then what its element yields under "[]", so a list of plain values gives both "x" and "x[]".
  if (schema.kind() == TemplateData::Kind::object) {
    for (std::size_t i = 0; i < schema.memberNames().size(); ++i) {
      schemaPaths(schema.memberValues()[i],
                  (path.empty() ? "" : path + ".") + schema.memberNames()[i], out);
    }
    return;
  }
  out.insert(path);
  if (schema.kind() == TemplateData::Kind::list)
    schemaPaths(schema.items().at(0), path + "[]", out);
}

// Every name that the schema has, the README documents, and no other: the README's table is
// what a template is checked against.
TEST(ReportSchema, IsWhatTheReadmeDocuments) {
  const std::string readme = readFile(MORVENT_FILES_README);
  const std::size_t begin = readme.find("## Template variables");
  ASSERT_NE(begin, std::string::npos);
  // When no further heading follows, find returns npos; the length is then larger than what is
  // left, and substr stops at the end of the text.
  const std::string section = readme.substr(begin, readme.find("\n## ", begin + 1) - begin);
  std::vector<std::pair<std::string, std::string>> rows;  // name, value
  // Both the row start and the separator between name and value are four characters long, hence
  // the offsets of 4 below.
  for (std::size_t at = section.find("\n| `"); at != std::string::npos;
       at = section.find("\n| `", at + 1)) {
    const std::size_t nameEnd = section.find("` | ", at + 4);
    const std::size_t lineEnd = section.find('\n', at + 1);
    // Fails for a row whose name is not followed by the separator on its own line; without this
    // check the name would run on into a later row.
    ASSERT_LT(nameEnd, lineEnd);
    rows.emplace_back(section.substr(at + 4, nameEnd - at - 4),
                      section.substr(nameEnd + 4, lineEnd - nameEnd - 4));
  }
  // "ESTIMATE" stands for the names listed under benchmarks[].mean.
  const std::string estimatePrefix = "benchmarks[].mean.";
  // Collected in a pass of their own, so that an ESTIMATE row standing above the benchmarks[].mean
  // rows is expanded as well.
  std::vector<std::string> estimateNames;
  for (const auto& [name, value] : rows) {
    if (name.rfind(estimatePrefix, 0) == 0)
      estimateNames.push_back(name.substr(estimatePrefix.size()));
  }
  EXPECT_EQ(estimateNames.size(), 8u);
  std::set<std::string> documented;
  for (const auto& [name, value] : rows) {
    // The longer marker has to be tested first, since it also begins with "ESTIMATE". Here the
    // estimate names replace the last part of the row's name: "a.b" yields "a.point", not
    // "a.b.point". For a name without a dot, npos + 1 wraps to 0 and the prefix is empty.
    if (value.rfind("ESTIMATE (its names directly)", 0) == 0) {
      for (const std::string& e : estimateNames)
        documented.insert(name.substr(0, name.rfind('.') + 1) + e);
    } else if (value.rfind("ESTIMATE", 0) == 0) {
      for (const std::string& e : estimateNames)
        documented.insert(name + "." + e);
    } else {
      documented.insert(name);
    }
  }
  std::set<std::string> offered;
  schemaPaths(reportSchema(), "", offered);
  // Comparing whole sets catches both directions, a name offered but undocumented and one
  // documented but not offered. Repeated rows collapse and go unnoticed.
  EXPECT_EQ(offered, documented);
}

std::string renderWithReport(const std::string& text) {
  const std::vector<Report> reports = tinyReports();
  const RunContext context = currentRunContext();
  return renderReport({"t.mustache", text}, Config{}, reports, context,
                      summaryJson(Config{}, reports, context));
}

// What an HTML parser makes of an attribute value: character references decoded.
std::string decodeAttribute(std::string value) {
  const std::vector<std::pair<std::string, std::string>> references{
      {"&quot;", "\""}, {"&#39;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
  std::string out;
  // A single pass from left to right never looks again at what it has decoded, so "&amp;lt;"
  // becomes "&lt;" and not "<".
  for (std::size_t i = 0; i < value.size();) {
    bool replaced = false;
    for (const auto& [reference, character] : references) {
      if (value.compare(i, reference.size(), reference) == 0) {
        out += character;
        i += reference.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += value[i++];
  }
  return out;
}

TEST(ReportJson, StandsInAScriptElementAndInEitherKindOfAttribute) {
  const std::string html = renderWithReport(
      "<script type=\"application/json\">{{{json}}}</script>\n"
      "<div data-summary='{{{json}}}'></div>\n"
      "<div data-summary=\"{{json}}\"></div>\n");
  // Each value is cut at the first delimiter that could end it, as a parser would do. An unescaped
  // quote inside the JSON would therefore shorten the text and make the parse below fail.
  const std::size_t scriptStart = html.find('>') + 1;
  const std::size_t scriptEnd = html.find("</script>\n");
  const std::string script = html.substr(scriptStart, scriptEnd - scriptStart);
  const std::size_t single = html.find('\'', scriptEnd) + 1;
  const std::string singleQuoted = html.substr(single, html.find('\'', single) - single);
  // 14 is the length of the searched text, so dbl points at the first character of the value.
  const std::size_t dbl = html.find("data-summary=\"", single) + 14;
  const std::string doubleQuoted = html.substr(dbl, html.find('"', dbl) - dbl);

  // In a script element only "</" could end it early; in a single-quoted attribute, ' ends the
  // value and & starts a character reference.
  EXPECT_EQ(script.find('<'), std::string::npos);
  EXPECT_EQ(singleQuoted.find_first_of("'&<>"), std::string::npos) << singleQuoted;
  // & is left out of this set because the escaped form is made of character references;
  // decodeAttribute turns them back before parsing.
  EXPECT_EQ(doubleQuoted.find_first_of("\"'<>"), std::string::npos) << doubleQuoted;
  // All three forms must parse to the same awkward name, control character included, so escaping
  // may not lose or alter data.
  for (const std::string& text : {script, singleQuoted, decodeAttribute(doubleQuoted)}) {
    const json summary = json::parse(text);
    EXPECT_EQ(summary["benchmarks"][0]["name"], awkwardName) << text;
  }
}

}  // namespace
}  // namespace FilesTest
