#include "bench/driver/files/Template.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <regex>
#include <system_error>

#include "bench/common/Format.hpp"
#include "bench/common/Text.hpp"
#include "bench/driver/files/Files.hpp"

namespace Bench::Files {

namespace {

using Mustache = kainjow::mustache::mustache;

[[noreturn]] void templateFault(const TemplateSource& source, const std::string& what) {
  throw FileError("template \"" + source.name + "\": " + what);
}

[[noreturn]] void unreadable(const std::string& path, const std::string& what) {
  throw FileError("cannot read template \"" + path + "\": " + what);
}

// The mustache parser reports byte offsets ("Unclosed tag at 120"); people want lines.
std::string withLineAndColumn(const std::string& message, std::string_view text) {
  static const std::regex offsetAtEnd(R"(^(.*) at ([0-9]+)$)");
  std::smatch match;
  if (!std::regex_match(message, match, offsetAtEnd)) return message;
  const std::size_t offset = std::min<std::size_t>(std::stoull(match[2].str()), text.size());
  const std::string_view before = text.substr(0, offset);
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t lineStart = before.rfind('\n');
  const std::size_t column = lineStart == std::string_view::npos ? offset + 1 : offset - lineStart;
  return match[1].str() + " at line " + std::to_string(line) + ", column " + std::to_string(column);
}

// A rendering context that remembers the first name the template asked for and the data lacks.
// The report data defines every documented name (false or an empty list where there is
// nothing), so a miss is a mistake in the template, which would otherwise render as nothing.
class CheckedContext : public kainjow::mustache::context<std::string> {
 public:
  explicit CheckedContext(const TemplateData* data) : context(data) {}

  const TemplateData* get(const std::string& name) const override {
    const TemplateData* found = context::get(name);
    if (found == nullptr && fault_.empty()) fault_ = "unknown name \"" + name + "\"";
    return found;
  }

  const TemplateData* get_partial(const std::string& name) const override {
    if (fault_.empty()) {
      fault_ = "partial \"" + name + "\": partials are not supported, a template is one file";
    }
    return nullptr;
  }

  const std::string& fault() const { return fault_; }

 private:
  mutable std::string fault_;
};

}  // namespace

TemplateSource loadTemplate(const std::string& templateName) {
  if (templateName == "default") return {"default", std::string(defaultTemplateText())};

  const int fd = ::open(templateName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) unreadable(templateName, std::generic_category().message(errno));
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      unreadable(templateName, std::generic_category().message(error));
    }
    if (got == 0) break;
    if (text.size() + static_cast<std::size_t>(got) > maxTemplateBytes) {
      ::close(fd);
      unreadable(templateName, "larger than " + std::to_string(maxTemplateBytes >> 20) + " MiB");
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return {templateName, std::move(text)};
}

std::string renderTemplate(const TemplateSource& source, const TemplateData& data) {
  Mustache compiled(source.text);
  if (!compiled.is_valid()) {
    templateFault(source, withLineAndColumn(compiled.error_message(), source.text));
  }
  compiled.set_custom_escape(
      [](const std::string& text) { return escapeMarkup(text, Markup::html); });
  CheckedContext context(&data);
  std::string out = compiled.render(context);
  if (!compiled.is_valid()) templateFault(source, compiled.error_message());
  if (!context.fault().empty()) templateFault(source, context.fault());
  return out;
}

}  // namespace Bench::Files
