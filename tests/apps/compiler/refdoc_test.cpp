// The library reference: it lists every registered name exactly once and
// nothing else, its help pages load in a rich-text view and their links
// lead to pages that exist, and help on a word finds the word's page.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "apps/compiler/refdoc/refdoc.h"
#include "bindings/registration.h"
#include "macro/compiler/compilefile.h"
#include "macro/compiler/compiler.h"
#include "macro/compiler/eventlist.h"
#include "macro/compiler/funlist.h"
#include "macro/compiler/mres.h"
#include "macro/compiler/resconstlist.h"
#include "macro/compiler/typelist.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"
#include "platform/rv/richview.h"
#include "platform/rv/rvstyle.h"
#include "platform/rv/rvxml.h"
#include "platform/vcl/forms.h"
#include "tests/common/tempdir.h"

namespace fs = std::filesystem;

namespace {

// Checks the generated reference against the tables the compiler itself registers, so neither can
// change without the other. The fixture writes the Markdown file and the help pages once into a
// scratch folder, and its tests then read that output back. One test loads pages into a real
// rich-text view, another asks for the page of a word. The LanguageDoc tests need no generated
// output: they read the language description from the source tree, compile its examples and look
// up the message table's texts in it.
std::multiset<std::string> RegisteredNames() {
  // Declared before the compiler, which is given its address, so it is destroyed after it.
  TMemoryStream none;
  Compiler compiler(&none, nullptr, AnsiString(), AnsiString(), AnsiString(), AnsiString());
  RegisterCompilerLibraries(&compiler, true);
  auto t = compiler.LibraryTables();
  // A multiset keeps repeats: a name held by two tables is in here twice, and the comparison with
  // the index then expects it twice.
  std::multiset<std::string> names;
  for (int i = 0; i < t->FunList->Count(); ++i) names.insert(t->FunList->Strings(i));
  for (int i = 0; i < t->TypeTree->Count(); ++i) names.insert(t->TypeTree->Strings(i));
  for (int i = 0; i < t->Events->Count(); ++i) names.insert(t->Events->Strings(i));
  for (int i = 0; i < t->ResConsts->Count(); ++i) names.insert(t->ResConsts->Strings(i));
  // Builder classes are classes of the type tree; a builder that were not
  // would be missing from the reference.
  for (int i = 0; i < t->Builders->Count(); ++i) EXPECT_TRUE(t->TypeTree->IsType(t->Builders->Strings(i)));
  return names;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, so a wrong path shows up as a failed search in the caller, not as an error here.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Reference : public ::testing::Test {
 protected:
  // Runs once before the first Reference test, so the tests share one generated reference and must
  // leave its files unchanged.
  static void SetUpTestSuite() {
    tmp_ = new zottest::TempDir("refdoc_test");
    dir_ = new fs::path(tmp_->path());
    // One call makes both outputs the tests read: ref.md for the Markdown tests and the Media
    // folder for the page tests.
    refdoc::WriteReference((*dir_ / "ref.md").string(), (*dir_ / "Media").string(),
                           ZOT_SOURCE_DIR "/docs/macro-language.md");
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete tmp_;
  }
  // Valid between the suite's setup and teardown, since it dereferences dir_, which is null
  // before.
  static fs::path Media() { return *dir_ / "Media"; }
  static std::string Markdown() { return ReadFile(*dir_ / "ref.md"); }
  static zottest::TempDir* tmp_;
  static fs::path* dir_;
};
zottest::TempDir* Reference::tmp_ = nullptr;
fs::path* Reference::dir_ = nullptr;

TEST_F(Reference, IndexListsEveryRegisteredNameOnceAndNothingElse) {
  const std::string md = Markdown();
  // Scanning starts at this heading, so similar list lines in the body above it are not counted as
  // index entries.
  const auto at = md.find("\n## Index\n");
  ASSERT_NE(at, std::string::npos);
  std::multiset<std::string> listed;
  std::set<std::string> targets;
  // Matches a whole line: "- [`IntToStr`](#fn-inttostr)" gives the name IntToStr and the target
  // fn-inttostr. Lines of another form are passed over.
  const std::regex entry(R"(^- \[`([^`]+)`\]\(#([^)]+)\)$)");
  std::istringstream in(md.substr(at));
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, entry)) {
      listed.insert(m[1]);
      targets.insert(m[2]);
    }
  }
  const auto registered = RegisteredNames();
  // Guards against an empty comparison: with nothing registered and nothing listed both
  // differences below would be empty too.
  EXPECT_GT(registered.size(), 1000u);
  std::vector<std::string> missing, extra;
  // set_difference needs sorted ranges, which multisets are, and it counts repeats: a name
  // registered twice but listed once is reported missing once.
  std::set_difference(registered.begin(), registered.end(), listed.begin(), listed.end(),
                      std::back_inserter(missing));
  // The same comparison turned round finds names listed but not registered, and names listed more
  // often than they are registered.
  std::set_difference(listed.begin(), listed.end(), registered.begin(), registered.end(), std::back_inserter(extra));
  EXPECT_TRUE(missing.empty()) << missing.size() << " missing, first " << missing.front();
  EXPECT_TRUE(extra.empty()) << extra.size() << " extra, first " << extra.front();
  // Every index entry leads to its entry in the body.
  for (const auto& t : targets) EXPECT_NE(md.find("<a id=\"" + t + "\"></a>"), std::string::npos) << t;
}

TEST_F(Reference, EntriesCarrySignaturesByReferenceArgumentsAndFailureStyles) {
  const std::string md = Markdown();
  // Cuts one entry out of the text, from its anchor to the next level-four heading. For the last
  // entry find gives npos, and substr then stops at the end of the text.
  auto entry = [&](const std::string& anchor) {
    const auto a = md.find("<a id=\"" + anchor + "\"></a>");
    EXPECT_NE(a, std::string::npos) << anchor;
    // EXPECT does not stop the lambda, and substr with npos as its start would throw. The empty
    // string makes the caller's search fail instead.
    if (a == std::string::npos) return std::string();
    return md.substr(a, md.find("\n#### ", a + 1) - a);
  };
  const std::string problems = entry("fn-problementries");
  EXPECT_NE(problems.find("`bool ProblemEntries(integer, string ref, integer ref)`"), std::string::npos) << problems;
  // Arguments are counted from 1: in the signature above the integer is 1 and the two ref
  // arguments are 2 and 3.
  EXPECT_NE(problems.find("By reference: argument 2, 3"), std::string::npos);
  // Three ways to fail are told apart: a false result without a report, an error left for
  // GetLastError, and a stop of the macro.
  EXPECT_NE(entry("fn-tableexists").find("returns false without a report"), std::string::npos);
  EXPECT_NE(entry("fn-copyfile").find("GetLastError"), std::string::npos);
  EXPECT_NE(entry("fn-inttostr").find("stops the macro"), std::string::npos);
  // A read-only property, an indexed one, a builder class, a component's events.
  EXPECT_NE(md.find("</a>Count | property, read-only | `Count: integer`"), std::string::npos);
  EXPECT_NE(md.find("`Strings[integer]: string`"), std::string::npos);
  const auto table = md.find("### <a id=\"class-ttable\"></a>TTable");
  ASSERT_NE(table, std::string::npos);
  EXPECT_NE(md.find("Builder class", table), std::string::npos);
  const auto button = md.find("### <a id=\"class-tbutton\"></a>TButton");
  ASSERT_NE(button, std::string::npos);
  // Cut at the next class heading, so that an OnClick or ancestor line of a later class cannot
  // satisfy the checks. The space in "### " keeps the level-four headings from ending the entry
  // early.
  const std::string buttonEntry = md.substr(button, md.find("\n### ", button + 1) - button);
  EXPECT_NE(buttonEntry.find("OnClick ([TNotifyEvent]"), std::string::npos) << buttonEntry;
  EXPECT_NE(buttonEntry.find("Ancestors: [TButtonControl]"), std::string::npos);
}

// Checks one direction: a description must belong to a registered name, while a registered name
// without a description is accepted. This catches descriptions left behind after a rename.
TEST_F(Reference, DescriptionsNameRegisteredEntries) {
  const auto registered = RegisteredNames();
  for (const auto& [name, text] : refdoc::Descriptions()) {
    EXPECT_TRUE(registered.count(name)) << name;
    EXPECT_FALSE(text.empty()) << name;
  }
}

TEST_F(Reference, HelpPagesLoadAndTheirLinksLeadToPages) {
  // Bare file names, the form in which the links' tags name their pages.
  std::set<std::string> pages;
  for (const auto& e : fs::directory_iterator(Media()))
    if (e.path().extension() == ".xml") pages.insert(e.path().filename().string());
  ASSERT_TRUE(pages.count(refdoc::kContentsPage));
  ASSERT_TRUE(pages.count(refdoc::kIndexPage));
  // The delimiter re is needed because the pattern itself contains a parenthesis followed by a
  // quote, which would end a plain raw string.
  const std::regex link(R"re(<a style="Jump" tag="([^"]+)")re");
  for (const auto& p : pages) {
    const std::string text = ReadFile(Media() / p);
    for (std::sregex_iterator it(text.begin(), text.end(), link), end; it != end; ++it)
      EXPECT_TRUE(pages.count((*it)[1])) << p << " links to " << (*it)[1];
  }
  // A few pages as the page browser reads them.
  TForm form(nullptr);
  auto* style = new TRVStyle(&form);
  // The view's styles must exist before loading. The pages' links ask for the style named "Jump",
  // and it alone is marked as a jump.
  for (const char* n : {"Normal text", "Heading", "Subheading", "Keywords", "Jump"}) {
    TFontInfo* f = style->TextStyles()->Add();
    f->StyleName = n;
    f->Jump = std::string(n) == "Jump";
  }
  auto* view = new TRichView(&form);
  view->SetStyle(style);
  // Link tags hold page names, so the view has to treat tags as text, and LoadTags below has the
  // loader read them.
  view->Options << rvoTagsArePChars;
  auto* xml = new TRichViewXML(&form);
  xml->SetRichView(view);
  xml->LoadTags = true;
  for (const char* p : {refdoc::kContentsPage, refdoc::kIndexPage, "zref_c_TStrings.xml", "zref_f_ProblemEntries.xml",
                        "zref_s_settings.xml", refdoc::kLanguagePage, "zref_const.xml"}) {
    ASSERT_TRUE(xml->LoadFromFile((Media() / p).string())) << p;
    ASSERT_GT(view->ItemCount(), 1) << p;
  }
  // The view now holds the last page of the list, zref_const.xml, so that page has to stay last. A
  // load that added to the earlier pages would leave another text as item 0.
  EXPECT_EQ(view->RVData()->GetItemText(0), "Named constants");
}

// The pages cover every registered name too: each has an entry of the
// words file, and the page it names exists.
TEST_F(Reference, EveryRegisteredNameHasAHelpPage) {
  // Maps a word to its page: the line "IntToStr", tab, "zref_f_IntToStr.xml" becomes one pair. If
  // a word came twice, the later line would win.
  std::map<std::string, std::string> words;
  std::istringstream in(ReadFile(Media() / refdoc::kWordsFile));
  for (std::string line; std::getline(in, line);) {
    const auto tab = line.find('\t');
    // A line without a tab, even a blank one, ends the test here, before npos is used as a length.
    ASSERT_NE(tab, std::string::npos) << line;
    words[line.substr(0, tab)] = line.substr(tab + 1);
  }
  for (const auto& name : RegisteredNames()) {
    // The lookup is case-sensitive, so the words file must spell a name as it is registered.
    auto it = words.find(name);
    ASSERT_NE(it, words.end()) << name;
    EXPECT_TRUE(fs::exists(Media() / it->second)) << name << " -> " << it->second;
  }
}

TEST_F(Reference, HelpOnAWordFindsItsPage) {
  const AnsiString media = Media().string();
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"IntToStr", "zref_f_IntToStr.xml"},  // a function
      {"inttostr", "zref_f_IntToStr.xml"},  // case ignored when no exact match
      {"TStrings", "zref_c_TStrings.xml"},  // a class
      {"TStrings.Add", "zref_c_TStrings.xml"},
      {"mrOk", "zref_const.xml"},           // a named constant
      {"TNotifyEvent", "zref_events.xml"},  // an event type
      {"while", "zref_lang.xml"},           // a keyword opens the language's page
      {"NoSuchWordAnywhere", ""},
      {"", ""},
  };
  for (const auto& [word, page] : cases) EXPECT_EQ(refdoc::PageForWord(media, word), page) << word;
  // A member name several classes bind opens the index page of its letter.
  EXPECT_EQ(refdoc::PageForWord(media, "Caption"), "zrefidx_C.xml");
  // A folder without a reference gives an empty page name, the same answer as an unknown word, and
  // no exception.
  EXPECT_EQ(refdoc::PageForWord((*dir_ / "nothing").string(), "IntToStr"), "");
}

// The language description: every example compiles, every error example
// fails with the message its first line names.
TEST(LanguageDoc, ExamplesCompileAndErrorExamplesFailAsShown) {
  const std::string md = ReadFile(fs::path(ZOT_SOURCE_DIR) / "docs" / "macro-language.md");
  const zottest::TempDir scratch("langdoc_test");
  const fs::path& dir = scratch.path();
  // The lazy [\s\S]*? runs across line ends and stops at the first closing fence, so two
  // neighbouring blocks are not taken as one. Fences with another language tag do not match.
  const std::regex block(R"(```(zot|zot-error)\n([\s\S]*?)```)");
  int examples = 0, errors = 0;
  for (std::sregex_iterator it(md.begin(), md.end(), block), end; it != end; ++it) {
    const bool mustFail = (*it)[1] == "zot-error";
    const std::string text = (*it)[2];
    // The sum of both counters numbers the sources: ex0.z, ex1.z and so on, whichever kind each
    // example is.
    const fs::path source = dir / ("ex" + std::to_string(examples + errors) + ".z");
    // The description is UTF-8 and the source is written in the ANSI code page. The stream is a
    // temporary, so the file is flushed and closed before the compile below opens it.
    std::ofstream(source, std::ios::binary) << std::string(AnsiFromUtf8(text));
    TCompileFileOptions options;
    options.Debug = true;
    // Without the libraries registered, examples that call library functions would fail on unknown
    // names.
    options.Register = [](Compiler& c) { RegisterCompilerLibraries(&c, true); };
    // Stays empty when the compile succeeds, which is how both branches below tell success from
    // failure. An exception other than ECompilerError is not caught and fails the test.
    std::string failure;
    try {
      CompileSourceFile(os::PathFromNative(source.string()), os::PathFromNative((dir / "ex.WZN").string()), options);
    } catch (const ECompilerError& e) {
      failure = Utf8FromAnsi(e.Message);
    }
    if (mustFail) {
      ++errors;
      // Skips the three characters of the comment mark: in "// Foo" the line end is at 6, so 6 - 3
      // = 3 characters are taken, "Foo". The compiler's message need only contain this text.
      const std::string expected = text.substr(3, text.find('\n') - 3);  // after "// "
      EXPECT_NE(failure.find(expected), std::string::npos) << text << "\ngave: " << failure;
    } else {
      ++examples;
      EXPECT_EQ(failure, "") << text;
    }
  }
  // Lower bounds, so that a change of the fence tags that leaves nothing to match cannot pass
  // unnoticed.
  EXPECT_GE(examples, 5);
  EXPECT_GE(errors, 1);
}

// Every message of the compiler's message table is listed with its cause.
TEST(LanguageDoc, ListsEveryCompilerMessage) {
  const std::string md = ReadFile(fs::path(ZOT_SOURCE_DIR) / "docs" / "macro-language.md");
  const std::string table = ReadFile(fs::path(ZOT_SOURCE_DIR) / "macro" / "compiler" / "mres.h");
  // Takes the text between the quotes; the \\. branch lets an escaped quote pass without ending
  // the literal.
  const std::regex message(R"re(CP1251\("((?:[^"\\]|\\.)*)"\))re");
  int count = 0;
  for (std::sregex_iterator it(table.begin(), table.end(), message), end; it != end; ++it) {
    std::string text = (*it)[1];
    // Turns the C++ spelling into the Markdown one: \" becomes a plain quote, then a bar gets a
    // backslash, since a bare one would end the table cell.
    text = std::regex_replace(text, std::regex(R"(\\")"), "\"");
    text = std::regex_replace(text, std::regex(R"(\|)"), "\\|");
    ++count;
    EXPECT_NE(md.find("| \"" + text + "\" | "), std::string::npos) << text;
  }
  // Shows that the pattern found the whole table: a message written in a form it does not match
  // would otherwise go unchecked.
  EXPECT_EQ(count, Mres::kMessageCount);
}

}  // namespace
