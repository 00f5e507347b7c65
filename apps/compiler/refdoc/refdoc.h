// The macro developer's library reference, written from the same registration
// tables the compiler compiles against: every built-in function with its
// signature, by-reference arguments and failure style; every class with its
// bindable members, ancestors and the events its components raise; the event
// types, the builder classes and the named constants. Two forms: one
// Markdown file, and the help pages of the page browser (XML pages with the
// root "zotbook", cp1251) for a task's Media folder.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/rtl/ansistring.h"

namespace refdoc {

// Page names of the help (in the Media folder).
inline constexpr const char* kContentsPage = "zref.xml";
inline constexpr const char* kIndexPage = "zrefidx.xml";
// Word -> page, one "word<TAB>page" line each (cp1251), for help on a word.
inline constexpr const char* kWordsFile = "zrefwords.txt";

// One sentence of meaning per name ("IntToStr", "TStrings.Add"), in the
// system's own words, where one is known.
const std::map<std::string, std::string>& Descriptions();

// The help page of the language description (docs/macro-language.md).
inline constexpr const char* kLanguagePage = "zref_lang.xml";

// Registers every library (host functions on, as the main program does) and
// writes the Markdown reference to `markdownFile` (UTF-8) and the help pages
// into `mediaDir` (created when missing; cp1251). With `languageMarkdown`
// (the language description, UTF-8 Markdown) its text becomes the help page
// kLanguagePage, which the contents link and the keywords open. Raises
// Exception on a failure to read or write. Returns the number of registered
// names documented.
int WriteReference(const std::string& markdownFile, const std::string& mediaDir,
                   const std::string& languageMarkdown = {});

// The page the help on a word opens, read from the words file of `mediaDir`
// (a system path): the word's own entry, else one that differs in case only;
// "" when the word has no entry or no reference is installed.
AnsiString PageForWord(const AnsiString& mediaDir, const AnsiString& word);

}  // namespace refdoc
