#pragma once

// Report templates: the built-in one and template files in the mustache dialect that README.md
// describes. A template is parsed once into a flat tree of spans over its text, with every name
// checked against the names that the data will offer; rendering then walks that tree. Every
// fault is a Bench::FileError that names the template and, for a fault in the text, the line
// and column of the tag.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Bench::Files {

// A value that a template can use: text, a truth value, a list or an object of named values.
class TemplateData {
 public:
  using List = std::vector<TemplateData>;
  enum class Kind : std::uint8_t { text, boolean, list, object };

  TemplateData() : kind_(Kind::object) {}  // an object without members
  TemplateData(std::string text) : kind_(Kind::text), text_(std::move(text)) {}
  TemplateData(const char* text) : TemplateData(std::string(text)) {}
  explicit TemplateData(bool value) : kind_(Kind::boolean), flag_(value) {}
  explicit TemplateData(List items) : kind_(Kind::list), items_(std::move(items)) {}

  // The member `name` of an object, added (as an empty object) when missing. A value that is
  // not an object becomes one first.
  TemplateData& operator[](std::string_view name);
  // The member `name`, or null when there is none or this is not an object.
  const TemplateData* member(std::string_view name) const;

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  bool flag() const { return flag_; }
  const List& items() const { return items_; }
  const std::vector<std::string>& memberNames() const { return names_; }
  const List& memberValues() const { return values_; }

 private:
  Kind kind_;
  bool flag_ = false;
  std::string text_;
  List items_;
  // An object's members in the order they were added; few enough that a search is cheap.
  std::vector<std::string> names_;
  List values_;
};

// The template that "--template default" selects (generated from default.mustache).
std::string_view defaultTemplateText();

// Templates larger than this are refused rather than read without end (a device, a huge file).
inline constexpr std::size_t kMaxTemplateBytes = 16 * 1024 * 1024;
// Sections may be nested this deep, no deeper.
inline constexpr std::size_t kMaxSectionDepth = 100;
// The most that rendering may produce. Every tag evaluated and every pass through a section
// counts `kRenderedBytesPerTag` towards it besides the text it writes, and a name looked up
// `kRenderedBytesPerScope` more for each section it is looked up through, so that sections that
// repeat while writing little, however deep, are stopped as well.
inline constexpr std::size_t kMaxRenderedBytes = 256 * 1024 * 1024;
inline constexpr std::size_t kRenderedBytesPerTag = 16;
inline constexpr std::size_t kRenderedBytesPerScope = 4;

// A template's text and the name that messages give it.
struct TemplateSource {
  std::string name;  // "default" or the file's path
  std::string text;
};

// "default" gives the built-in template; any other value is the path of a template file.
TemplateSource loadTemplate(const std::string& templateName);

// A parsed template whose names are known to exist in data shaped like its schema.
class Template {
 public:
  // Parses `source` and checks every name in every tag, whether or not its section would ever
  // render, against `schema`: data of the shape that render() will be given. A list in the
  // schema holds one element that stands for all of them (an empty list offers no names).
  // Throws FileError for a syntax error, an unknown name, a partial (a template is one file)
  // or sections nested deeper than kMaxSectionDepth.
  Template(TemplateSource source, const TemplateData& schema);

  // Renders with `data`, which must have the schema's shape. Values are HTML-escaped unless
  // the template asks for them raw ({{{name}}} or {{&name}}). Throws FileError when the result
  // would pass kMaxRenderedBytes, and when a name is missing from `data` after all.
  std::string render(const TemplateData& data) const;

  const std::string& name() const { return source_.name; }

 private:
  // One element of the tree, in document order; a section's contents follow it up to `end`.
  struct Node {
    enum class Kind : std::uint8_t { text, escaped, raw, section, inverted };
    Kind kind;
    // Text: its span of the template's text; a tag: its name's span. Templates are far below
    // 4 GiB (kMaxTemplateBytes), so offsets fit.
    std::uint32_t begin;
    std::uint32_t length;
    std::uint32_t end;  // sections: the index one past their last node
  };
  class Parser;
  class Renderer;

  TemplateSource source_;
  std::vector<Node> nodes_;
};

// Parses `source` with `data` as its own schema and renders it.
std::string renderTemplate(const TemplateSource& source, const TemplateData& data);

}  // namespace Bench::Files
