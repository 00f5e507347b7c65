// Focus: the source editor's caret, selection and offset API (CR LF counted
// as two), find, undo, completion insertion, and a tokenizer-driven
// colouring of a line as a highlighter does it.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <algorithm>
#include <QApplication>
#include <QFontMetrics>
#include <string>
#include <QListWidget>

#include "platform/packs/ralib/iparser.h"
#include "platform/packs/ralib/raeditor.h"
#include "platform/rtl/stringlist.h"
#include "platform/vcl/forms.h"

namespace {

// Each test gets a new form with a four-line text. The editor is created with the form as its
// owner, so TearDown deletes the form alone.
struct Editor : ::testing::Test {
  void SetUp() override {
    form = new TForm(nullptr);
    ed = new TRAEditor(form);
    ed->SetParent(form);
    ed->Lines()->SetText("func main()\r\n{\r\n  x = 10;\r\n}");
  }
  void TearDown() override { delete form; }
  TForm* form;
  TRAEditor* ed;
};

TEST_F(Editor, LinesAndText) {
  EXPECT_EQ(ed->Lines()->Count(), 4);
  EXPECT_EQ(ed->Lines()->Strings(2), "  x = 10;");
  ed->Lines()->SetStrings(1, "{ // open");
  ed->Lines()->Add("// end");
  ed->Lines()->Insert(0, "program p;");
  ed->Lines()->Delete(3);
  // Text() ends every line with CR LF, the last one included, although the text given in SetUp had
  // no final break.
  EXPECT_EQ(ed->Lines()->Text(), "program p;\r\nfunc main()\r\n{ // open\r\n}\r\n// end\r\n");
  ed->Lines()->Clear();
  // A QPlainTextEdit holds at least one block even when empty, yet the list must report 0 lines
  // here, and the following Add must fill that block and not append a second one.
  EXPECT_EQ(ed->Lines()->Count(), 0);
  ed->Lines()->Add("only");
  EXPECT_EQ(ed->Lines()->Count(), 1);
}

// A narrow gutter (the compiler program's 16 pixels) widens for the line
// numbers it shows, so two- and three-digit numbers keep their first digit.
TEST_F(Editor, GutterIsAsWideAsItsLineNumbers) {
  ed->SetGutterWidth(16);
  auto* edit = static_cast<QPlainTextEdit*>(ed->Widget());
  const QFontMetrics fm(edit->font());
  // The gutter is the viewport's left margin inside the frame.
  auto gutter = [edit] { return edit->viewport()->x() - edit->frameWidth(); };
  std::string text;
  for (int i = 0; i < 120; ++i) text += "x\r\n";
  // The first text has two lines and a one-digit last number. The second ends with a break, so its
  // 120 lines make 121 blocks and need three digits.
  for (const std::string& t : {std::string("a\r\nb"), text}) {
    ed->Lines()->SetText(t);
    const int last = fm.horizontalAdvance(QString::number(edit->blockCount()));
    // The gutter must keep at least the requested 16 pixels, or the width of the last line number
    // plus 3 if that is larger.
    EXPECT_GE(gutter(), std::max(16, last + 3)) << edit->blockCount();
  }
  EXPECT_GE(gutter(), fm.horizontalAdvance("120"));
  // Without line numbers the gutter keeps the width it was given.
  ed->ShowLineNumbers = false;
  ed->SetGutterWidth(17);
  EXPECT_EQ(gutter(), 17);
}

TEST_F(Editor, CaretAndSelectionOffsets) {
  // "func main()" is 11 characters, then CR LF: line 1 starts at 13.
  EXPECT_EQ(ed->PosFromCaret(0, 1), 13);
  EXPECT_EQ(ed->PosFromCaret(2, 2), 18);
  int x, y;
  ed->CaretFromPos(18, x, y);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 2);
  ed->SetCaret(2, 2);
  EXPECT_EQ(ed->CaretX(), 2);
  EXPECT_EQ(ed->CaretY(), 2);
  EXPECT_EQ(ed->SelStart(), 18);
  ed->SetSelStart(5);
  // The count is 6 for "main()", 2 for the break, 1 for "{", 2 for the break and 1 for the space.
  ed->SetSelLength(12);  // "main()\r\n{\r\n " across two breaks
  EXPECT_EQ(ed->SelText(), "main()\r\n{\r\n ");
  EXPECT_EQ(ed->SelLength(), 12);
  ed->SetSelText("M");
  EXPECT_EQ(ed->Lines()->Strings(0), "func M x = 10;");
  EXPECT_TRUE(ed->Modified());
  EXPECT_TRUE(ed->CanUndo());
  ed->Undo();
  EXPECT_EQ(ed->Lines()->Count(), 4);
  ed->SetCaret(7, 0);
  ed->Command(273);  // the word at the caret
  EXPECT_EQ(ed->SelText(), "main");
  ed->Command(288);
  // The whole text is now selected. Text() adds a final CR LF that the document does not contain,
  // hence the 2 taken off.
  EXPECT_EQ(ed->SelLength(), static_cast<int>(ed->Lines()->Text().size()) - 2);
}

TEST_F(Editor, FindIgnoresCaseUnlessAsked) {
  EXPECT_EQ(ed->FindText("MAIN", 0, false), 5);
  EXPECT_EQ(ed->SelText(), "main");
  EXPECT_EQ(ed->FindText("MAIN", 0, true), -1);
  // The search starts at the given offset: "x" is at 18, while "main" at 5 is already behind a
  // start of 6. A start past the end gives -1.
  EXPECT_EQ(ed->FindText("x", 6, false), 18);
  EXPECT_EQ(ed->FindText("main", 6, false), -1);
  EXPECT_EQ(ed->FindText("}", 1000, false), -1);
}

TEST_F(Editor, CompletionInsertsNamesAndTemplates) {
  TCompletion* c = ed->Completion();
  // The separator cuts an entry into fields counted from 0: the name, the text to show and a third
  // field. For a template the third field is the body to insert, in which the CRLF mark stands for
  // a line break.
  c->Separator = "~=";
  c->CRLF = "/n";
  c->Identifiers()->Add("IntToStr~=string IntToStr( integer Value )~=2");
  c->Templates()->Add("if~=if( | )~=if( | )/n{/n}");
  EXPECT_EQ(c->Matches(cmIdentifers, "int").size(), 1u);
  EXPECT_EQ(c->Field(c->Identifiers()->Strings(0), 2), "2");
  ed->Lines()->SetStrings(3, "Int");
  // The caret stands right after the typed "Int", which the insertion replaces, so the line
  // becomes "IntToStr" and not "IntIntToStr".
  ed->SetCaret(3, 3);
  ed->InsertCompletion(cmIdentifers, c->Identifiers()->Strings(0));
  EXPECT_EQ(ed->Lines()->Strings(3), "IntToStr");
  ed->Lines()->Add("if");
  ed->SetCaret(2, 4);
  ed->InsertCompletion(cmTemplates, c->Templates()->Strings(0));
  // The "|" is removed but the spaces around it stay. The caret lands at column 4, just after "if(
  // ", and not at the end of the template.
  EXPECT_EQ(ed->Lines()->Strings(4), "if(  )");
  EXPECT_EQ(ed->Lines()->Strings(5), "{");
  EXPECT_EQ(ed->CaretX(), 4);  // where the caret mark stood
  EXPECT_EQ(ed->CaretY(), 4);
}

TEST_F(Editor, CompletionDropDownDrawsItsEntriesAndInsertsTheChoice) {
  TCompletion* c = ed->Completion();
  c->Separator = "~=";
  c->ListBoxStyle = 1;
  c->Identifiers()->Add("IntToStr~=string IntToStr( integer Value )~=2");
  c->Identifiers()->Add("IntToFloat~=float IntToFloat( integer Value )~=2");
  c->Identifiers()->Add("Round~=float Round( float Value, integer Dig )~=2");
  std::vector<AnsiString> drawn;
  ed->OnCompletionDrawItem = [&](TObject*, TCanvas* canvas, int, const TRect& r, const AnsiString& entry,
                                 TCompletionList list) {
    EXPECT_EQ(list, cmIdentifers);
    canvas->TextOut(r.Left + 2, r.Top + 2, c->Field(entry, 0));
    drawn.push_back(entry);
  };
  form->Show();
  ed->Lines()->SetStrings(3, "int");
  ed->SetCaret(3, 3);
  c->DoCompletion(cmIdentifers);
  // DoCompletion returns while the list is still open, so the popup can be examined and driven
  // from here.
  auto* popup = qobject_cast<QListWidget*>(QApplication::activePopupWidget());
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->count(), 2);  // the names beginning with "int", letter case ignored
  // Grabbing renders the popup at once, which calls the draw handler and fills drawn without
  // waiting for a paint event.
  popup->grab();
  ASSERT_FALSE(drawn.empty());
  // The entries keep the order in which they were added; sorted by name, IntToFloat would come
  // first. Item 1 below is therefore IntToFloat.
  EXPECT_EQ(c->Field(drawn[0], 0), "IntToStr");
  emit popup->itemActivated(popup->item(1));
  EXPECT_EQ(ed->Lines()->Strings(3), "IntToFloat");
}

TEST_F(Editor, BookmarksAndStatus) {
  int status = 0;
  ed->OnChangeStatus = [&](TObject*) { ++status; };
  ed->SetBookmark(3, 2);
  EXPECT_EQ(ed->BookmarkLine(3), 2);
  ed->GotoBookmark(3);
  EXPECT_EQ(ed->CaretY(), 2);
  // Only the fact of a notification is checked, so the editor may report one change several times.
  EXPECT_GT(status, 0);
  ed->ClearBookmarks();
  EXPECT_EQ(ed->BookmarkLine(3), -1);
  ed->SetInsertMode(false);
  EXPECT_FALSE(ed->InsertMode());
}

TEST(IParser, CppTokens) {
  TIParser p(psCpp);
  p.SetText("if (a1 >= 0x1F) s = \"/* no */\"; // rest\n/* block\n end */ 2.5e3");
  std::vector<AnsiString> tokens;
  for (AnsiString t = p.Token(); !t.empty(); t = p.Token()) tokens.push_back(t);
  // Operators come one character at a time, so ">=" gives two tokens, and "0x1F" splits where the
  // digits end. Comment marks inside a string stay part of it, and comments are returned as
  // tokens, even across a line break.
  std::vector<AnsiString> expected = {"if", "(", "a1", ">", "=", "0", "x1F", ")", "s", "=", "\"/* no */\"",
                                      ";", "// rest", "/* block\n end */", "2.5e3"};
  EXPECT_EQ(tokens, expected);
  EXPECT_TRUE(TIParser::IsNumber("2.5e3"));
  EXPECT_FALSE(TIParser::IsNumber("x1F"));
  p.SetText("/* open");
  // An unclosed comment runs to the end of the text and is still returned. The empty token after
  // it is what ends the reading loops.
  EXPECT_EQ(p.Token(), "/* open");
  EXPECT_EQ(p.Token(), "");
}

// A highlighter built on the tokenizer: reserved words bold, comments olive
// italic, strings red, numbers green.
TEST_F(Editor, TokenizerColoursALine) {
  ed->OnGetLineAttr = [](TObject*, int, const AnsiString& text, std::vector<TLineAttr>& attrs) {
    TIParser p(psCpp);
    p.SetText(text);
    for (AnsiString t = p.Token(); !t.empty(); t = p.Token()) {
      TLineAttr a;
      if (t == "func" || t == "if") a.Style.Include(fsBold);
      else if (t.rfind("//", 0) == 0) { a.FC = clOlive; a.Style.Include(fsItalic); }
      else if (t[0] == '"') a.FC = clRed;
      else if (TIParser::IsNumber(t)) a.FC = clGreen;
      else continue;
      for (int i = p.TokenStart(); i < p.PCPos(); ++i) attrs[static_cast<std::size_t>(i)] = a;
    }
  };
  ed->Lines()->SetStrings(2, "if x = \"s\" 12 // note");
  ed->Rehighlight();
  std::vector<TLineAttr> a = ed->LineAttrs(2);
  // The line has 21 characters: "if" at 0, x at 3, the string from 7 to 9, the number at 11 and
  // 12, and the comment from 14 to 20. The handler skips x, so it keeps the default text colour.
  ASSERT_EQ(a.size(), 21u);
  EXPECT_TRUE(a[0].Style.Contains(fsBold));
  EXPECT_FALSE(a[3].Style.Contains(fsBold));
  EXPECT_EQ(a[3].FC, ColorToRGB(clWindowText));
  EXPECT_EQ(a[7].FC, ColorToRGB(clRed));
  EXPECT_EQ(a[11].FC, ColorToRGB(clGreen));
  EXPECT_EQ(a[15].FC, ColorToRGB(clOlive));
  EXPECT_TRUE(a[20].Style.Contains(fsItalic));
  // Lines are coloured as they change, without an explicit rescan.
  ed->Lines()->SetStrings(0, "if");
  EXPECT_TRUE(ed->LineAttrs(0)[1].Style.Contains(fsBold));
}

}  // namespace
