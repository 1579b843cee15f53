// The expat parser as the XML model uses it on outside input: a random hash salt against crafted
// name collisions, parameter entities off, no handler that could load an external entity; its
// own limit on entity expansion stays on. Internal to the desktop build of the library.
#pragma once

#include <expat.h>

#include <memory>

struct NX_XmlParserFree {
  void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};
using NX_XmlParserPtr = std::unique_ptr<XML_ParserStruct, NX_XmlParserFree>;

// A new parser set up so; null (the thread's status failed) when there is no memory for one.
NX_XmlParserPtr NX_NewXmlParser();
// Fails the thread's status with the parser's error: "XML Parser error on line %d : %s".
void NX_FailXmlParse(XML_Parser parser);
