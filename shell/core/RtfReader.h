// A small reader of rich text (RTF) for the shell's notices: paragraphs, line breaks, tabs, bold,
// italic, underline, font sizes, escaped Windows-1251 bytes and Unicode characters; tables of
// fonts, colours and styles, pictures and other destinations are skipped. Qt reads no RTF.
#pragma once
#include <string>

namespace zorv {

// The document as HTML (UTF-8) for a QTextDocument.
std::string RtfToHtml(const std::string& rtf);

}  // namespace zorv
