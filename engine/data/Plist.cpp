#include "engine/data/Plist.h"

#include <pugixml.hpp>

#include <algorithm>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/data/XmlText.h"

namespace engine {

namespace {

// Blanks are kept where they are the whole text of an element: a name of
// spaces reads back as spaces, not as "".
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

struct Reader {
    bool tooDeep = false;

    Dictionary* readDict(const pugi::xml_node& node, int depth) {
        Dictionary* dict = Dictionary::create();
        for (pugi::xml_node child = node.first_child(); child && !tooDeep;
             child = child.next_sibling()) {
            if (child.type() != pugi::node_element || std::string(child.name()) != "key")
                continue;
            pugi::xml_node value = child.next_sibling();
            while (value && value.type() != pugi::node_element)
                value = value.next_sibling();
            if (!value)
                break;
            if (Ref* v = readValue(value, depth + 1))
                dict->setObject(v, child.text().get());
            child = value;
        }
        return dict;
    }

    Ref* readValue(const pugi::xml_node& node, int depth) {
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
            for (pugi::xml_node c = node.first_child(); c && !tooDeep; c = c.next_sibling())
                if (c.type() == pugi::node_element)
                    if (Ref* v = readValue(c, depth + 1))
                        arr->addObject(v);
            return arr;
        }
        if (name == "true" || name == "false")
            return String::create(name);
        // string, integer, real, date, data: every scalar is held as its text.
        return String::create(node.text().get());
    }
};

// The nesting of a value, the way the reader counts it; stops counting past the limit.
int depthOf(const Ref* value, int depth) {
    const auto* d = dynamic_cast<const Dictionary*>(value);
    const auto* a = dynamic_cast<const Array*>(value);
    if (!d && !a)
        return depth - 1;  // a scalar adds no level
    if (depth > kMaxPlistDepth)
        return depth;
    int deepest = depth;
    auto visit = [&](const Ref* child) {
        deepest = std::max(deepest, depthOf(child, depth + 1));
        return deepest <= kMaxPlistDepth;
    };
    if (d) {
        for (const auto& [key, v] : *d)
            if (!visit(v.get()))
                break;
    } else {
        for (const auto& v : *a)
            if (!visit(v.get()))
                break;
    }
    return deepest;
}

void writeValue(pugi::xml_node parent, const Ref* value) {
    if (auto* d = dynamic_cast<const Dictionary*>(value)) {
        pugi::xml_node node = parent.append_child("dict");
        for (const auto& [key, v] : *d) {
            node.append_child("key").text().set(xmlSafeText(key).c_str());
            writeValue(node, v.get());
        }
    } else if (auto* a = dynamic_cast<const Array*>(value)) {
        pugi::xml_node node = parent.append_child("array");
        for (const auto& v : *a)
            writeValue(node, v.get());
    } else if (auto* s = dynamic_cast<const String*>(value)) {
        parent.append_child("string").text().set(xmlSafeText(s->getString()).c_str());
    }
}

Dictionary* parse(const pugi::xml_parse_result& result, const pugi::xml_document& doc,
                  const std::string& what, bool* ok) {
    if (ok)
        *ok = false;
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

Dictionary* parseText(const std::string& xml, bool* ok, const std::string& what) {
    pugi::xml_document doc;
    auto result = doc.load_buffer(xml.data(), xml.size(), kParseOptions);
    return parse(result, doc, what, ok);
}

}  // namespace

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
    return parseText(bytes, ok, fullPath);
}

Dictionary* readPlistString(const std::string& xml, bool* ok) {
    return parseText(xml, ok, "property list");
}

std::string writePlistString(const Dictionary* dict) {
    if (dict && depthOf(dict, 1) > kMaxPlistDepth)
        return {};
    pugi::xml_document doc;
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    auto doctype = doc.append_child(pugi::node_doctype);
    doctype.set_value(
        "plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\"");
    pugi::xml_node plist = doc.append_child("plist");
    plist.append_attribute("version") = "1.0";
    if (dict)
        writeValue(plist, dict);
    else
        plist.append_child("dict");
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

bool writePlistFile(const Dictionary* dict, const std::string& fullPath, WriteFailure* why) {
    const std::string text = writePlistString(dict);
    if (text.empty()) {
        if (why)
            *why = WriteFailure::Other;
        log(LogPriority::Error, "plist",
            fullPath + ": values nest deeper than " + std::to_string(kMaxPlistDepth) +
                " levels; not written, the old file is kept");
        return false;
    }
    WriteFailure failure = WriteFailure::None;
    const bool ok = writeFileAtomically(fullPath, text, &failure);
    if (why)
        *why = failure;
    if (!ok)
        log(LogPriority::Error, "plist",
            fullPath + ": could not be written" +
                (failure == WriteFailure::DiskFull ? std::string(" (disk full)") : std::string()) +
                "; the old file is kept");
    return ok;
}

}  // namespace engine
