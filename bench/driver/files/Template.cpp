#include "bench/driver/files/Template.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "bench/common/Format.hpp"
#include "bench/common/Text.hpp"
#include "bench/driver/files/Files.hpp"

namespace Bench::Files {

TemplateData& TemplateData::operator[](std::string_view name) {
  if (kind_ != Kind::object) *this = TemplateData();
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == name) return values_[i];
  }
  names_.emplace_back(name);
  return values_.emplace_back();
}

const TemplateData* TemplateData::member(std::string_view name) const {
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == name) return &values_[i];
  }
  return nullptr;
}

namespace {

[[noreturn]] void templateFault(const std::string& templateName, const std::string& what) {
  throw FileError("template \"" + templateName + "\": " + what);
}

[[noreturn]] void unreadable(const std::string& path, const std::string& what) {
  throw FileError("cannot read template \"" + path + "\": " + what);
}

// A name as messages quote it: cut short when long (a name may be as long as the template),
// valid UTF-8, and without control characters that would break the message's line.
std::string quoted(std::string_view name) {
  constexpr std::size_t kShown = 60;
  bool cut = false;
  if (name.size() > kShown + 4) {
    std::size_t end = kShown;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
      --end;
    name = name.substr(0, end);
    cut = true;
  }
  std::string out = "\"";
  for (char c : sanitizeUtf8(name)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F)
      out += "\xEF\xBF\xBD";
    else
      out += c;
  }
  return out + (cut ? "\xE2\x80\xA6\"" : "\"");
}

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// The value that a name stands for, looked up the mustache way: the first part of a dotted
// name in the innermost scope that has it, the rest within that value.
const TemplateData* resolve(const std::vector<const TemplateData*>& scopes, std::string_view name) {
  std::size_t dot = name.find('.');
  const std::string_view first = name.substr(0, dot);
  const TemplateData* value = nullptr;
  for (auto scope = scopes.rbegin(); scope != scopes.rend() && value == nullptr; ++scope) {
    value = (*scope)->member(first);
  }
  while (value != nullptr && dot != std::string_view::npos) {
    const std::size_t next = name.find('.', dot + 1);
    const std::size_t length = next == std::string_view::npos ? next : next - dot - 1;
    value = value->member(name.substr(dot + 1, length));
    dot = next;
  }
  return value;
}

}  // namespace

// Reads the text once from start to end with an explicit stack of the open sections, so that
// neither the nesting nor the length of a tag costs stack space, and no part of the text is
// copied: the nodes refer to it.
class Template::Parser {
 public:
  Parser(const TemplateSource& source, const TemplateData& schema, std::vector<Node>& nodes)
      : source_(source), text_(source.text), nodes_(nodes) {
    scopes_.push_back(&schema);
  }

  void run() {
    std::size_t textStart = 0;  // where the text not yet made a node begins
    std::size_t lastTagEnd = 0;
    for (std::size_t at = text_.find(open_); at != std::string_view::npos;
         at = text_.find(open_, at)) {
      Tag tag = readTag(at);
      std::size_t textEnd = at;
      if (tag.standaloneKind) standalone(tag, lastTagEnd, textEnd);
      addText(textStart, textEnd);
      apply(tag);
      textStart = lastTagEnd = at = tag.end;
    }
    addText(textStart, text_.size());
    if (!openSections_.empty()) {
      const OpenSection& innermost = openSections_.back();
      fault("Unclosed section " + quoted(innermost.name), innermost.tagStart);
    }
  }

 private:
  enum class TagKind { escaped, raw, section, inverted, close, comment, delimiters, partial };
  struct Tag {
    TagKind kind;
    std::size_t start;      // the opening delimiter
    std::size_t end;        // one past the closing delimiter
    std::string_view body;  // the name, or the delimiters' definition
    bool standaloneKind;    // a tag that is removed with its line when alone on it
  };
  struct OpenSection {
    std::size_t node;
    std::string_view name;
    std::size_t tagStart;
    bool pushedScope;
  };

  [[noreturn]] void fault(const std::string& what, std::size_t offset) const {
    templateFault(source_.name, what + " at " + lineAndColumn(offset));
  }

  // "line L, column C", the column counted in characters.
  std::string lineAndColumn(std::size_t offset) const {
    const std::string_view before = text_.substr(0, offset);
    const auto line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t lineStart = before.rfind('\n') + 1;  // 0 when there is no line feed
    std::size_t column = 1;
    for (std::size_t i = lineStart; i < offset; ++i) {
      if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++column;
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
  }

  // A section, comment or delimiter tag alone on its line, with only blanks around it, takes
  // the whole line with it: the blanks before it and the line end after it.
  void standalone(Tag& tag, std::size_t lastTagEnd, std::size_t& textEnd) const {
    std::size_t lineStart = tag.start;
    // The walk back stops at the previous tag, so that another tag on the line ends it early.
    while (lineStart > lastTagEnd && isBlank(text_[lineStart - 1]))
      --lineStart;
    if (lineStart != 0 && text_[lineStart - 1] != '\n') return;
    std::size_t after = tag.end;
    while (after < text_.size() && isBlank(text_[after]))
      ++after;
    if (after == text_.size()) {
      tag.end = after;
    } else if (text_[after] == '\n') {
      tag.end = after + 1;
    } else if (text_.compare(after, 2, "\r\n") == 0) {
      tag.end = after + 2;
    } else {
      return;
    }
    textEnd = lineStart;
  }

  Tag readTag(std::size_t start) {
    std::size_t contents = start + open_.size();
    const bool triple = open_ == "{{" && contents < text_.size() && text_[contents] == '{';
    const std::string_view close = triple ? std::string_view("}}}") : std::string_view(close_);
    if (triple) ++contents;
    const std::size_t closeAt = text_.find(close, contents);
    if (closeAt == std::string_view::npos) fault("Unclosed tag", start);
    const std::size_t end = closeAt + close.size();
    const std::string_view body = trimmed(text_.substr(contents, closeAt - contents));
    Tag tag{triple ? TagKind::raw : TagKind::escaped, start, end, body, false};
    if (!triple && !body.empty()) {
      const std::string_view rest = trimmed(body.substr(1));
      switch (body.front()) {
        case '#':
          tag = {TagKind::section, start, end, rest, true};
          break;
        case '^':
          tag = {TagKind::inverted, start, end, rest, true};
          break;
        case '/':
          tag = {TagKind::close, start, end, rest, true};
          break;
        case '!':
          tag = {TagKind::comment, start, end, rest, true};
          break;
        case '>':
          tag = {TagKind::partial, start, end, rest, true};
          break;
        case '=':
          tag = {TagKind::delimiters, start, end, body, true};
          break;
        case '&':
          tag = {TagKind::raw, start, end, rest, false};
          break;
        case '{':
          // With delimiters other than braces, {name} asks for the raw value as well.
          if (body.size() > 1 && body.back() == '}') {
            tag = {TagKind::raw, start, end, trimmed(body.substr(1, body.size() - 2)), false};
          }
          break;
        default:
          break;
      }
    }
    const bool named = tag.kind != TagKind::comment && tag.kind != TagKind::delimiters;
    if (named && tag.body.empty()) fault("Tag without a name", start);
    return tag;
  }

  void addText(std::size_t begin, std::size_t end) {
    if (end > begin) {
      nodes_.push_back({Node::Kind::text, static_cast<std::uint32_t>(begin),
                        static_cast<std::uint32_t>(end - begin), 0});
    }
  }

  void addTag(Node::Kind kind, const Tag& tag) {
    const auto begin = static_cast<std::uint32_t>(tag.body.data() - text_.data());
    nodes_.push_back({kind, begin, static_cast<std::uint32_t>(tag.body.size()), 0});
  }

  const TemplateData* known(const Tag& tag) const {
    const TemplateData* value = resolve(scopes_, tag.body);
    if (value == nullptr) fault("unknown name " + quoted(tag.body), tag.start);
    return value;
  }

  void apply(const Tag& tag) {
    switch (tag.kind) {
      case TagKind::escaped:
      case TagKind::raw:
        known(tag);
        addTag(tag.kind == TagKind::raw ? Node::Kind::raw : Node::Kind::escaped, tag);
        break;
      case TagKind::section:
      case TagKind::inverted:
        openSection(tag);
        break;
      case TagKind::close:
        closeSection(tag);
        break;
      case TagKind::comment:
        break;
      case TagKind::delimiters:
        setDelimiters(tag);
        break;
      case TagKind::partial:
        fault(
            "partial " + quoted(tag.body) + " (partials are not supported, a template is one file)",
            tag.start);
    }
  }

  void openSection(const Tag& tag) {
    if (openSections_.size() == kMaxSectionDepth) {
      fault("Sections nested deeper than " + std::to_string(kMaxSectionDepth) + " levels",
            tag.start);
    }
    const TemplateData* value = known(tag);
    // Within a section over a list, the names are those of its elements besides the enclosing
    // ones; within one over an object, that object's. An inverted section shows only when
    // there is nothing, so it brings no names.
    const TemplateData* scope = nullptr;
    if (tag.kind == TagKind::section) {
      if (value->kind() == TemplateData::Kind::object) scope = value;
      if (value->kind() == TemplateData::Kind::list) {
        static const TemplateData noNames;
        scope = value->items().empty() ? &noNames : &value->items().front();
      }
    }
    if (scope != nullptr) scopes_.push_back(scope);
    openSections_.push_back({nodes_.size(), tag.body, tag.start, scope != nullptr});
    addTag(tag.kind == TagKind::section ? Node::Kind::section : Node::Kind::inverted, tag);
  }

  void closeSection(const Tag& tag) {
    if (openSections_.empty() || openSections_.back().name != tag.body) {
      const bool open =
          std::any_of(openSections_.begin(), openSections_.end(),
                      [&](const OpenSection& section) { return section.name == tag.body; });
      if (!open) fault("Unopened section " + quoted(tag.body), tag.start);
      const OpenSection& inner = openSections_.back();
      fault("Unclosed section " + quoted(inner.name) + " (" + lineAndColumn(inner.tagStart) +
                ") before the end of section " + quoted(tag.body),
            tag.start);
    }
    const OpenSection& section = openSections_.back();
    if (section.pushedScope) scopes_.pop_back();
    nodes_[section.node].end = static_cast<std::uint32_t>(nodes_.size());
    openSections_.pop_back();
  }

  // {{=<% %>=}}: two new delimiters, without blanks or '=' in them.
  void setDelimiters(const Tag& tag) {
    const std::string_view body = tag.body;
    if (body.size() < 3 || body.back() != '=') fault("Invalid set delimiter tag", tag.start);
    const std::string_view inner = trimmed(body.substr(1, body.size() - 2));
    const std::size_t space = inner.find_first_of(" \t\r\n");
    const std::string_view open = inner.substr(0, space);
    const std::string_view close =
        space == std::string_view::npos ? std::string_view() : trimmed(inner.substr(space));
    const auto valid = [](std::string_view d) {
      return !d.empty() && d.find_first_of(" \t\r\n=") == std::string_view::npos;
    };
    if (!valid(open) || !valid(close)) fault("Invalid set delimiter tag", tag.start);
    open_ = std::string(open);
    close_ = std::string(close);
  }

  const TemplateSource& source_;
  std::string_view text_;
  std::vector<Node>& nodes_;
  std::string open_ = "{{";
  std::string close_ = "}}";
  std::vector<OpenSection> openSections_;
  std::vector<const TemplateData*> scopes_;
};

// Walks the tree with the data. A first walk only counts what the second would write, so that
// a report beyond the limit is refused before any of it is made, and the second writes into a
// string of the right size; the values' text is escaped twice for it.
class Template::Renderer {
 public:
  Renderer(const Template& tmpl, const TemplateData& data) : template_(tmpl) {
    scopes_.push_back(&data);
  }

  std::string run() {
    renderNodes(0, template_.nodes_.size());
    counting_ = false;
    out_.reserve(written_);
    renderNodes(0, template_.nodes_.size());
    return std::move(out_);
  }

 private:
  void charge(std::size_t bytes) {
    if (!counting_) return;
    if (bytes > kMaxRenderedBytes - counted_) {
      templateFault(template_.name(), "the report would be larger than " +
                                          std::to_string(kMaxRenderedBytes >> 20) + " MiB");
    }
    counted_ += bytes;
  }

  void write(std::string_view text) {
    if (counting_) {
      charge(text.size());
      written_ += text.size();
    } else {
      out_.append(text);
    }
  }

  std::string_view span(const Node& node) const {
    return std::string_view(template_.source_.text).substr(node.begin, node.length);
  }

  const TemplateData& lookUp(const Node& node) {
    // The search walks the open scopes from the innermost out.
    charge(kRenderedBytesPerScope * scopes_.size());
    const TemplateData* value = resolve(scopes_, span(node));
    // The parser checked every name against the schema; data of another shape is a mistake.
    if (value == nullptr) templateFault(template_.name(), "unknown name " + quoted(span(node)));
    return *value;
  }

  static bool isEmpty(const TemplateData& value) {
    return (value.kind() == TemplateData::Kind::boolean && !value.flag()) ||
           (value.kind() == TemplateData::Kind::list && value.items().empty());
  }

  // Renders nodes [first, last); the recursion is as deep as the sections are nested.
  void renderNodes(std::size_t first, std::size_t last) {
    const std::vector<Node>& nodes = template_.nodes_;
    for (std::size_t i = first; i < last; ++i) {
      const Node& node = nodes[i];
      switch (node.kind) {
        case Node::Kind::text:
          write(span(node));
          break;
        case Node::Kind::escaped:
        case Node::Kind::raw: {
          charge(kRenderedBytesPerTag);
          const TemplateData& value = lookUp(node);
          // As in mustache, only text shows; a list, object or truth value shows nothing.
          if (value.kind() != TemplateData::Kind::text) break;
          if (node.kind == Node::Kind::raw)
            write(value.text());
          else
            write(escapeMarkup(value.text(), Markup::html));
          break;
        }
        case Node::Kind::section: {
          charge(kRenderedBytesPerTag);
          const TemplateData& value = lookUp(node);
          if (value.kind() == TemplateData::Kind::list) {
            for (const TemplateData& item : value.items()) {
              charge(kRenderedBytesPerTag);
              scopes_.push_back(&item);
              renderNodes(i + 1, node.end);
              scopes_.pop_back();
            }
          } else if (value.kind() == TemplateData::Kind::object) {
            scopes_.push_back(&value);
            renderNodes(i + 1, node.end);
            scopes_.pop_back();
          } else if (!isEmpty(value)) {
            renderNodes(i + 1, node.end);
          }
          i = node.end - 1;
          break;
        }
        case Node::Kind::inverted:
          charge(kRenderedBytesPerTag);
          if (isEmpty(lookUp(node))) renderNodes(i + 1, node.end);
          i = node.end - 1;
          break;
      }
    }
  }

  const Template& template_;
  std::vector<const TemplateData*> scopes_;
  bool counting_ = true;
  std::size_t counted_ = 0;  // what the limit is checked against
  std::size_t written_ = 0;  // the text alone
  std::string out_;
};

Template::Template(TemplateSource source, const TemplateData& schema) : source_(std::move(source)) {
  if (source_.text.size() > kMaxTemplateBytes) {
    templateFault(source_.name, "larger than " + std::to_string(kMaxTemplateBytes >> 20) + " MiB");
  }
  Parser(source_, schema, nodes_).run();
}

std::string Template::render(const TemplateData& data) const {
  return Renderer(*this, data).run();
}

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
    if (text.size() + static_cast<std::size_t>(got) > kMaxTemplateBytes) {
      ::close(fd);
      unreadable(templateName, "larger than " + std::to_string(kMaxTemplateBytes >> 20) + " MiB");
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return {templateName, std::move(text)};
}

std::string renderTemplate(const TemplateSource& source, const TemplateData& data) {
  return Template(source, data).render(data);
}

}  // namespace Bench::Files
