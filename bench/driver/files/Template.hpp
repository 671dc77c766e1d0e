#pragma once

// Report templates: the built-in one and template files in the mustache dialect, compiled and
// rendered with every fault reported as a Bench::FileError that names the template.

#include <string>
#include <string_view>

#include <kainjow/mustache.hpp>

namespace Bench::Files {

using TemplateData = kainjow::mustache::data;

// The template that "--template default" selects (generated from default.mustache).
std::string_view defaultTemplateText();

// Templates larger than this are refused rather than read without end (a device, a huge file).
inline constexpr std::size_t maxTemplateBytes = 16 * 1024 * 1024;

// A template's text and the name that messages give it.
struct TemplateSource {
  std::string name;  // "default" or the file's path
  std::string text;
};

// "default" gives the built-in template; any other value is the path of a template file.
TemplateSource loadTemplate(const std::string& templateName);

// Renders `source` with `data`. Values are HTML-escaped unless the template asks for them raw
// ({{{name}}} or {{&name}}). A syntax error, a name that `data` does not define, or a partial
// (templates are single files) is an error.
std::string renderTemplate(const TemplateSource& source, const TemplateData& data);

}  // namespace Bench::Files
