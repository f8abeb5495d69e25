// The nesting bound of XML documents.
//
// RapidXml parses recursively, one level of recursion per element level, so
// a document nested deeply enough exhausts the stack. Every reader of XML
// from outside (project documents, savegames, plain XML files) first scans
// the text with XmlNestingDepth and refuses a document deeper than
// kXmlMaxNesting before the parser sees it.
#pragma once

// Deepest element nesting any reader accepts (a project document needs six
// levels).
constexpr int kXmlMaxNesting = 32;

// The deepest element nesting of a NUL-terminated text, following the
// parser's grammar for its default flags step by step; stops counting at
// `limit` + 1 and at the first point where the parser would fail.
int XmlNestingDepth(const char* text, int limit);
