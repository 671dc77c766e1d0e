// The report template renderer and the HTML and XML escaping. The first byte picks the shape:
//   0: the rest is a template;
//   1: the rest is wrapped in sections nested as deep as the second byte says (times 8), the
//      sections taken in turn from a flag, an object and a list of two;
//   2: a section whose name is the rest repeated to about 256 KB, closed or not;
//   3: the rest is a value: escaped, and rendered through {{text}} and {{{text}}}.
// Any template may be refused, with the renderer's own error, but never crash or hang.

#include <string>

#include "bench/common/Text.hpp"
#include "bench/driver/files/Files.hpp"
#include "bench/driver/files/Template.hpp"
#include "fuzz/Fuzz.hpp"

namespace {

using Bench::Files::TemplateData;

TemplateData dataWith(const std::string& text) {
  TemplateData item;
  item["text"] = std::string("a<b&c");
  TemplateData object;
  object["text"] = std::string("\"quoted\"");
  TemplateData data;
  data["text"] = text;
  data["flag"] = TemplateData(true);
  data["none"] = TemplateData(false);
  data["object"] = object;
  data["items"] = TemplateData(TemplateData::List{item, item});
  data["empty"] = TemplateData(TemplateData::List{});
  return data;
}

std::optional<std::string> render(const std::string& text, const TemplateData& data) {
  try {
    return Bench::Files::renderTemplate({"fuzz", text}, data);
  } catch (const Bench::FileError& error) {
    Fuzz::check(std::string(error.what()).rfind("template \"fuzz\"", 0) == 0,
                "a template fault names the template");
    return std::nullopt;
  }
}

bool wellFormedUtf8(const std::string& text) {
  return Bench::sanitizeUtf8(text) == text;
}

// Every '&' starts one of `entities`, and none of < > " ' is left.
bool escaped(const std::string& text, std::initializer_list<std::string_view> entities) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<' || c == '>' || c == '"' || c == '\'') return false;
    if (c != '&') continue;
    bool known = false;
    for (const std::string_view entity : entities)
      known = known || std::string_view(text).substr(i).starts_with(entity);
    if (!known) return false;
  }
  return true;
}

bool noControlsBut(const std::string& text, std::string_view allowed) {
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 || u == 0x7F) && allowed.find(c) == std::string_view::npos) return false;
  }
  return true;
}

void checkEscaping(const std::string& value) {
  const std::string html = Bench::escapeMarkup(value, Bench::Markup::html);
  Fuzz::check(wellFormedUtf8(html), "HTML text is well-formed UTF-8");
  Fuzz::check(escaped(html, {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"}), "HTML is escaped");
  Fuzz::check(noControlsBut(html, "\t\n\r"), "HTML carries no control character");
  for (const bool keep : {false, true}) {
    const std::string xml =
        Bench::escapeMarkup(value, keep ? Bench::Markup::xmlText : Bench::Markup::xmlAttribute);
    Fuzz::check(wellFormedUtf8(xml), "XML text is well-formed UTF-8");
    Fuzz::check(
        escaped(xml, {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&#9;", "&#10;", "&#13;"}),
        "XML is escaped");
    Fuzz::check(noControlsBut(xml, keep ? "\t\n\r" : ""), "XML carries no forbidden character");
    Fuzz::check(xml.find("\xEF\xBF\xBE") == std::string::npos &&
                    xml.find("\xEF\xBF\xBF") == std::string::npos,
                "XML carries no non-character U+FFFE or U+FFFF");
  }
  const TemplateData data = dataWith(value);
  Fuzz::check(render("{{text}}", data) == html, "a value renders HTML-escaped");
  Fuzz::check(render("{{{text}}}", data) == value, "a raw value renders as it is");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string rest(Fuzz::asText(data + 1, size - 1));
  switch (data[0] % 4) {
    case 0:
      render(rest, dataWith("<value & more>"));
      break;
    case 1: {
      const std::size_t depth = rest.empty() ? 0 : static_cast<unsigned char>(rest[0]) * 8u;
      static const char* const sections[] = {"flag", "object", "items"};
      std::string text;
      for (std::size_t level = 0; level < depth; ++level)
        text += std::string("{{#") + sections[level % 3] + "}}";
      text += rest.empty() ? "" : rest.substr(1);
      for (std::size_t level = depth; level-- > 0;)
        text += std::string("{{/") + sections[level % 3] + "}}";
      render(text, dataWith("v"));
      break;
    }
    case 2: {
      std::string name = rest.empty() ? "a" : rest;
      while (name.size() < 256 * 1024)
        name += name;
      const bool closed = (data[0] & 4) != 0;
      render("{{#" + name + "}}x" + (closed ? "{{/" + name + "}}" : ""), dataWith("v"));
      break;
    }
    default:
      checkEscaping(rest);
      break;
  }
  return 0;
}
