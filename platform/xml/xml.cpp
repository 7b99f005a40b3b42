#include "platform/xml/xml.h"

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/uri.h>
#include <libxml/xmlwriter.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>

namespace quelvo::xml {

namespace {

struct Escape {
  char c;
  const char* with;
};

// The text with each character of the table replaced by its escape.
template <size_t N>
std::string escaped(std::string_view s, const Escape (&table)[N]) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    const Escape* e = std::find_if(std::begin(table), std::end(table), [c](const Escape& x) { return x.c == c; });
    if (e != std::end(table))
      out += e->with;
    else
      out += c;
  }
  return out;
}

constexpr Escape kTextEscapes[] = {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'\r', "&#xD;"}};
constexpr Escape kAttributeEscapes[] = {{'&', "&amp;"},  {'<', "&lt;"},   {'"', "&quot;"},
                                        {'\t', "&#x9;"}, {'\n', "&#xA;"}, {'\r', "&#xD;"}};

}  // namespace

std::string escapeText(std::string_view s) { return escaped(s, kTextEscapes); }

std::string escapeAttribute(std::string_view s) { return escaped(s, kAttributeEscapes); }

bool isXmlName(std::string_view s) {
  if (s.empty()) return false;
  auto start = [](unsigned char c) { return std::isalpha(c) || c == '_' || c == ':' || c >= 0x80; };
  if (!start(static_cast<unsigned char>(s[0]))) return false;
  for (unsigned char c : s) {
    if (!(start(c) || std::isdigit(c) || c == '-' || c == '.')) return false;
  }
  return true;
}

namespace {
const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }
}  // namespace

struct Writer::Impl {
  xmlBufferPtr buf = nullptr;
  xmlTextWriterPtr w = nullptr;
  int depth = 0;
  bool closed = false;
  std::string finished;

  void check(int rc, const char* what) {
    if (rc < 0) throw RuntimeError(kErrOle, std::string("XML writer: ") + what + " failed");
  }
  void release() {
    if (w) xmlFreeTextWriter(w);
    w = nullptr;
    if (buf) xmlBufferFree(buf);
    buf = nullptr;
  }
};

Writer::Writer() : impl_(std::make_unique<Impl>()) {
  impl_->buf = xmlBufferCreate();
  if (!impl_->buf) throw RuntimeError(kErrOle, "XML writer: out of memory");
  impl_->w = xmlNewTextWriterMemory(impl_->buf, 0);
  if (!impl_->w) {
    impl_->release();
    throw RuntimeError(kErrOle, "XML writer: out of memory");
  }
  xmlTextWriterSetIndent(impl_->w, 0);
}

Writer::~Writer() { impl_->release(); }

void Writer::startElement(std::string_view name) {
  if (impl_->closed) throw RuntimeError(kErrOle, "XML writer: closed");
  if (!isXmlName(name)) throw RuntimeError(kErrOle, "XML writer: \"" + std::string(name) + "\" is no element name");
  impl_->check(xmlTextWriterStartElement(impl_->w, X(std::string(name))), "start element");
  ++impl_->depth;
}

void Writer::attribute(std::string_view name, std::string_view value) {
  if (impl_->closed) throw RuntimeError(kErrOle, "XML writer: closed");
  if (!isXmlName(name)) throw RuntimeError(kErrOle, "XML writer: \"" + std::string(name) + "\" is no attribute name");
  // Written raw so that the escaping is canonical XML's, not libxml2's.
  impl_->check(xmlTextWriterStartAttribute(impl_->w, X(std::string(name))), "attribute");
  impl_->check(xmlTextWriterWriteRaw(impl_->w, X(escapeAttribute(value))), "attribute");
  impl_->check(xmlTextWriterEndAttribute(impl_->w), "attribute");
}

void Writer::element(std::string_view name, std::string_view value) {
  startElement(name);
  impl_->check(xmlTextWriterWriteRaw(impl_->w, X(escapeText(value))), "element");
  endElement();
}

void Writer::raw(std::string_view text) {
  if (impl_->closed) throw RuntimeError(kErrOle, "XML writer: closed");
  impl_->check(
      xmlTextWriterWriteRawLen(impl_->w, reinterpret_cast<const xmlChar*>(text.data()), static_cast<int>(text.size())),
      "raw text");
}

void Writer::endElement() {
  if (impl_->closed) throw RuntimeError(kErrOle, "XML writer: closed");
  if (impl_->depth == 0) throw RuntimeError(kErrOle, "XML writer: end without a start");
  impl_->check(xmlTextWriterFullEndElement(impl_->w), "end element");
  --impl_->depth;
}

std::string Writer::result() {
  if (impl_->closed) return impl_->finished;
  while (impl_->depth > 0) endElement();
  impl_->check(xmlTextWriterFlush(impl_->w), "flush");
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(impl_->buf)),
                     static_cast<size_t>(xmlBufferLength(impl_->buf)));
}

void Writer::close() {
  if (impl_->closed) return;
  impl_->finished = result();
  impl_->release();
  impl_->closed = true;
}

namespace {

xmlNodePtr N(void* n) { return static_cast<xmlNodePtr>(n); }

void collectText(xmlNodePtr n, std::string& out) {
  for (xmlNodePtr c = n->children; c; c = c->next) {
    if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
      if (c->content) out += reinterpret_cast<const char*>(c->content);
    } else if (c->type == XML_ELEMENT_NODE) {
      collectText(c, out);
    }
    // Entity references are left out: entities are never expanded.
  }
}

// No network, no DTD loading, no entity substitution, no messages on stderr.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

std::unique_ptr<Document> finish(xmlParserCtxtPtr ctxt, xmlDocPtr doc, std::string* error,
                                 std::unique_ptr<Document> (*make)(xmlDocPtr)) {
  if (!doc || !ctxt->wellFormed || !xmlDocGetRootElement(doc)) {
    if (error) {
      const xmlError* e = xmlCtxtGetLastError(ctxt);
      *error = e && e->message ? e->message : "not well-formed XML";
      while (!error->empty() && (error->back() == '\n' || error->back() == ' ')) error->pop_back();
    }
    if (doc) xmlFreeDoc(doc);
    xmlFreeParserCtxt(ctxt);
    return nullptr;
  }
  xmlFreeParserCtxt(ctxt);
  return make(doc);
}

}  // namespace

std::string Node::tagName() const {
  xmlNodePtr n = N(n_);
  std::string name = reinterpret_cast<const char*>(n->name);
  if (n->ns && n->ns->prefix) return std::string(reinterpret_cast<const char*>(n->ns->prefix)) + ":" + name;
  return name;
}

std::string Node::text() const {
  std::string out;
  collectText(N(n_), out);
  return out;
}

std::optional<std::string> Node::attribute(std::string_view name) const {
  std::string nm(name);
  for (xmlAttrPtr a = N(n_)->properties; a; a = a->next) {
    if (std::strcmp(reinterpret_cast<const char*>(a->name), nm.c_str()) != 0) continue;
    std::string out;
    for (xmlNodePtr c = a->children; c; c = c->next) {
      if (c->type == XML_TEXT_NODE && c->content) out += reinterpret_cast<const char*>(c->content);
    }
    return out;
  }
  return std::nullopt;
}

std::vector<Node> Node::childElements() const {
  std::vector<Node> out;
  for (xmlNodePtr c = N(n_)->children; c; c = c->next) {
    if (c->type == XML_ELEMENT_NODE) out.push_back(Node(c));
  }
  return out;
}

Document::~Document() { xmlFreeDoc(static_cast<xmlDocPtr>(doc_)); }

Node Document::root() const { return Node(xmlDocGetRootElement(static_cast<xmlDocPtr>(doc_))); }

std::unique_ptr<Document> Document::loadFile(const std::filesystem::path& path, std::string* error) {
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) throw RuntimeError(kErrOle, "XML parser: out of memory");
  xmlDocPtr doc = xmlCtxtReadFile(ctxt, path.c_str(), nullptr, kParseOptions);
  return finish(ctxt, doc, error, [](xmlDocPtr d) { return std::unique_ptr<Document>(new Document(d)); });
}

std::unique_ptr<Document> Document::loadText(std::string_view text, std::string* error) {
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) throw RuntimeError(kErrOle, "XML parser: out of memory");
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), nullptr, nullptr, kParseOptions);
  return finish(ctxt, doc, error, [](xmlDocPtr d) { return std::unique_ptr<Document>(new Document(d)); });
}

}  // namespace quelvo::xml

namespace quelvo::xml {
namespace {

// Keeps the canonicaliser's own messages off stderr while it runs, and the
// last one for the caller; the handler in place before is put back.
class CapturedErrors {
 public:
  CapturedErrors() : oldFunc_(xmlStructuredError), oldCtx_(xmlStructuredErrorContext) {
    xmlSetStructuredErrorFunc(this, [](void* self, xmlErrorPtr e) {
      if (e && e->message) static_cast<CapturedErrors*>(self)->last = e->message;
    });
  }
  ~CapturedErrors() { xmlSetStructuredErrorFunc(oldCtx_, oldFunc_); }
  CapturedErrors(const CapturedErrors&) = delete;
  CapturedErrors& operator=(const CapturedErrors&) = delete;
  std::string last;

 private:
  xmlStructuredErrorFunc oldFunc_;
  void* oldCtx_;
};

std::optional<std::string> refuse(std::string* error, std::string why) {
  while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
  if (error) *error = why.empty() ? "cannot be canonicalised" : why;
  return std::nullopt;
}

// Canonical XML 1.0 has no form for a namespace URI without a scheme.
bool hasRelativeNamespace(xmlNodePtr n) {
  for (; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next) {
      if (!ns->href || !*ns->href) continue;
      xmlURIPtr uri = xmlParseURI(reinterpret_cast<const char*>(ns->href));
      const bool relative = !uri || !uri->scheme;
      if (uri) xmlFreeURI(uri);
      if (relative) return true;
    }
    if (hasRelativeNamespace(n->children)) return true;
  }
  return false;
}

// The document for the canonicaliser, or nullptr with the reason in why.
xmlDocPtr parseForCanonicalForm(std::string_view text, std::string& why) {
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) throw RuntimeError(kErrOle, "XML parser: out of memory");
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), nullptr, nullptr, kParseOptions);
  const xmlError* e = xmlCtxtGetLastError(ctxt);
  if (!doc || !ctxt->wellFormed || !xmlDocGetRootElement(doc)) {
    why = e && e->message ? e->message : "not well-formed XML";
  } else if (!ctxt->nsWellFormed) {
    why = e && e->message ? e->message : "not namespace-well-formed XML";
  } else if (doc->intSubset || doc->extSubset) {
    why = "a document type declaration";
  } else if (hasRelativeNamespace(xmlDocGetRootElement(doc))) {
    why = "a relative namespace URI";
  }
  xmlFreeParserCtxt(ctxt);
  if (why.empty()) return doc;
  if (doc) xmlFreeDoc(doc);
  return nullptr;
}

}  // namespace

bool canonicalizable(std::string_view text, std::string* error) {
  CapturedErrors errors;
  std::string why;
  xmlDocPtr doc = parseForCanonicalForm(text, why);
  if (!doc) {
    refuse(error, why);
    return false;
  }
  xmlFreeDoc(doc);
  return true;
}

std::optional<std::string> canonicalize(std::string_view text, Canonicalization method, std::string* error) {
  CapturedErrors errors;
  std::string why;
  xmlDocPtr doc = parseForCanonicalForm(text, why);
  if (!doc) return refuse(error, why);

  xmlChar* out = nullptr;
  const int mode = method == Canonicalization::Exclusive ? XML_C14N_EXCLUSIVE_1_0 : XML_C14N_1_0;
  const int n = xmlC14NDocDumpMemory(doc, nullptr, mode, nullptr, 0, &out);
  xmlFreeDoc(doc);
  if (n < 0 || !out) {
    if (out) xmlFree(out);
    return refuse(error, errors.last);
  }
  std::string result(reinterpret_cast<const char*>(out), static_cast<size_t>(n));
  xmlFree(out);
  return result;
}

}  // namespace quelvo::xml
