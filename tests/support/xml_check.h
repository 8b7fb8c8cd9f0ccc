// Well-formedness of a generated XML document, checked by libxml2, and the texts of its elements.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>
#include <string_view>
#include <vector>

namespace agv::testing {

struct ParsedXml {
  bool well_formed = false;
  std::vector<std::string> texts;  // content of every element of the given name, in document order
};

inline void collect_texts(xmlNode* node, std::string_view name, std::vector<std::string>& out) {
  for (xmlNode* n = node; n != nullptr; n = n->next) {
    if (n->type == XML_ELEMENT_NODE && name == reinterpret_cast<const char*>(n->name)) {
      xmlChar* content = xmlNodeGetContent(n);
      out.emplace_back(content != nullptr ? reinterpret_cast<const char*>(content) : "");
      xmlFree(content);
    }
    collect_texts(n->children, name, out);
  }
}

// UTF-8 is the document's declared (default) encoding; an invalid byte sequence is a fatal error.
inline ParsedXml parse_xml(const std::string& document, std::string_view element = "text") {
  ParsedXml r;
  xmlDoc* doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), "document.xml", nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) return r;
  r.well_formed = true;
  collect_texts(xmlDocGetRootElement(doc), element, r.texts);
  xmlFreeDoc(doc);
  return r;
}

}  // namespace agv::testing
