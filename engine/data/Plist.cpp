#include "engine/data/Plist.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>

#include "engine/core/Log.h"
#include "engine/data/FileUtils.h"
#include "engine/data/XmlText.h"

namespace engine {

namespace {

// Blanks are kept where they are the whole text of an element: a name of
// spaces reads back as spaces, not as "". The text of an element is held in
// the element itself, not in a node of its own: half the nodes of a library.
constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Converts the document into values, dropping each part of it once converted,
// so that the document and its values are never both whole in memory.
struct Reader {
    bool tooDeep = false;

    Dictionary* readDict(pugi::xml_node node, int depth) {
        Dictionary* dict = Dictionary::create();
        while (pugi::xml_node child = node.first_child()) {
            if (tooDeep)
                break;
            if (child.type() != pugi::node_element || std::string(child.name()) != "key") {
                node.remove_child(child);
                continue;
            }
            pugi::xml_node value = child.next_sibling();
            while (value && value.type() != pugi::node_element)
                value = value.next_sibling();
            if (!value)
                break;
            if (Ref* v = readValue(value, depth + 1))
                dict->setObject(v, child.text().get());
            // The key, what lay between it and its value, and the value.
            while (node.first_child() != value)
                node.remove_child(node.first_child());
            node.remove_child(value);
        }
        return dict;
    }

    Ref* readValue(pugi::xml_node node, int depth) {
        const std::string name = node.name();
        if (name == "dict" || name == "array") {
            // Deeper than any file of ours: refused before the stack is at risk.
            if (depth > kMaxPlistDepth) {
                tooDeep = true;
                return nullptr;
            }
            if (name == "dict")
                return readDict(node, depth);
            Array* arr = Array::create();
            while (pugi::xml_node c = node.first_child()) {
                if (tooDeep)
                    break;
                if (c.type() == pugi::node_element)
                    if (Ref* v = readValue(c, depth + 1))
                        arr->addObject(v);
                node.remove_child(c);
            }
            return arr;
        }
        if (name == "true" || name == "false")
            return String::create(name);
        // string, integer, real, date, data: every scalar is held as its text.
        return String::create(node.text().get());
    }
};

// Lays values out as the game's files always were (two blanks a level, an
// empty container as "<dict />"), straight into the text: no document is
// built, and a text past its limit stops growing at once.
class Writer {
  public:
    enum class Result { Ok, TooDeep, TooLarge };

    Writer(std::string& out, size_t limit) : out_(out), limit_(limit) {}

    Result write(const Dictionary* root) {
        out_ =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n";
        if (root)
            value(root, 1);
        else
            out_ += "  <dict />\n";
        out_ += "</plist>\n";
        if (result_ == Result::Ok && out_.size() > limit_)
            result_ = Result::TooLarge;
        return result_;
    }

  private:
    std::string& out_;
    const size_t limit_;
    Result result_ = Result::Ok;

    bool going() {
        if (result_ == Result::Ok && out_.size() > limit_)
            result_ = Result::TooLarge;
        return result_ == Result::Ok;
    }

    void text(int level, const char* tag, const std::string& raw) {
        out_.append(2 * static_cast<size_t>(level), ' ');
        out_ += '<';
        out_ += tag;
        out_ += '>';
        for (const char c : xmlSafeText(raw)) {
            if (c == '&')
                out_ += "&amp;";
            else if (c == '<')
                out_ += "&lt;";
            else if (c == '>')
                out_ += "&gt;";
            else
                out_ += c;
        }
        out_ += "</";
        out_ += tag;
        out_ += ">\n";
    }

    void value(const Ref* v, int level) {
        if (!going())
            return;
        const auto* d = dynamic_cast<const Dictionary*>(v);
        const auto* a = dynamic_cast<const Array*>(v);
        if (!d && !a) {
            if (const auto* s = dynamic_cast<const String*>(v))
                text(level, "string", s->getString());
            return;
        }
        // What the reader would refuse is never written.
        if (level > kMaxPlistDepth) {
            result_ = Result::TooDeep;
            return;
        }
        const char* tag = d ? "dict" : "array";
        const std::string indent(2 * static_cast<size_t>(level), ' ');
        if (d ? d->count() == 0 : a->empty()) {
            out_ += indent + "<" + tag + " />\n";
            return;
        }
        out_ += indent + "<" + tag + ">\n";
        if (d) {
            for (const auto& [key, child] : *d) {
                text(level + 1, "key", key);
                value(child.get(), level + 1);
            }
        } else {
            for (const auto& child : *a)
                value(child.get(), level + 1);
        }
        out_ += indent + "</" + tag + ">\n";
    }
};

Dictionary* parse(const pugi::xml_parse_result& result, const pugi::xml_document& doc,
                  const std::string& what, bool* ok) {
    if (!result) {
        log(LogPriority::Warn, "plist",
            what + ": not a readable property list (" + result.description() +
                "); using an empty one");
        return Dictionary::create();
    }
    pugi::xml_node root = doc.child("plist");
    pugi::xml_node dict = root ? root.child("dict") : doc.child("dict");
    if (!dict) {
        log(LogPriority::Warn, "plist", what + ": no root dictionary; using an empty one");
        return Dictionary::create();
    }
    Reader reader;
    Dictionary* values = reader.readDict(dict, 1);
    if (reader.tooDeep) {
        log(LogPriority::Warn, "plist",
            what + ": nested deeper than " + std::to_string(kMaxPlistDepth) +
                " levels; using an empty one");
        return Dictionary::create();
    }
    if (ok)
        *ok = true;
    return values;
}

// `text` is parsed where it lies (and changed by it).
Dictionary* parseInPlace(std::string& text, bool* ok, const std::string& what) {
    if (ok)
        *ok = false;
    // Tiny nodes can cost the parser ten times their bytes: count them first.
    if (countPlistNodes(text) > kMaxPlistNodes) {
        log(LogPriority::Warn, "plist",
            what + ": more than " + std::to_string(kMaxPlistNodes) +
                " elements, texts and attributes; using an empty one");
        return Dictionary::create();
    }
    pugi::xml_document doc;
    auto result = doc.load_buffer_inplace(text.data(), text.size(), kParseOptions);
    return parse(result, doc, what, ok);
}

}  // namespace

namespace {

// Where the <!DOCTYPE at `at` ends, found as the parser finds it: quoted texts,
// comments, processing instructions and bracketed groups inside it are passed
// whole (a '>' or a quote in them must not end or start anything). The end of
// the text when the parser would stop there.
size_t doctypeEnd(std::string_view text, size_t at) {
    const size_t n = text.size();
    auto at3 = [&](size_t i, std::string_view s) { return text.substr(i, s.size()) == s; };
    auto past = [&](size_t from, std::string_view end) {
        const size_t found = text.find(end, from);
        return found == std::string_view::npos ? n : found + end.size();
    };
    size_t depth = 0;
    for (size_t i = at + 2; i < n && text[i] != '\0';) {
        const char c = text[i];
        if (at3(i, "<![")) {
            // An ignored section, nested.
            size_t open = 0;
            for (i += 3;;) {
                if (i >= n || text[i] == '\0')
                    return n;
                if (at3(i, "<![")) {
                    i += 3;
                    ++open;
                } else if (at3(i, "]]>")) {
                    i += 3;
                    if (open-- == 0)
                        break;
                } else {
                    ++i;
                }
            }
        } else if (at3(i, "<!") && !at3(i, "<!-")) {
            i += 2;
            ++depth;
        } else if (c == '"' || c == '\'') {
            const size_t close = text.find(c, i + 1);
            if (close == std::string_view::npos)
                return n;
            i = close + 1;
        } else if (at3(i, "<?")) {
            i = past(i + 2, "?>");
        } else if (at3(i, "<!--")) {
            i = past(i + 4, "-->");
        } else if (c == '<') {
            return n;  // the parser stops here
        } else if (c == '>') {
            if (depth == 0)
                return i + 1;
            --depth;
            ++i;
        } else {
            ++i;
        }
    }
    return n;
}

}  // namespace

size_t countPlistNodes(std::string_view text) {
    // What the parser makes of the text, read from its bytes: a node for every
    // start tag, CDATA section and attribute, and for every text but the first
    // one in an element (which the element holds itself). Comments,
    // declarations and processing instructions make none. Where the text is
    // not well formed the count may come out high, never low for what parses.
    const char* p = text.data();
    const size_t n = text.size();
    size_t nodes = 0;
    bool firstInElement = false;  // nothing yet since the last start tag
    auto skipPast = [&](size_t from, std::string_view end) {
        const size_t at = text.find(end, from);
        return at == std::string_view::npos ? n : at + end.size();
    };
    size_t i = 0;
    while (i < n) {
        const void* found = std::memchr(p + i, '<', n - i);
        const size_t lt = found ? static_cast<size_t>(static_cast<const char*>(found) - p) : n;
        if (lt > i && !firstInElement && !std::all_of(p + i, p + lt, isBlank))
            ++nodes;
        else if (lt > i && firstInElement)
            firstInElement = false;
        if (lt >= n)
            break;
        std::string_view rest = text.substr(lt);
        if (rest.starts_with("<!--")) {
            i = skipPast(lt + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            ++nodes;
            firstInElement = false;
            i = skipPast(lt + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            i = skipPast(lt + 2, "?>");
        } else if (rest.starts_with("<!DOCTYPE")) {
            i = doctypeEnd(text, lt);
        } else if (rest.starts_with("<!") || rest.starts_with("</")) {
            firstInElement = false;
            i = skipPast(lt + 2, ">");
        } else {
            ++nodes;
            // Attributes up to the tag's end; a quoted value may hold '>' or '='.
            size_t j = lt + 1;
            char quote = 0;
            for (; j < n; ++j) {
                const char c = p[j];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '=') {
                    ++nodes;
                } else if (c == '>') {
                    break;
                }
            }
            firstInElement = j < n && p[j - 1] != '/';
            i = j + 1;
        }
    }
    return nodes;
}

Dictionary* readPlistFile(const std::string& fullPath, bool* ok, size_t limit) {
    std::string bytes;
    const ReadResult read =
        fullPath.empty() ? ReadResult::Missing : readRegularFile(fullPath, bytes, limit);
    if (read != ReadResult::Ok) {
        if (ok)
            *ok = false;
        log(LogPriority::Warn, "plist",
            (fullPath.empty() ? std::string("(no file)") : fullPath) + ": " +
                (read == ReadResult::Missing ? std::string("missing") : describe(read, limit)) +
                "; using an empty one");
        return Dictionary::create();
    }
    return parseInPlace(bytes, ok, fullPath);
}

Dictionary* readPlistString(std::string xml, bool* ok) {
    return parseInPlace(xml, ok, "property list");
}

std::string writePlistString(const Dictionary* dict) {
    std::string text;
    return Writer(text, SIZE_MAX).write(dict) == Writer::Result::Ok ? text : std::string();
}

namespace {

// Said only of a file there is: a first save has no old file to keep.
std::string oldFileKept(const std::string& fullPath) {
    std::error_code ec;
    return std::filesystem::is_regular_file(fullPath, ec) ? "; the old file is kept" : "";
}

}  // namespace

bool layOutPlistFile(const Dictionary* dict, const std::string& fullPath, size_t limit,
                     std::string& text) {
    text.clear();
    const Writer::Result laid = Writer(text, limit).write(dict);
    if (laid == Writer::Result::Ok)
        return true;
    text.clear();
    log(LogPriority::Error, "plist",
        fullPath + ": " +
            (laid == Writer::Result::TooDeep
                 ? "values nest deeper than " + std::to_string(kMaxPlistDepth) + " levels"
                 : "values would make a file " + describe(ReadResult::TooLarge, limit)) +
            "; not written" + oldFileKept(fullPath));
    return false;
}

namespace {

// Lays the values out and hands the text to `write`, with one log line for
// whatever fails.
bool writePlist(const Dictionary* dict, const std::string& fullPath, WriteFailure* why,
                size_t limit, const std::function<bool(const std::string&, WriteFailure*)>& write) {
    std::string text;
    if (!layOutPlistFile(dict, fullPath, limit, text)) {
        if (why)
            *why = WriteFailure::Other;
        return false;
    }
    WriteFailure failure = WriteFailure::None;
    const bool ok = write(text, &failure);
    if (why)
        *why = failure;
    if (!ok && failure != WriteFailure::FolderInUse)
        log(LogPriority::Error, "plist",
            fullPath + ": could not be written" +
                (failure == WriteFailure::DiskFull ? std::string(" (disk full)") : std::string()) +
                oldFileKept(fullPath));
    return ok;
}

}  // namespace

bool writePlistFile(const Dictionary* dict, const std::string& fullPath, WriteFailure* why,
                    size_t limit) {
    return writePlist(dict, fullPath, why, limit,
                      [&fullPath](const std::string& text, WriteFailure* failure) {
                          return writeFileAtomically(fullPath, text, failure);
                      });
}

bool writeWritablePlist(const Dictionary* dict, const FileUtils& files, const std::string& name,
                        WriteFailure* why, size_t limit) {
    if (files.isWritableReadOnly()) {
        if (why)
            *why = files.getReadOnlyReason();
        return false;
    }
    return writePlist(dict, files.getWritablePath() + name, why, limit,
                      [&files, &name](const std::string& text, WriteFailure* failure) {
                          return files.writeWritableFile(name, text, failure);
                      });
}

}  // namespace engine
