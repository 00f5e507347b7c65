// The main window offscreen: the save-changes question's paths, a compile
// error placing the caret, the options dialog's Cancel, settings kept.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <optional>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "apps/compiler/helpwindow.h"
#include "apps/compiler/hleditor.h"
#include "apps/compiler/mainwindow.h"
#include "platform/os/paths.h"
#include "platform/packs/ralib/raeditor.h"
#include "platform/packs/rx/mrulist.h"
#include "platform/rtl/stringlist.h"
#include "platform/rv/richview.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/stdctrls.h"
#include "shell/versioninfo.h"
#include "tests/common/tempdir.h"

using namespace zotcomp;
namespace fs = std::filesystem;

namespace {

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.emplace("zotcomp_win");
    dir_ = tmp_->path();
    w_ = std::make_unique<TfmCompiler>(nullptr);
    w_->AskSaveChanges = [this] {
      ++asked_;
      return answer_;
    };
    w_->AskSaveName = [this](const AnsiString&, AnsiString& name) {
      ++save_dialogs_;
      if (save_as_.empty()) return false;
      name = save_as_;
      return true;
    };
    w_->Message = [this](const AnsiString& m) { messages_.push_back(m); };
    w_->ErrorBox = [this](const AnsiString& m) { errors_.push_back(m); };
  }
  void TearDown() override {
    w_.reset();
    tmp_.reset();
  }
  void Type(const char* text) {
    w_->Editor1->Lines()->SetText(text);
    w_->Editor1->SetModified(true);
  }
  AnsiString P(const char* name) { return (dir_ / name).string(); }
  std::optional<zottest::TempDir> tmp_;
  fs::path dir_;
  std::unique_ptr<TfmCompiler> w_;
  int answer_ = mrCancel, asked_ = 0, save_dialogs_ = 0;
  AnsiString save_as_;
  std::vector<AnsiString> messages_, errors_;
};

}  // namespace

TEST_F(WindowTest, TitleFollowsTheFileName) {
  EXPECT_EQ(w_->FileName(), "noname.z");
  EXPECT_EQ(Utf8FromAnsi(w_->Caption()), "Компилятор.ЗОТ (noname.z)");
  std::ofstream(dir_ / "A.z") << "module\r\n{\r\n}\r\n";
  w_->Open(P("A.z"));
  EXPECT_EQ(w_->Caption(), TitleFor(P("A.z")));
  EXPECT_EQ(w_->MRUManager1->Count(), 1);
  EXPECT_FALSE(w_->Editor1->Modified());
}

TEST_F(WindowTest, SaveChangesQuestionPaths) {
  // Unmodified: no question.
  w_->New();
  EXPECT_EQ(asked_, 0);
  // Cancel: the command stops, the text stays.
  Type("abc");
  answer_ = mrCancel;
  w_->New();
  EXPECT_EQ(asked_, 1);
  EXPECT_EQ(w_->Editor1->Lines()->Count(), 1);
  // Yes on an unnamed file, save dialog cancelled: the command stops, still modified.
  answer_ = mrYes;
  w_->New();
  EXPECT_EQ(save_dialogs_, 1);
  EXPECT_TRUE(w_->Editor1->Modified());
  EXPECT_EQ(w_->Editor1->Lines()->Count(), 1);
  bool canClose = true;
  w_->OnCloseQuery(w_.get(), canClose);
  EXPECT_FALSE(canClose);
  // Yes with a name: saved there, then the new file.
  save_as_ = P("Saved.z");
  w_->New();
  EXPECT_TRUE(fs::exists(dir_ / "Saved.z"));
  EXPECT_EQ(w_->FileName(), "noname.z");
  EXPECT_EQ(w_->Editor1->Lines()->Count(), 0);
  // No: goes on without saving.
  Type("lost");
  answer_ = mrNo;
  const int before = save_dialogs_;
  w_->New();
  EXPECT_EQ(save_dialogs_, before);
  EXPECT_EQ(w_->Editor1->Lines()->Count(), 0);
  // Save of an unnamed file always asks; cancelling leaves it modified.
  Type("x");
  save_as_.clear();
  w_->Save();
  EXPECT_TRUE(w_->Editor1->Modified());
  // Save as does not add to the recent list.
  save_as_ = P("Other.z");
  w_->SaveAs();
  EXPECT_EQ(w_->FileName(), P("Other.z"));
  EXPECT_EQ(w_->MRUManager1->Count(), 0);
  EXPECT_FALSE(w_->Editor1->Modified());
}

TEST_F(WindowTest, CompileErrorPlacesTheCaret) {
  std::ofstream(dir_ / "E.z") << "program(\"T\", 1)\r\n{\r\nmain\r\n{\r\n  var integer i;\r\n  i = zz;\r\n}\r\n}\r\n";
  w_->Open(P("E.z"));
  w_->Compile();
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_TRUE(w_->Panel1->Visible());
  EXPECT_GT(w_->ListBox1->Items()->Count(), 0);
  EXPECT_EQ(w_->Editor1->CaretY(), 5);  // line 6
  EXPECT_GE(w_->Editor1->CaretX(), 2);
  EXPECT_FALSE(fs::exists(dir_ / "E.WZN"));
  // Fixed in the editor (unsaved): the editor's text is compiled.
  w_->Editor1->Lines()->SetText("program(\"T\", 1)\r\n{\r\nmain\r\n{\r\n}\r\n}\r\n");
  w_->Compile();
  EXPECT_FALSE(w_->Panel1->Visible());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], AnsiString(kCompiled));
  EXPECT_TRUE(fs::exists(dir_ / "E.WZN"));
  // An empty editor.
  w_->Editor1->Lines()->Clear();
  w_->Compile();
  EXPECT_EQ(messages_.back(), AnsiString(kLoadFirst));
}

TEST_F(WindowTest, ExtraInformationShowsTheResultDialog) {
  TCompSettings s;
  s.ExtraInfo = true;
  w_->Options->SetValues(s);
  int shown = 0;
  w_->DebugForm->RunModal = [&](TForm*) {
    ++shown;
    return mrOk;
  };
  std::ofstream(dir_ / "R.z") << "program(\"T\", 1)\r\n{\r\nmain\r\n{\r\n}\r\n}\r\n";
  w_->Open(P("R.z"));
  w_->Compile();
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(w_->DebugForm->ListBox1->Items()->Strings(0), "Labels:");
}

TEST_F(WindowTest, OptionsCancelRestoresAndSettingsSurvive) {
  TCompSettings s;
  s.WorkDir = "\\before";
  w_->Options->SetValues(s);
  w_->Options->RunModal = [](TForm* f) {
    static_cast<TfmOptions*>(f)->DirectoryEdit3->SetText("\\typed");
    static_cast<TfmOptions*>(f)->CheckBox1->SetChecked(true);
    return mrCancel;
  };
  w_->Options->ShowDirectories();
  EXPECT_EQ(w_->Settings().WorkDir, "\\before");
  EXPECT_FALSE(w_->Settings().ExtraInfo);
  w_->Options->RunModal = [](TForm* f) {
    static_cast<TfmOptions*>(f)->DirectoryEdit3->SetText("\\typed");
    return mrOk;
  };
  w_->Options->ShowOptions();
  EXPECT_EQ(w_->Settings().WorkDir, "\\typed");

  std::ofstream(dir_ / "A.z") << "x";
  w_->Open(P("A.z"));
  w_->SaveSettings(P("zotcomp.INI"));
  TfmCompiler second(nullptr);
  second.LoadSettings(P("zotcomp.INI"));
  EXPECT_EQ(second.Settings().WorkDir, "\\typed");
  ASSERT_EQ(second.MRUManager1->Count(), 1);
  EXPECT_EQ(second.MRUManager1->Caption(0), P("A.z"));
}

TEST_F(WindowTest, CompileAllDialogKeepsALoadedList) {
  std::ofstream(dir_ / "A.Z") << "module\r\n{\r\n}\r\n";
  std::ofstream(dir_ / "B.Z") << "module\r\n{\r\n}\r\n";
  TfmCompileAll& d = *w_->CompileAllForm;
  int asked = 0;
  d.Confirm = [&](const AnsiString&) {
    ++asked;
    return false;
  };
  d.RunModal = [](TForm*) { return mrOk; };
  ASSERT_TRUE(d.Execute(dir_.string()));
  ASSERT_EQ(d.Entries().size(), 2u);
  d.CheckAll(1);
  EXPECT_FALSE(d.Unsaved);  // the bulk buttons do not mark the list
  // OK without saving a list: the next opening rescans, all unchecked.
  d.Execute(dir_.string());
  EXPECT_FALSE(d.Entries()[0].Checked);
  d.CheckAll(1);
  d.SaveListTo(P("l.zml"));
  d.Execute(dir_.string());
  EXPECT_TRUE(d.Entries()[0].Checked && d.Entries()[1].Checked);
  d.Unsaved = true;  // as a click on one check box does
  EXPECT_FALSE(d.CreateNew());
  EXPECT_EQ(asked, 1);
  // Another directory: scanned again.
  fs::create_directories(dir_ / "sub");
  d.Execute((dir_ / "sub").string());
  EXPECT_TRUE(d.Entries().empty());
}

TEST_F(WindowTest, FindNextAndItsEnd) {
  Type("program a;\r\nPROGRAM b;");
  w_->Editor1->SetCaret(0, 0);
  ASSERT_TRUE(w_->FindFrom(0, "Program", false));
  EXPECT_EQ(w_->Editor1->SelStart(), 0);
  w_->FindDialog1->FindText = "Program";
  w_->Editor1->SetCaret(0, 0);
  w_->FindDialog1->OnFind(w_->FindDialog1);  // from the caret: selects the first again
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(w_->Editor1->SelStart(), 0);
  w_->FindNext();  // from the selection's start + 1: the capitalised one
  EXPECT_EQ(w_->Editor1->SelStart(), 12);
  EXPECT_TRUE(messages_.empty());
  w_->FindNext();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], AnsiString(kTextNotFound));
}

TEST_F(WindowTest, CompletionListsAndTheirDrawing) {
  TCompletion* c = w_->Editor1->Completion();
  ASSERT_EQ(c->Identifiers()->Count(), 179);
  ASSERT_EQ(c->Templates()->Count(), 40);
  EXPECT_EQ(c->Identifiers()->Strings(0), "AddProblemEntry~=AddProblemEntry( string TableName, integer Code )~=3");
  const auto matches = c->Matches(cmTemplates, "ifeb");
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(c->Field(matches[0], 2), "if( | )/n{/n/n}/nelse/n{/n/n}");
  TBitmap bmp;
  bmp.SetWidth(550);
  bmp.SetHeight(16);
  const TRect r{0, 0, 550, 16};
  w_->Editor1->OnCompletionDrawItem(w_->Editor1, bmp.Canvas(), 0, r, c->Identifiers()->Strings(0), cmIdentifers);
  EXPECT_TRUE(errors_.empty());
  // A picture field that is not a number: the exception box, then "Item: " and the entry.
  w_->Editor1->OnCompletionDrawItem(w_->Editor1, bmp.Canvas(), 0, r, "Bad~=integer Bad~=x", cmIdentifers);
  EXPECT_EQ(errors_.size(), 1u);
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.back(), "Item: Bad~=integer Bad~=x");
}

TEST_F(WindowTest, EditorTextEqualsItsLines) {
  // The whole-text read used by compile and the comment scan: every line
  // followed by CR LF, Cyrillic and a non-breaking blank (0xA0) kept.
  TStrings* lines = w_->Editor1->Lines();
  EXPECT_EQ(lines->Text(), "");
  lines->SetText(AnsiFromUtf8("первая\xC2\xA0строка\r\n\r\n  /* x */"));
  AnsiString joined;
  for (int i = 0; i < lines->Count(); ++i) joined += lines->Strings(i) + "\r\n";
  EXPECT_EQ(lines->Text(), joined);
  EXPECT_EQ(lines->Count(), 3);
  EXPECT_NE(lines->Text().find('\xA0'), AnsiString::npos);
}

// Help: without a reference the plain message; with the reference in the
// task's Media folder (found from the system directory two levels below
// it) contents, index and help on the word at the caret open its pages.
TEST_F(WindowTest, HelpOpensTheReferencePagesOfTheTask) {
  w_->ProgramHelpDir.clear();
  w_->HelpContents();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("zref.xml"), AnsiString::npos);
  EXPECT_FALSE(w_->HelpForm->Visible());

  fs::create_directories(dir_ / "task" / "System" / "Macro.sys");
  fs::create_directories(dir_ / "task" / "Media");
  auto page = [&](const char* name, const char* text) {
    std::ofstream(dir_ / "task" / "Media" / name) << "<zotbook><p>" << text << "</p></zotbook>";
  };
  page("zref.xml", "contents");
  page("zrefidx.xml", "index");
  page("zref_f_IntToStr.xml", "IntToStr entry");
  std::ofstream(dir_ / "task" / "Media" / "zrefwords.txt") << "IntToStr\tzref_f_IntToStr.xml\n";
  zotcomp::TCompSettings s;
  s.SystemDir = P("task/System/Macro.sys/");
  w_->Options->SetValues(s);
  const AnsiString media = w_->HelpMediaDir();
  EXPECT_NE(media.find("task"), AnsiString::npos) << media;
  EXPECT_EQ(media.substr(media.size() - 6), "Media\\") << media;

  auto shown = [&] { return w_->HelpForm->rv->ItemCount() ? w_->HelpForm->rv->GetItemText(0) : AnsiString(); };
  w_->HelpContents();
  EXPECT_TRUE(w_->HelpForm->Visible());
  EXPECT_EQ(shown(), "contents");
  w_->HelpIndex();
  EXPECT_EQ(shown(), "index");
  Type("main {\r\n  s = IntToStr(5);\r\n}\r\n");
  const std::vector<std::pair<int, const char*>> carets = {
      {6, "IntToStr entry"},   // inside the word
      {14, "IntToStr entry"},  // just after it
      {2, "index"},            // on "s": a word without an entry opens the index
  };
  for (const auto& [x, text] : carets) {
    w_->Editor1->SetCaret(x, 1);
    w_->HelpOnWord();
    EXPECT_EQ(shown(), text) << x;
  }
  EXPECT_EQ(messages_.size(), 1u);
}

// The definitions file names the release it was written by.
TEST_F(WindowTest, DefinitionsFileCarriesTheBuild) {
  w_->DefinitionsDir = dir_.string();
  w_->SaveDefinitionsFile();
  std::string found;
  for (const auto& e : fs::directory_iterator(dir_))
    if (e.path().filename().string().rfind("mdefs", 0) == 0) {
      std::ifstream in(e.path(), std::ios::binary);
      std::getline(in, found, '\0');
    }
  ASSERT_FALSE(found.empty());
  const TProgramVersion v = ReadProgramVersion();
  ASSERT_TRUE(v.Valid);
  EXPECT_NE(found.find("build=\"" + std::string(v.FileVersion) + "\""), std::string::npos) << found.substr(0, 200);
}

// Paths the user reads are native: the caption after "Save as" (the dialog
// gives the system form) and the compile-all dialog's folder.
TEST_F(WindowTest, ShownPathsAreNative) {
  Type("module\r\n{\r\n}\r\n");
  save_as_ = os::PathFromNative((dir_ / "Other.z").string());
  ASSERT_NE(std::string(save_as_).find('\\'), std::string::npos);
  w_->SaveAs();
  EXPECT_EQ(Utf8FromAnsi(w_->Caption()), "Компилятор.ЗОТ (" + (dir_ / "Other.z").string() + ")");
  EXPECT_EQ(w_->FileName(), save_as_);  // kept as given
  w_->CompileAllForm->RunModal = [](TForm*) { return mrCancel; };
  w_->CompileAllForm->Execute(NormalDir(dir_.string()));
  EXPECT_EQ(Utf8FromAnsi(w_->CompileAllForm->edPath->Text()), dir_.string());
}

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// UTF-8 text in a file's format: the encoding, the byte-order mark and the
// line end of the case.
struct TStoredAs {
  const char* Name;
  bool Utf8, Bom;
  const char* LineEnd;
};

// Types text as the keyboard does: one key event per character, carrying it.
void TypeText(QWidget* widget, const QString& text) {
  for (int i = 0; i < text.size(); ++i) {
    const int n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QString one = text.mid(i, n);
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, one);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, one);
    QApplication::sendEvent(widget, &release);
    i += n - 1;
  }
  QCoreApplication::processEvents();
}

std::string Stored(const std::string& utf8, const TStoredAs& as) {
  std::string lines;
  for (char c : utf8) {
    if (c == '\n') lines += as.LineEnd;
    else lines += c;
  }
  if (!as.Utf8) return AnsiFromUtf8(lines);
  return (as.Bom ? std::string("\xEF\xBB\xBF") : std::string()) + lines;
}

}  // namespace

// A source opens in the encoding the compiler takes it for, shows its
// Cyrillic as such, takes typed Cyrillic, is saved back in its own encoding
// and line ends, and compiles to a module with the right strings.
TEST_F(WindowTest, SourcesKeepTheirEncodingAndLineEnds) {
  const std::string source =
      "program(\"Кассовая книга\", 1)\n{\nvar string s;\nmain\n{\n  s = \"приход\";\n}\n}\n";
  const std::string edited =
      "program(\"Кассовая книга\", 1)\n{\nvar string s;\nmain\n{\n  s = \"Итог: приход\";\n}\n}\n";
  for (const TStoredAs& as : {TStoredAs{"utf8-lf", true, false, "\n"}, TStoredAs{"utf8-bom-crlf", true, true, "\r\n"},
                              TStoredAs{"cp1251-crlf", false, false, "\r\n"}, TStoredAs{"cp1251-lf", false, false, "\n"}}) {
    SCOPED_TRACE(as.Name);
    const fs::path file = dir_ / (std::string(as.Name) + ".z");
    std::ofstream(file, std::ios::binary) << Stored(source, as);
    ASSERT_TRUE(w_->Open(file.string()));
    EXPECT_EQ(Utf8FromAnsi(w_->Editor1->Lines()->Strings(0)), "program(\"Кассовая книга\", 1)");
    // Typed into the string on line 6, as a user types it.
    w_->Editor1->SetCaret(7, 5);
    TypeText(w_->Editor1->Widget(), QString::fromUtf8("Итог: "));
    EXPECT_EQ(Utf8FromAnsi(w_->Editor1->Lines()->Strings(5)), "  s = \"Итог: приход\";");
    w_->Save();
    EXPECT_EQ(ReadAll(file), Stored(edited, as));
    w_->Compile();
    ASSERT_TRUE(errors_.empty()) << Utf8FromAnsi(errors_.front());
    const std::string module = ReadAll(fs::path(file).replace_extension(".WZN"));
    EXPECT_NE(module.find(AnsiFromUtf8("Итог: приход")), std::string::npos);
    EXPECT_NE(module.find(AnsiFromUtf8("Кассовая книга")), std::string::npos);
  }
}

// A character no Windows-1251 source can hold is refused with a message
// instead of turning into a question mark; a UTF-8 file holding one is not
// opened (the compiler would refuse it too), and the editor keeps its file.
TEST_F(WindowTest, CharactersWithoutACodeAreRefused) {
  std::ofstream(dir_ / "A.z", std::ios::binary) << "module\n{\n// Касса\n}\n";
  ASSERT_TRUE(w_->Open(P("A.z")));
  w_->Editor1->SetCaret(8, 2);
  TypeText(w_->Editor1->Widget(), QString::fromUtf8(" → 😀 ё"));
  EXPECT_EQ(Utf8FromAnsi(w_->Editor1->Lines()->Strings(2)), "// Касса   ё");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("U+2192"), AnsiString::npos) << Utf8FromAnsi(messages_[0]);
  w_->Save();
  EXPECT_EQ(ReadAll(dir_ / "A.z"), "module\n{\n// Касса   ё\n}\n");

  std::ofstream(dir_ / "B.z", std::ios::binary) << "module\n{\n// Касса → банк\n}\n";
  EXPECT_FALSE(w_->Open(P("B.z")));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("U+2192"), AnsiString::npos) << Utf8FromAnsi(errors_[0]);
  EXPECT_EQ(w_->FileName(), P("A.z"));
  EXPECT_EQ(Utf8FromAnsi(w_->Editor1->Lines()->Strings(2)), "// Касса   ё");
}
