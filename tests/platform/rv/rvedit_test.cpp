// The editor and XML pages: edits read back as items; pages with tables,
// links and unknown elements.
#include <gtest/gtest.h>

#include "platform/rv/richview.h"
#include "platform/rv/rvstyle.h"
#include "platform/rv/rvxml.h"
#include "platform/vcl/forms.h"
#include "platform/xml/xmltree.h"
#include "tests/common/tempdir.h"

// The tests change a document through the editor, the XML loader, the named actions or Qt mouse
// events, and then read the result back as numbered items from RVData. XML elements the loader
// does not know go to a handler that may add items at that place. Actions are created under the
// form, found there by name and work on the editor they were created for. Links are numbered in
// document order, and GetJumpPointLocation turns such a number back into an item and the data that
// holds it.
TEST(RVEdit, EditsReadBackAsItems) {
  TForm form(nullptr);
  auto* style = new TRVStyle(&form);
  auto* ed = new TRichViewEdit(&form);
  ed->SetParent(&form);
  ed->SetStyle(style);
  ed->RVData()->AddNL("Hello", 0, 0, "tag0");
  // Style 4 of the standard sheet is a link style, which is what makes this item link 0 at the end
  // of the test.
  ed->RVData()->AddNL("link", 4, -1, "page|x");
  ed->Format();
  // The caret has to stand behind "link" for the typed text to join that item and take its style.
  ed->MoveCaretToEnd();
  ed->InsertText(" more");
  ASSERT_TRUE(ed->InsertTable(2, 3));
  // Inserting a table leaves the caret in its first cell, so this text lands there and not after
  // the table.
  ed->InsertText("in cell");
  TCustomRVData* d = ed->RVData();
  ASSERT_EQ(d->ItemCount(), 3);
  EXPECT_EQ(d->GetItemText(0), "Hello");
  EXPECT_EQ(d->GetItemTagStr(0), "tag0");
  EXPECT_EQ(d->GetItemText(1), "link more");  // typed text joins the item it follows
  EXPECT_EQ(d->GetItemStyle(1), 4);
  TRVTableItemInfo* t = nullptr;
  for (int i = 0; i < d->ItemCount() && !t; ++i) t = d->GetItemAsTable(i);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->RowCount(), 2);
  EXPECT_EQ(t->ColCount(), 3);
  EXPECT_EQ(t->Cells(0, 0)->GetPlainText(), "in cell");
  // Undo takes the typing back.
  ed->Undo();
  EXPECT_EQ(ed->RVData()->GetItemAsTable(2) ? ed->RVData()->GetItemAsTable(2)->Cells(0, 0)->GetPlainText() : "", "");
  // A style applied over a selection is a style number in the items.
  ed->SetSelection(0, 5);
  ed->ApplyTextStyle(2);
  EXPECT_EQ(ed->RVData()->GetItemStyle(0), 2);
  ed->SetSelection(0, 5);
  ed->ApplyFontStyle(fsItalic, true);
  int n = ed->RVData()->GetItemStyle(0);
  // The standard styles end at 5 and none equals style 2 with italics added, so the editor has to
  // create a style and point the item to it.
  ASSERT_GE(n, 6);  // a new style joined the sheet
  EXPECT_TRUE(style->TextStyles()->Items(n)->Style.Contains(fsItalic));
  // The link is still found after the edits.
  TCustomRVData* where = nullptr;
  int itemNo = -1;
  ASSERT_TRUE(ed->GetJumpPointLocation(0, where, itemNo));
  // The item number counts within the data returned in `where`, so the tag must be read from
  // there.
  EXPECT_EQ(where->GetItemTagStr(itemNo), "page|x");
}

TEST(RVXML, PageWithTableLinksAndUnknownElements) {
  TForm form(nullptr);
  auto* style = new TRVStyle(&form);
  // The page below names its styles; this one is number 6, and its Jump flag makes the "page 2"
  // text a link.
  TFontInfo* jump = style->TextStyles()->Add();
  jump->StyleName = "Jump";
  jump->Jump = true;
  auto* view = new TRichView(&form);
  view->SetStyle(style);
  auto* xml = new TRichViewXML(&form);
  xml->SetRichView(view);
  std::vector<AnsiString> unknown;
  xml->OnUnknownTag = [&](TObject*, TXMLTag* tag, TCustomRVData* data) {
    unknown.push_back(tag->Name);
    data->AddNL("from " + tag->Name, 0, 0);
  };
  // The items come out as 0 title, 1 "See ", 2 link, 3 macro, 4 table, 5 widget and 6 rule. The
  // page break is not an item but a mark on the one that follows, here item 5.
  xml->LoadFromString(
      "<zotbook><p style=\"Heading\" para=\"Centered\">Title</p>"
      "<p><t>See </t><a style=\"Jump\" tag=\"page2\">page 2</a><macro tag=\"m|f|a\"/></p>"
      "<table border=\"1\"><tr><td colspan=\"2\">wide</td><td>c</td></tr>"
      "<tr><td>a</td><td>b</td><td><p>x</p><p>y</p></td></tr></table>"
      "<pagebreak/><widget/><hr width=\"2\"/></zotbook>");
  TCustomRVData* d = view->RVData();
  EXPECT_EQ(d->GetItemText(0), "Title");
  EXPECT_EQ(d->GetItemStyle(0), 1);
  EXPECT_EQ(d->GetItemPara(0), 1);
  EXPECT_EQ(d->GetItemStyle(2), 6);
  EXPECT_EQ(d->GetItemTagStr(2), "page2");
  EXPECT_EQ(d->GetItemText(3), "from macro");  // at the element's place
  TRVTableItemInfo* t = d->GetItemAsTable(4);
  ASSERT_NE(t, nullptr);
  // The first row has two cells, but the spans 2 and 1 add up to the three columns of the second
  // row.
  EXPECT_EQ(t->ColCount(), 3);
  EXPECT_EQ(t->Cells(0, 0)->ColSpan(), 2);
  EXPECT_EQ(t->Cells(1, 2)->ItemCount(), 2);
  EXPECT_EQ(d->GetItemText(5), "from widget");
  EXPECT_TRUE(d->PageBreaksBeforeItems(5));
  EXPECT_EQ(d->GetItemStyle(6), rvsBreak);
  EXPECT_EQ(unknown, (std::vector<AnsiString>{"macro", "widget"}));
  EXPECT_EQ(view->JumpCount(), 1);

  // Written and read back, the page has the same items.
  AnsiString page = xml->SaveToString();
  // The handler is no longer needed: its items were saved as ordinary text. The count stays 7, so
  // loading replaces the document and does not add to it.
  xml->OnUnknownTag = nullptr;
  xml->LoadFromString(page);
  EXPECT_EQ(view->RVData()->ItemCount(), 7);
  EXPECT_EQ(view->RVData()->GetItemAsTable(4)->Cells(0, 0)->ColSpan(), 2);

  // The root element must be "zotbook", and an image source that climbs out with "../" is refused
  // with the same error type.
  EXPECT_THROW(xml->LoadFromString("<other/>"), ERVXMLError);
  EXPECT_THROW(xml->LoadFromString("<zotbook><p><img src=\"../secret.bmp\"/></p></zotbook>"), ERVXMLError);
}

#include <QTest>
#include <QWidget>

TEST(RVView, DoubleClickReachesTheControl) {
  TForm form(nullptr);
  auto* view = new TRichView(&form);
  view->SetParent(&form);
  view->SetBounds(0, 0, 200, 100);
  int clicks = 0;
  view->OnDblClick = [&](TObject*) { ++clicks; };
  form.Show();
  QTest::mouseDClick(view->Widget(), Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(clicks, 1);
}

#include <filesystem>

#include "platform/rv/rvactions.h"

TEST(RVActions, FileNewAndStyleCommands) {
  TForm form(nullptr);
  auto* style = new TRVStyle(&form);
  auto* ed = new TRichViewEdit(&form);
  ed->SetStyle(style);
  CreateRichViewActions(&form, ed);
  // A name that is not found gives null, and the cast keeps it null. The cast does not check the
  // class, so each name must belong to the type it is cast to.
  auto action = [&](const char* name) { return static_cast<TrvAction*>(form.FindComponent(name)); };
  ASSERT_NE(action("rvActionFontBold1"), nullptr);
  std::vector<std::string> changes;
  auto* save = static_cast<TrvActionSave*>(action("rvActionSave1"));
  save->OnDocumentFileChange = [&](TObject*, TCustomRichView*, const AnsiString& file, int, bool isNew) {
    changes.push_back((isNew ? "new:" : "file:") + file);
  };
  bool onNew = false;
  static_cast<TrvActionNew*>(action("rvActionNew1"))->OnNew = [&](TObject*) { onNew = true; };
  ed->RVData()->AddNL("old", 0, 0);
  action("rvActionNew1")->Execute();
  EXPECT_TRUE(onNew);
  EXPECT_EQ(ed->ItemCount(), 0);
  ed->InsertText("Hello world");
  ed->SetSelection(0, 5);
  action("rvActionFontBold1")->Execute();
  action("rvActionAlignCenter1")->Execute();
  EXPECT_TRUE(style->TextStyles()->Items(ed->RVData()->GetItemStyle(0))->Style.Contains(fsBold));
  EXPECT_EQ(style->ParaStyles()->Items(ed->RVData()->GetItemPara(0))->Alignment, rvaCenter);
  auto* insert = static_cast<TrvActionInsertTable*>(action("rvActionInsertTable1"));
  insert->RowCount = 3;
  insert->ColCount = 2;
  // "Hello" is still selected here; moving the caret to the end makes the table the last item,
  // where the checks below look for it.
  ed->MoveCaretToEnd();
  insert->Execute();
  ASSERT_NE(ed->RVData()->GetLastItemAsTable(), nullptr);
  EXPECT_EQ(ed->RVData()->GetLastItemAsTable()->RowCount(), 3);
  EXPECT_EQ(ed->RVData()->GetLastItemAsTable()->BestWidth, -100);
  EXPECT_TRUE(ed->Modified());
  // Saving to a known file clears the flag and reports the file.
  const zottest::TempDir dir("rvactions");
  const std::string file = dir.File("rvactions_test.rvf");
  save->SaveToFile(ed, file, ffeRVF);
  EXPECT_FALSE(ed->Modified());
  EXPECT_TRUE(save->CanCloseDoc(ed));  // unmodified: no question
  auto* open = static_cast<TrvActionOpen*>(action("rvActionOpen1"));
  // The editor is emptied first, so the table found after loading can only come from the file.
  action("rvActionNew1")->Execute();
  open->LoadFile(ed, file, ffiRVF);
  EXPECT_EQ(ed->RVData()->GetLastItemAsTable()->RowCount(), 3);
  // New and save report twice in turn here: opening a file is announced through the save action's
  // event too, which gives the last entry.
  EXPECT_EQ(changes, (std::vector<std::string>{"new:", "file:" + file, "new:", "file:" + file}));
  auto* find = static_cast<TrvActionFind*>(action("rvActionFind1"));
  find->FindText = "world";
  find->Execute();
  EXPECT_TRUE(find->Found);
  EXPECT_EQ(ed->GetSelText(), "world");
}

#include <QTextBrowser>

#include "platform/rv/qtbridge_richview.h"

TEST(RVView, ClickOnALinkRaisesOnJumpWithItsNumber) {
  TForm form(nullptr);
  auto* style = new TRVStyle(&form);
  auto* view = new TRichView(&form);
  view->SetParent(&form);
  view->SetBounds(0, 0, 300, 120);
  view->SetStyle(style);
  view->AddNL("plain text ", 0, 0);
  // Paragraph -1 keeps all four pieces on one line, because the scan below looks at a single
  // height only. Styles 4 and 5 are links, numbered 0 and 1.
  view->AddNL("first", 4, -1, "one");
  view->AddNL(" and ", 0, -1);
  view->AddNL("second", 5, -1, "two");
  view->Format();
  form.Show();
  // A Qt scroll area gets its mouse events on the viewport, so the clicks go there and not to the
  // outer widget.
  QWidget* port = view->Impl().widget->viewport();
  std::vector<int> clicked;
  view->OnJump = [&](TObject*, int id) { clicked.push_back(id); };
  // Click once on each link found along the first line.
  int last = -1;
  for (int x = 0; x < 300; x += 2) {
    int id = view->JumpAt(x, 10);
    // A negative number means there is no link at this point. Remembering the last link keeps the
    // two-pixel steps from clicking it again.
    if (id >= 0 && id != last) {
      // The click goes four pixels further on, inside the link and not on its edge.
      QTest::mouseClick(port, Qt::LeftButton, {}, QPoint(x + 4, 10));
      last = id;
    }
  }
  ASSERT_EQ(clicked, (std::vector<int>{0, 1}));
  TCustomRVData* d = nullptr;
  int n = -1;
  ASSERT_TRUE(view->GetJumpPointLocation(1, d, n));
  EXPECT_EQ(d->GetItemTagStr(n), "two");
}
