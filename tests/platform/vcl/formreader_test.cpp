// Focus: the form reader and writer over live components: a text form file
// with nested panels, items, a font and two buttons sharing a handler; the
// golden binary and text forms of it; the class library's errors.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/rtl/classinfo.h"
#include "platform/rtl/collection.h"
#include "platform/rtl/streams.h"
#include "platform/vcl/checklst.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/filer.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/stdctrls.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Fixture(const char* name) { return std::string(ZOT_FIXTURES) + "/forms/" + name; }

struct Registered {
  Registered() { RegisterVclClasses(); }
};

// Reads a form file into a new TForm, recording the handler names.
struct LoadedForm {
  explicit LoadedForm(const std::string& bytes) {
    static Registered registered;
    form = new TForm(nullptr);
    TReader reader(formfile::ReadAny(bytes));
    reader.ReadRootComponent(form);
    methods = reader.MethodNames;
  }
  ~LoadedForm() { delete form; }
  template <class T>
  T* Find(const char* name) const {
    return ObjectAs<T>(form->FindComponent(name));
  }
  TForm* form;
  std::vector<AnsiString> methods;
};

}  // namespace

TEST(FormReader, TextFormBuildsTheTree) {
  LoadedForm f(ReadFile(Fixture("orders.txt")));
  TForm* form = f.form;
  EXPECT_EQ(form->Name(), "OrderForm");
  EXPECT_EQ(form->Caption(), CP1251("Заказ №1"));
  EXPECT_EQ(form->ClientWidth(), 360);
  EXPECT_EQ(form->ClientHeight(), 240);
  EXPECT_TRUE(form->KeyPreview());
  EXPECT_EQ(form->Position(), poScreenCenter);
  EXPECT_EQ(form->BorderStyle(), bsDialog);

  auto* top = f.Find<TPanel>("TopPanel");
  auto* inner = f.Find<TPanel>("InnerPanel");
  auto* label = f.Find<TLabel>("NameLabel");
  auto* edit = f.Find<TEdit>("NameEdit");
  auto* box = f.Find<TListBox>("KindBox");
  auto* group = f.Find<TRadioGroup>("PayGroup");
  auto* memo = f.Find<TMemo>("CommentMemo");
  auto* ok = f.Find<TButton>("OkButton");
  auto* cancel = f.Find<TButton>("CancelButton");
  auto* timer = f.Find<TTimer>("Timer1");
  ASSERT_TRUE(top && inner && label && edit && box && group && memo && ok && cancel && timer);
  // Every component belongs to the form; parents follow the nesting.
  EXPECT_EQ(form->ComponentCount(), 10);
  EXPECT_EQ(inner->Parent(), top);
  EXPECT_EQ(top->Parent(), form);
  EXPECT_EQ(label->Parent(), inner);
  EXPECT_EQ(edit->Owner(), form);
  EXPECT_EQ(top->Align(), alTop);
  EXPECT_EQ(top->Width(), 360);  // aligned to the client width
  EXPECT_EQ(inner->BevelOuter(), bvRaised);
  EXPECT_EQ(top->BevelOuter(), bvLowered);
  // Nested and set properties.
  EXPECT_EQ(label->Font()->Name(), "Arial");
  EXPECT_EQ(label->Font()->Style(), (TFontStyles{fsBold, fsItalic}));
  EXPECT_EQ(label->Font()->Color(), clNavy);
  EXPECT_EQ(label->Font()->Charset(), RUSSIAN_CHARSET);
  EXPECT_FALSE(label->ParentFont());
  EXPECT_EQ(label->FocusControl(), edit);  // a reference resolved after reading
  EXPECT_EQ(edit->Font()->Name(), "MS Sans Serif");  // inherited from the form
  EXPECT_EQ(edit->Text(), CP1251("Иванов"));
  EXPECT_EQ(edit->MaxLength(), 20);
  ASSERT_EQ(box->Items()->Count(), 3);
  EXPECT_EQ(box->Items()->Strings(2), CP1251("Перемещение"));
  EXPECT_EQ(group->Items()->Count(), 2);
  EXPECT_EQ(group->ItemIndex(), 1);
  EXPECT_EQ(memo->Lines()->Count(), 2);
  EXPECT_EQ(memo->Lines()->Strings(1), "It's the second line");
  EXPECT_TRUE(ok->Default());
  EXPECT_TRUE(cancel->Cancel());
  EXPECT_EQ(ok->ModalResult(), mrOk);
  EXPECT_EQ(ok->Anchors(), (TAnchors{akRight, akBottom}));
  EXPECT_FALSE(timer->Enabled());
  EXPECT_EQ(timer->Interval(), 500);
  // Tab order as the file says, not as the controls were read.
  EXPECT_EQ(ok->TabOrder(), 1);
  EXPECT_EQ(memo->TabOrder(), 3);
  // Loading is over for everybody.
  for (int i = 0; i < form->ComponentCount(); ++i)
    EXPECT_FALSE(form->Components(i)->ComponentState().Contains(csLoading)) << form->Components(i)->Name();
  // Handler names in reading order; a name used twice is there twice.
  EXPECT_EQ(f.methods, (std::vector<AnsiString>{"FormCloseQuery", "ButtonClick", "ButtonClick"}));
  const TEventInfo* onClick = ok->ClassType()->FindEvent("OnClick");
  EXPECT_EQ(onClick->GetCode(ok), 2);
  EXPECT_EQ(onClick->GetCode(cancel), 3);
}

// Binding the recorded names as the macro run time does, then using the form:
// both buttons reach the shared handler with themselves as Sender, and the
// form's close query decides.
TEST(FormReader, SharedHandlerAndCloseQueryBehave) {
  LoadedForm f(ReadFile(Fixture("orders.txt")));
  std::vector<AnsiString> clicks;
  int queries = 0;
  bool allowClose = false;
  auto bind = [&](TComponent* c) {
    for (const TEventInfo* ev : c->ClassType()->AllEvents()) {
      int code = ev->GetCode(c);
      if (code == 0) continue;
      const AnsiString& name = f.methods[static_cast<std::size_t>(code - 1)];
      if (name == "ButtonClick")
        ev->SetHandler(c, [&](std::span<Variant> args, Variant&) {
          clicks.push_back(ObjectAs<TComponent>(VariantToObject(args[0]))->Name());
        });
      if (name == "FormCloseQuery")
        ev->SetHandler(c, [&](std::span<Variant> args, Variant&) {
          ++queries;
          args[1] = Variant(allowClose);
        });
    }
  };
  bind(f.form);
  for (int i = 0; i < f.form->ComponentCount(); ++i) bind(f.form->Components(i));

  auto* ok = f.Find<TButton>("OkButton");
  auto* cancel = f.Find<TButton>("CancelButton");
  int result = -1;
  QTimer::singleShot(0, [&] {
    QTest::mouseClick(ok->Widget(), Qt::LeftButton);  // refused by the close query
    QTimer::singleShot(0, [&] {
      EXPECT_TRUE(f.form->Visible());
      allowClose = true;
      QTest::mouseClick(cancel->Widget(), Qt::LeftButton);
    });
  });
  result = f.form->ShowModal();
  EXPECT_EQ(result, mrCancel);
  EXPECT_EQ(clicks, (std::vector<AnsiString>{"OkButton", "CancelButton"}));
  EXPECT_EQ(queries, 2);
  EXPECT_FALSE(f.form->Visible());
}

// The binary and text forms of one form turn into each other byte for byte.
TEST(FormReader, GoldenFilesConvertBothWays) {
  std::string text = ReadFile(Fixture("orders.txt"));
  std::string binary = ReadFile(Fixture("orders.dfm"));
  if (std::getenv("ZOT_WRITE_GOLDEN")) {
    std::ofstream(Fixture("orders.dfm"), std::ios::binary) << formfile::WriteBinary(formfile::ReadText(text), true);
    GTEST_SKIP() << "golden file written";
  }
  ASSERT_FALSE(binary.empty());
  TStringStream textIn(text), binaryOut;
  ObjectTextToResource(textIn, binaryOut);
  EXPECT_EQ(binaryOut.DataString(), binary);
  TStringStream binaryIn(binary), textOut;
  ObjectResourceToText(binaryIn, textOut);
  EXPECT_EQ(textOut.DataString(), text);
  // Without the resource header.
  TStringStream textIn2(text), bare;
  ObjectTextToBinary(textIn2, bare);
  EXPECT_EQ(bare.DataString(), binary.substr(binary.size() - bare.DataString().size()));
  TStringStream bareIn(bare.DataString()), text2;
  ObjectBinaryToText(bareIn, text2);
  EXPECT_EQ(text2.DataString(), text);
  // The binary form loads into the same components.
  TStringStream res(binary);
  auto* form = new TForm(nullptr);
  ReadComponentRes(res, form);
  EXPECT_EQ(ObjectAs<TListBox>(form->FindComponent("KindBox"))->Items()->Count(), 3);
  delete form;
}

// A form as the class library's designer writes it: an icon in Icon.Data and
// in a picture, an image list whose .bmp headers give only the headers' size,
// a UTF-8 caption and the designer's layout properties. Loads from the binary
// form and from its text.
TEST(FormReader, DesignerFileOfTheClassLibraryLoads) {
  std::string binary = ReadFile(Fixture("designer.dfm"));
  ASSERT_FALSE(binary.empty());
  TStringStream binaryIn(binary), textOut;
  ObjectResourceToText(binaryIn, textOut);
  std::string text = textOut.DataString();
  if (std::getenv("ZOT_WRITE_GOLDEN")) std::ofstream(Fixture("designer.txt"), std::ios::binary) << text;
  // The text form as the converter writes it; it converts back byte for byte.
  EXPECT_EQ(text, ReadFile(Fixture("designer.txt")));
  TStringStream textIn(text), binaryBack;
  ObjectTextToResource(textIn, binaryBack);
  TStringStream again(binaryBack.DataString()), textAgain;
  ObjectResourceToText(again, textAgain);
  EXPECT_EQ(textAgain.DataString(), text);
  // The UTF-8 caption keeps the characters cp1251 lacks as #N codes.
  EXPECT_NE(text.find("Caption = #1048#1090#1086#1075' '#8364' '#10003"), std::string::npos) << text;
  for (const std::string& bytes : {binary, text}) {
    LoadedForm f(bytes);
    ASSERT_NE(f.form->Icon(), nullptr);
    EXPECT_EQ(f.form->Icon()->Width(), 16);
    auto* image = ObjectAs<TImage>(f.form->FindComponent("Image1"));
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->Picture()->Graphic(), nullptr);
    EXPECT_EQ(image->Picture()->Graphic()->ClassName(), "TIcon");
    EXPECT_EQ(image->Picture()->Height(), 16);
    auto* label = ObjectAs<TLabel>(f.form->FindComponent("Label1"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Caption(), CP1251("Итог € ?"));
    auto* images = ObjectAs<TImageList>(f.form->FindComponent("ImageList1"));
    ASSERT_NE(images, nullptr);
    ASSERT_EQ(images->Count(), 2);
    EXPECT_EQ(images->Pixel(0, 5, 5), clRed);
    EXPECT_EQ(images->Pixel(1, 5, 5), clBlue);
    EXPECT_TRUE(images->IsTransparent(0, 0, 0));
    EXPECT_FALSE(images->IsTransparent(0, 1, 0));
  }
  // The picture's icon is written back without a size and reads again.
  LoadedForm f(binary);
  TPicture* picture = ObjectAs<TImage>(f.form->FindComponent("Image1"))->Picture();
  AnsiString data = picture->WriteData();
  EXPECT_EQ(data.substr(0, 10), std::string("\x05TIcon\0\0\1\0", 10));
  TPicture back;
  back.ReadData(data);
  EXPECT_EQ(back.Width(), 16);
}

// Designer properties are ignored only where the class library streams them;
// any other unknown property stays an error.
TEST(FormReader, UnknownPropertiesStayErrors) {
  const std::pair<const char*, const char*> cases[] = {
      {"object F: TForm\n  object L: TLabel\n    Bogus = 1\n  end\nend\n",
       "Error reading L.Bogus: Property Bogus does not exist"},
      {"object F: TForm\n  object I: TImageList\n    ExplicitLeft = 1\n  end\nend\n",
       "Error reading I.ExplicitLeft: Property ExplicitLeft does not exist"},
      {"object F: TForm\n  object L: TLabel\n    HideScrollBars = False\n  end\nend\n",
       "Error reading L.HideScrollBars: Property HideScrollBars does not exist"},
  };
  static Registered registered;
  for (const auto& [text, message] : cases) {
    std::unique_ptr<TForm> form(new TForm(nullptr));
    try {
      TReader reader(formfile::ReadAny(text));
      reader.ReadRootComponent(form.get());
      ADD_FAILURE() << text;
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Message, message);
    }
  }
}

// The writer's text of a loaded form reads back to the same text.
TEST(FormReader, WriterOutputReadsBack) {
  std::string first;
  {
    LoadedForm f(ReadFile(Fixture("orders.txt")));
    first = formfile::WriteText(TWriter(f.methods).WriteRootComponent(f.form));
  }
  LoadedForm g(first);  // the first form is gone, so the name comes back unchanged
  std::string second = formfile::WriteText(TWriter(g.methods).WriteRootComponent(g.form));
  EXPECT_EQ(first, second);
  EXPECT_NE(first.find("OnClick = ButtonClick"), std::string::npos);
  EXPECT_NE(first.find("Font.Style = [fsBold, fsItalic]"), std::string::npos);
  EXPECT_NE(first.find("FocusControl = NameEdit"), std::string::npos);
  // Inherited fonts are not written for every control.
  std::size_t fonts = 0;
  for (std::size_t p = first.find("Font.Name"); p != std::string::npos; p = first.find("Font.Name", p + 1)) ++fonts;
  EXPECT_EQ(fonts, 1u) << first;  // the label's own; the others inherit the form's default
  EXPECT_EQ(ObjectAs<TListBox>(g.form->FindComponent("KindBox"))->Items()->Strings(0), CP1251("Приход"));
}

TEST(FormReader, ErrorsAreTheClassLibrarys) {
  struct Row {
    std::string body;
    std::string message;
  };
  const Row rows[] = {
      {"  Colour = clRed\r\n", "Error reading F.Colour: Property Colour does not exist"},
      {"  Font.Weight = 5\r\n", "Error reading F.Font.Weight: Property Font.Weight does not exist"},
      {"  Caption.Text = 'x'\r\n", "Error reading F.Caption.Text: Invalid property path"},
      {"  Position = poSomewhere\r\n", "Error reading F.Position: Invalid property value"},
      {"  Color = clNoSuchColour\r\n", "Error reading F.Color: Invalid property value"},
      {"  Font.Style = [fsBold, fsShiny]\r\n", "Error reading F.Font.Style: Invalid property value"},
      {"  KeyPreview = 'yes'\r\n", "Error reading F.KeyPreview: Invalid property value"},
      {"  object B: TButton\r\n    Wide = 1\r\n  end\r\n", "Error reading B.Wide: Property Wide does not exist"},
      {"  object B: TNoSuchButton\r\n  end\r\n", "Class TNoSuchButton not found"},
      {"  inherited B: TButton\r\n  end\r\n", "Ancestor for 'B' not found"},
  };
  RegisterVclClasses();
  for (const auto& r : rows) {
    std::string text = "object F: TForm\r\n" + r.body + "end\r\n";
    auto* form = new TForm(nullptr);
    try {
      ReadFormData(text, form);
      ADD_FAILURE() << r.body;
    } catch (const EClassNotFound& e) {
      EXPECT_EQ(std::string(e.what()), r.message);
    } catch (const EReadError& e) {
      EXPECT_EQ(std::string(e.what()), r.message);
    }
    // A failed read leaves nothing half-made behind and nothing loading.
    EXPECT_EQ(form->ComponentCount(), 0) << r.body;
    EXPECT_FALSE(form->ComponentState().Contains(csLoading));
    delete form;
  }
}

TEST(FormReader, UnregisteredClassIsNotFound) {
  UnRegisterClass(TShape::StaticClass());
  auto* form = new TForm(nullptr);
  EXPECT_THROW(ReadFormData("object F: TForm\r\n  object S: TShape\r\n  end\r\nend\r\n", form), EClassNotFound);
  delete form;
  RegisterVclClasses();
}

// A text form handed to the binary reader (as the macro loader does) fails
// with the class library's stream error; every truncation of a real form
// fails cleanly too.
TEST(FormReader, BadStreamsFailCleanly) {
  TStringStream text(ReadFile(Fixture("orders.txt")));
  auto* form = new TForm(nullptr);
  EXPECT_THROW(ReadComponentRes(text, form), EInvalidImage);
  std::string binary = ReadFile(Fixture("orders.dfm"));
  for (std::size_t n = 0; n < binary.size(); n += 7) {
    TStringStream cut(binary.substr(0, n));
    EXPECT_THROW(ReadComponentRes(cut, form), EStreamError) << n;
    EXPECT_EQ(form->ComponentCount(), 0);
  }
  delete form;
}

// A collection property read from a form file, item by item.
namespace {
class TColumnItem : public TCollectionItem {
  ZOT_CLASS(TColumnItem, TCollectionItem)
 public:
  explicit TColumnItem(TCollection* c) : TCollectionItem(c) {}
  int Width = 64;
  AnsiString Title;
};
ZOT_CLASS_INFO(TColumnItem) {
  c.Property("Width", &TColumnItem::Width);
  c.Property("Title", &TColumnItem::Title);
}
class TColumnPanel : public TPanel {
  ZOT_CLASS(TColumnPanel, TPanel)
 public:
  explicit TColumnPanel(TComponent* owner)
      : TPanel(owner), columns_(std::make_unique<TOwnedCollection>(this, TColumnItem::StaticClass())) {}
  TOwnedCollection* Columns() const { return columns_.get(); }

 private:
  std::unique_ptr<TOwnedCollection> columns_;
};
ZOT_CLASS_INFO(TColumnPanel) { c.Property("Columns", &TColumnPanel::Columns); }
}  // namespace

TEST(FormReader, CollectionsAndBinaryData) {
  RegisterClass(TColumnPanel::StaticClass());
  RegisterVclClasses();
  std::string text =
      "object F: TForm\r\n"
      "  object P: TColumnPanel\r\n"
      "    Columns = <\r\n"
      "      item\r\n        Title = 'A'\r\n      end\r\n"
      "      item\r\n        Width = 10\r\n        Title = 'B'\r\n      end>\r\n"
      "  end\r\n"
      "end\r\n";
  auto* form = new TForm(nullptr);
  ReadFormData(text, form);
  auto* p = ObjectAs<TColumnPanel>(form->FindComponent("P"));
  ASSERT_TRUE(p);
  ASSERT_EQ(p->Columns()->Count(), 2);
  EXPECT_EQ(static_cast<TColumnItem*>(p->Columns()->Items(0))->Width, 64);
  EXPECT_EQ(static_cast<TColumnItem*>(p->Columns()->Items(1))->Width, 10);
  EXPECT_EQ(static_cast<TColumnItem*>(p->Columns()->Items(1))->Title, "B");
  // The writer writes the collection back.
  std::string out = ComponentToText(form);
  EXPECT_NE(out.find("Columns = <"), std::string::npos) << out;
  EXPECT_NE(out.find("Width = 10"), std::string::npos) << out;
  delete form;
}

TEST(FormReader, PictureDataRoundTrips) {
  RegisterVclClasses();
  auto* form = new TForm(nullptr);
  auto* img = new TImage(form);
  img->SetName("Img");
  img->SetParent(form);
  TBitmap bmp;
  {
    // 2x2 24-bit BMP file.
    std::string file =
        std::string("BM") + std::string("\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x02\0\0\0\x02\0\0\0\x01\0\x18\0\0\0\0\0\x10\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 52) +
        std::string("\0\0\xFF\xFF\xFF\xFF\0\0\xFF\0\0\xFF\0\xFF\0\0", 16);
    TStringStream s(file);
    bmp.LoadFromStream(&s);
  }
  ASSERT_EQ(bmp.Width(), 2);
  img->Picture()->SetGraphic(&bmp);
  std::string text = ComponentToText(form);
  EXPECT_NE(text.find("Picture.Data = {"), std::string::npos);
  auto* back = new TForm(nullptr);
  ReadFormData(text, back);
  auto* img2 = ObjectAs<TImage>(back->FindComponent("Img"));
  ASSERT_TRUE(img2 && img2->Picture()->Graphic());
  EXPECT_EQ(img2->Picture()->Width(), 2);
  EXPECT_EQ(img2->Picture()->Height(), 2);
  delete back;
  delete form;
}

// With ZOT_SCREENSHOT set (and a display: xvfb-run with QT_QPA_PLATFORM=xcb)
// shows the fixture form and saves a picture of the screen there.
TEST(FormScreenshot, SavesTheScreenWhenAsked) {
  const char* path = std::getenv("ZOT_SCREENSHOT");
  if (!path) GTEST_SKIP() << "set ZOT_SCREENSHOT to a .png path";
  LoadedForm f(ReadFile(Fixture("orders.txt")));
  f.form->SetPosition(poDesigned);
  f.form->SetLeft(40);
  f.form->SetTop(40);
  f.form->Show();
  QTest::qWait(500);
  QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
  ASSERT_TRUE(shot.save(path));
}

// A check-list box's items and their order come from the form file.
TEST(FormReader, CheckListBoxItems) {
  RegisterClass(TCheckListBox::StaticClass());
  LoadedForm f(
      "object F: TForm\r\n  object Kinds: TCheckListBox\r\n    ItemHeight = 16\r\n"
      "    Items.Strings = (\r\n      'Cash'\r\n      'Bank')\r\n    Sorted = True\r\n  end\r\nend\r\n");
  auto* box = f.Find<TCheckListBox>("Kinds");
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->Items()->Count(), 2);
  EXPECT_EQ(box->Items()->Strings(0), "Bank");
  EXPECT_EQ(box->Items()->Strings(1), "Cash");
  EXPECT_EQ(box->State(0), cbUnchecked);
}
