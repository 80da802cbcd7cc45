#include "engine/data/Plist.h"

#include <pugixml.hpp>

#include <sstream>

#include "engine/core/Log.h"
#include "engine/data/AtomicFile.h"

namespace engine {

namespace {

Ref* readValue(const pugi::xml_node& node);

Dictionary* readDict(const pugi::xml_node& node) {
    Dictionary* dict = Dictionary::create();
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element || std::string(child.name()) != "key")
            continue;
        pugi::xml_node value = child.next_sibling();
        while (value && value.type() != pugi::node_element)
            value = value.next_sibling();
        if (!value)
            break;
        if (Ref* v = readValue(value))
            dict->setObject(v, child.text().get());
        child = value;
    }
    return dict;
}

Ref* readValue(const pugi::xml_node& node) {
    const std::string name = node.name();
    if (name == "dict")
        return readDict(node);
    if (name == "array") {
        Array* arr = Array::create();
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element)
                if (Ref* v = readValue(c))
                    arr->addObject(v);
        return arr;
    }
    if (name == "true" || name == "false")
        return String::create(name);
    // string, integer, real, date, data: every scalar is held as its text.
    return String::create(node.text().get());
}

void writeValue(pugi::xml_node parent, const Ref* value) {
    if (auto* d = dynamic_cast<const Dictionary*>(value)) {
        pugi::xml_node node = parent.append_child("dict");
        for (const auto& [key, v] : *d) {
            node.append_child("key").text().set(key.c_str());
            writeValue(node, v.get());
        }
    } else if (auto* a = dynamic_cast<const Array*>(value)) {
        pugi::xml_node node = parent.append_child("array");
        for (const auto& v : *a)
            writeValue(node, v.get());
    } else if (auto* s = dynamic_cast<const String*>(value)) {
        parent.append_child("string").text().set(s->getCString());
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
    if (ok)
        *ok = true;
    return readDict(dict);
}

}  // namespace

Dictionary* readPlistFile(const std::string& fullPath, bool* ok) {
    std::string bytes;
    if (fullPath.empty() || !readWholeFile(fullPath, bytes)) {
        if (ok)
            *ok = false;
        log(LogPriority::Warn, "plist",
            (fullPath.empty() ? std::string("(no file)") : fullPath) +
                ": missing; using an empty one");
        return Dictionary::create();
    }
    pugi::xml_document doc;
    auto result = doc.load_buffer(bytes.data(), bytes.size());
    return parse(result, doc, fullPath, ok);
}

Dictionary* readPlistString(const std::string& xml, bool* ok) {
    pugi::xml_document doc;
    auto result = doc.load_buffer(xml.data(), xml.size());
    return parse(result, doc, "property list", ok);
}

std::string writePlistString(const Dictionary* dict) {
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

bool writePlistFile(const Dictionary* dict, const std::string& fullPath) {
    const bool ok = writeFileAtomically(fullPath, writePlistString(dict));
    if (!ok)
        log(LogPriority::Error, "plist", fullPath + ": could not be written; the old file is kept");
    return ok;
}

}  // namespace engine
