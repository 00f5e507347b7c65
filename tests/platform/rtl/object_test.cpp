// Class info: names and parent chains, InheritsFrom, the class registry and
// factories, published properties over Variants and events bound to dynamic
// handlers, and objects travelling in Variants as handles.
#include "platform/rtl/object.h"

#include <gtest/gtest.h>

#include "platform/rtl/classinfo.h"
#include "platform/rtl/collection.h"
#include "platform/rtl/component.h"
#include "platform/rtl/handles.h"
#include "platform/rtl/stringlist.h"

namespace {

// The values are 0, 1, 2, 5 and 6. The gap before taClient makes sure that names are looked up by
// value and not by position in the list.
ZOT_ENUM(TTestAlign, taNone, taTop, taBottom, taClient = 5, taCustom);
ZOT_ENUM(TTestStyle, tsBold, tsItalic, tsUnderline);
// As an integer the set is a bit mask in the order of the enumeration: tsBold is 1, tsItalic 2 and
// tsUnderline 4.
ZOT_SET(TTestStyles, TTestStyle);
ZOT_EVENT(TTestCloseQuery, (TObject * Sender, bool& CanClose));
// The parameters cover the ways of passing that the event description must tell apart: object
// pointer, writable reference, const reference and plain value.
ZOT_EVENT(TTestKeyEvent, (TObject * Sender, unsigned short& Key, const AnsiString& Text, int Count));
// An event with a result, which a dynamic handler returns through its second Variant parameter.
ZOT_FUNCTION_EVENT(TTestAskEvent, int, (TObject * Sender, int Value));

// The object behind the Font property. It lets the tests reach a property of a property,
// Font.Style.
class TTestFont : public TPersistent {
  ZOT_CLASS(TTestFont, TPersistent)
 public:
  TTestStyles Style;
  int Size = 8;
};

// Gathers the kinds of members that can be published: getter with setter, getter alone, plain
// field, enumeration, owned object, string list, reference to another control, and events. The
// class info further down maps them to property names.
class TTestControl : public TComponent {
  ZOT_CLASS(TTestControl, TComponent)
 public:
  explicit TTestControl(TComponent* owner) : TComponent(owner) {}
  // The font is held by a raw pointer and belongs to the control, so it is deleted here. The
  // string list frees itself through its unique_ptr.
  ~TTestControl() override { delete font_; }
  const AnsiString& Caption() const { return caption_; }
  // Counts its calls; the read-only property Count publishes the number.
  void SetCaption(const AnsiString& s) {
    caption_ = s;
    ++caption_sets;
  }
  // Returns the control's own font; the caller must not delete it.
  TTestFont* Font() const { return font_; }
  // Copies the size into the existing font and does not keep the pointer, so the caller still owns
  // f and font_ stays the same object for the control's whole life. A null f sets the size to 0.
  void SetFont(TTestFont* f) { font_->Size = f ? f->Size : 0; }
  TStringList* Items() const { return items_.get(); }
  double When = 0;
  TTestAlign Align = taNone;
  bool Visible = true;
  // A plain reference: the control neither owns nor frees its buddy.
  TTestControl* Buddy = nullptr;
  int caption_sets = 0;

  TNotifyEvent OnClick;
  TTestCloseQuery OnCloseQuery;
  TTestKeyEvent OnKey;
  TTestAskEvent OnAsk;

 protected:
  int Hidden = 3;  // published although protected

 private:
  AnsiString caption_;
  TTestFont* font_ = new TTestFont;
  std::unique_ptr<TStringList> items_ = std::make_unique<TStringList>();
};

// Adds one property and publishes Caption a second time, to show how a derived class info is
// merged with that of its parent.
class TTestButton : public TTestControl {
  ZOT_CLASS(TTestButton, TTestControl)
 public:
  using TTestControl::TTestControl;
  int Default = 0;
};

// The pure virtual method makes the class impossible to instantiate, so its class info must report
// that it cannot be created.
class TAbstractThing : public TObject {
  ZOT_CLASS(TAbstractThing, TObject)
 public:
  virtual int Value() const = 0;
};

}  // namespace

ZOT_CLASS_INFO(TTestFont) {
  c.Property("Style", &TTestFont::Style);
  c.Property("Size", &TTestFont::Size);
}

// The form of each call decides the access: a getter with a setter or a field pointer gives a
// writable property, a getter alone a read-only one. The order of the calls is the order in which
// AllProperties and AllEvents list them, and a test compares both lists, so a new entry here must
// be added there too.
ZOT_CLASS_INFO(TTestControl) {
  c.Property("Caption", &TTestControl::Caption, &TTestControl::SetCaption);
  c.Property("Font", &TTestControl::Font, &TTestControl::SetFont);
  c.Property("Items", &TTestControl::Items);
  // The field is a plain double. The DateTime mark makes its type name "TDateTime" and makes Get
  // return a varDate Variant.
  c.Property("When", &TTestControl::When).DateTime();
  c.Property("Align", &TTestControl::Align);
  c.Property("Visible", &TTestControl::Visible);
  c.Property("Buddy", &TTestControl::Buddy);
  // The published name and type name may differ from the field's own. Just the type name changes
  // to "TColor"; the kind remains tkInteger.
  c.Property("Color", &TTestControl::Hidden).Type("TColor");
  // A getter can also be a lambda taking the object. With no setter beside it the property is
  // read-only.
  c.Property("Count", [](TTestControl& t) { return t.caption_sets; });
  c.Event("OnClick", &TTestControl::OnClick);
  c.Event("OnCloseQuery", &TTestControl::OnCloseQuery);
  c.Event("OnKey", &TTestControl::OnKey);
  c.Event("OnAsk", &TTestControl::OnAsk);
}

ZOT_CLASS_INFO(TTestButton) {
  c.Property("Default", &TTestButton::Default);
  c.Property("Caption", &TTestButton::Caption);  // published again, read-only here
}

// The body is empty because the class publishes nothing of its own.
ZOT_CLASS_INFO(TAbstractThing) {}

namespace {

TEST(ClassInfo, NamesAndParentChains) {
  TTestButton b(nullptr);
  EXPECT_EQ(b.ClassName(), "TTestButton");
  std::vector<std::string> chain;
  // The walk follows Parent until it is null, which happens after TObject, the root of the chain.
  for (TClass c = b.ClassType(); c; c = c->Parent) chain.push_back(c->Name);
  EXPECT_EQ(chain, (std::vector<std::string>{"TTestButton", "TTestControl", "TComponent", "TPersistent",
                                             "TObject"}));
  EXPECT_TRUE(b.InheritsFrom(TComponent::StaticClass()));
  EXPECT_FALSE(b.InheritsFrom(TStrings::StaticClass()));
  EXPECT_TRUE(b.InheritsFromName("TTestControl"));
  EXPECT_FALSE(b.InheritsFromName("ttestcontrol"));  // the macro class test is exact
  EXPECT_TRUE(b.ClassNameIs("ttestbutton"));         // ClassNameIs is not
  // ObjectAs is a checked cast: it returns null when the object is of another class, and also for
  // a null input.
  EXPECT_EQ(ObjectAs<TTestControl>(static_cast<TObject*>(&b)), &b);
  EXPECT_EQ(ObjectAs<TStringList>(static_cast<TObject*>(&b)), nullptr);
  EXPECT_EQ(ObjectAs<TTestControl>(static_cast<TObject*>(nullptr)), nullptr);

  TStringList list;
  EXPECT_EQ(list.ClassParent()->Name, "TStrings");
  TCollection coll(TCollectionItem::StaticClass());
  EXPECT_EQ(coll.ClassParent()->Name, "TPersistent");
}

// Registration works by class name without regard to case and takes the ancestors along up to, but
// not including, TObject. Registering a class twice has no effect.
TEST(ClassInfo, RegistryFindsAndCreatesByName) {
  RegisterClasses({TTestButton::StaticClass(), TStringList::StaticClass()});
  RegisterClass(TTestButton::StaticClass());  // again: no change
  EXPECT_EQ(GetClass("TTestButton"), TTestButton::StaticClass());
  EXPECT_EQ(GetClass("ttestbutton"), TTestButton::StaticClass());
  EXPECT_EQ(GetClass("TTestControl"), TTestControl::StaticClass());  // ancestors come along
  EXPECT_EQ(GetClass("TComponent"), TComponent::StaticClass());
  EXPECT_EQ(GetClass("TObject"), nullptr);
  std::vector<TClass> all = RegisteredClasses();
  EXPECT_NE(std::find(all.begin(), all.end(), TTestControl::StaticClass()), all.end());
  // Registered again two lines down, because the test creates a TStringList by name further on and
  // FindClass throws for a class that is not in the registry.
  UnRegisterClass(TStringList::StaticClass());
  EXPECT_EQ(GetClass("TStringList"), nullptr);
  RegisterClass(TStringList::StaticClass());
  EXPECT_EQ(GetClass("TNoSuchClass"), nullptr);
  // GetClass reports an unknown name with null, FindClass with an exception that carries the name.
  // FAIL is reached if nothing is thrown.
  try {
    FindClass("TNoSuchClass");
    FAIL();
  } catch (const EClassNotFound& e) {
    EXPECT_EQ(e.Message, "Class TNoSuchClass not found");
  }

  TComponent owner(nullptr);
  // Creating with an owner adds the new component to that owner's list, so it must not be deleted
  // here as well.
  TObject* made = FindClass("TTestButton")->Create(&owner);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->ClassName(), "TTestButton");
  EXPECT_EQ(static_cast<TComponent*>(made)->Owner(), &owner);
  EXPECT_EQ(owner.ComponentCount(), 1);  // the owner frees it

  // Created without an owner, so the unique_ptr has to free it.
  std::unique_ptr<TObject> list(FindClass("TStringList")->Create());
  EXPECT_EQ(list->ClassName(), "TStringList");
  // An abstract class has no factory: CanCreate tells so in advance, and Create raises
  // EInvalidOperation.
  EXPECT_FALSE(TAbstractThing::StaticClass()->CanCreate());
  EXPECT_THROW(TAbstractThing::StaticClass()->Create(), EInvalidOperation);
  EXPECT_FALSE(TStrings::StaticClass()->CanCreate());
  // Which factory a class offers depends on the constructor it has: one taking a collection, one
  // taking an owner component, or neither of them.
  EXPECT_TRUE(TCollectionItem::StaticClass()->CreateInCollection != nullptr);
  EXPECT_TRUE(TComponent::StaticClass()->CreateWithOwner != nullptr);
  EXPECT_TRUE(TObjectList::StaticClass()->CreateWithOwner == nullptr);  // takes a bool, not an owner
}

// The rows look at the properties from TTestButton, so Caption shows up as read-only although
// TTestControl has a setter for it. Visible has the kind tkEnumeration, as bool is described as an
// enumeration named "Boolean".
TEST(ClassInfo, PropertiesDescribeTheirTypes) {
  TClass cls = TTestButton::StaticClass();
  struct Row {
    const char* name;
    TTypeKind kind;
    const char* type;
    bool readOnly;
  };
  const Row rows[] = {
      {"Name", tkLString, "String", false},   {"Tag", tkInteger, "Integer", false},
      {"Caption", tkLString, "String", true}, {"Font", tkClass, "TTestFont", false},
      {"Items", tkClass, "TStringList", true}, {"When", tkFloat, "TDateTime", false},
      {"Align", tkEnumeration, "TTestAlign", false}, {"Visible", tkEnumeration, "Boolean", false},
      {"Buddy", tkClass, "TTestControl", false}, {"Color", tkInteger, "TColor", false},
      {"Count", tkInteger, "Integer", true},  {"Default", tkInteger, "Integer", false},
  };
  for (const Row& r : rows) {
    const TPropInfo* p = cls->FindProperty(r.name);
    // Must be an ASSERT, since the next lines dereference the pointer.
    ASSERT_NE(p, nullptr) << r.name;
    EXPECT_EQ(p->Kind, r.kind) << r.name;
    EXPECT_EQ(p->TypeName, r.type) << r.name;
    EXPECT_EQ(p->ReadOnly(), r.readOnly) << r.name;
  }
  EXPECT_NE(cls->FindProperty("caption"), nullptr);
  EXPECT_EQ(cls->FindProperty("Nope"), nullptr);
  // Names are found by value and values by name, the latter without regard to case. taCustom
  // follows taClient = 5, so it is 6.
  EXPECT_EQ(cls->FindProperty("Align")->EnumType->NameOf(5), "taClient");
  int v = 0;
  EXPECT_TRUE(cls->FindProperty("Align")->EnumType->ValueOf("TACUSTOM", v));
  EXPECT_EQ(v, 6);

  // Ancestors first, a republished property in its ancestor's place.
  std::vector<std::string> names;
  for (const TPropInfo* p : cls->AllProperties()) names.push_back(p->Name);
  // Name and Tag come from TComponent, the next nine from TTestControl. Caption keeps its early
  // place although TTestButton publishes it again; Default, the button's own, comes last.
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "Tag", "Caption", "Font", "Items", "When", "Align",
                                             "Visible", "Buddy", "Color", "Count", "Default"}));
  // The result depends on the class where the search starts: the button's entry hides the parent's
  // but does not alter it.
  EXPECT_TRUE(cls->FindProperty("Caption")->ReadOnly());
  EXPECT_FALSE(TTestControl::StaticClass()->FindProperty("Caption")->ReadOnly());

  // TStrings keeps its lines in form files only.
  EXPECT_EQ(TStringList::StaticClass()->FindProperty("Strings")->FilerOnly, true);
  // Properties marked FilerOnly are left out of the plain list and appear when AllProperties is
  // called with true, yet FindProperty still finds them by name.
  EXPECT_TRUE(TStringList::StaticClass()->AllProperties().empty());
  EXPECT_EQ(TStringList::StaticClass()->AllProperties(true).size(), 1u);
}

TEST(ClassInfo, PropertiesReadAndWriteThroughVariants) {
  // Both controls below are created with this one as owner and are freed when it goes out of
  // scope, so the test has no delete for them.
  TTestControl owner(nullptr);
  auto* t = new TTestControl(&owner);
  auto* other = new TTestControl(&owner);
  TClass cls = t->ClassType();

  cls->FindProperty("Caption")->Set(t, "Hello");
  EXPECT_EQ(t->Caption(), "Hello");
  EXPECT_EQ(cls->FindProperty("Caption")->Get(t).AsString(), "Hello");
  cls->FindProperty("Align")->Set(t, 5);
  EXPECT_EQ(t->Align, taClient);
  // Text is converted to the property's own type: "False" becomes a bool here and "42" an integer
  // below. Text that cannot be converted, such as "x" for Tag, raises EVariantError.
  cls->FindProperty("Visible")->Set(t, "False");
  EXPECT_FALSE(t->Visible);
  EXPECT_EQ(cls->FindProperty("Visible")->Get(t).Type(), varBoolean);
  cls->FindProperty("When")->Set(t, 38051.5);
  // The double written above comes back as varDate because the property is marked as a date.
  EXPECT_EQ(cls->FindProperty("When")->Get(t).Type(), varDate);
  cls->FindProperty("Tag")->Set(t, "42");
  EXPECT_EQ(t->Tag(), 42);
  EXPECT_THROW(cls->FindProperty("Tag")->Set(t, "x"), EVariantError);
  cls->FindProperty("Name")->Set(t, "Button1");
  EXPECT_EQ(t->Name(), "Button1");

  // Nested object: Font.Style as a set mask.
  TObject* font = cls->FindProperty("Font")->GetObject(t);
  // The property hands out the control's own font, so writing through it changes t directly.
  ASSERT_EQ(font, t->Font());
  const TPropInfo* style = font->ClassType()->FindProperty("Style");
  EXPECT_EQ(style->Kind, tkSet);
  EXPECT_EQ(style->TypeName, "TTestStyles");
  EXPECT_EQ(style->EnumType->Name, "TTestStyle");
  // 5 is 1 + 4, the bits of tsBold and tsUnderline; bit 2 for tsItalic stays clear.
  style->Set(font, 5);
  EXPECT_TRUE(t->Font()->Style.Contains(tsBold));
  EXPECT_FALSE(t->Font()->Style.Contains(tsItalic));
  EXPECT_TRUE(t->Font()->Style.Contains(tsUnderline));
  EXPECT_EQ(style->Get(font).AsInteger(), 5);

  // String list property: set its lines through the filer-only "Strings".
  TObject* items = cls->FindProperty("Items")->GetObject(t);
  // Each array element becomes one line. Text() ends the lines with CR LF, the last one included.
  items->ClassType()->FindProperty("Strings")->Set(items, VarArrayOf({"a", "b"}));
  EXPECT_EQ(t->Items()->Text(), "a\r\nb\r\n");
  Variant lines = items->ClassType()->FindProperty("Strings")->Get(items);
  // The array starts at 0, so two lines give a high bound of 1, and index 1 is the second line.
  EXPECT_EQ(VarArrayHighBound(lines, 1), 1);
  EXPECT_EQ(VarArrayGet(lines, {1}).AsString(), "b");

  // Object references: nil and the declared class pass, other classes do not.
  const TPropInfo* buddy = cls->FindProperty("Buddy");
  buddy->Set(t, ObjectToVariant(other));
  EXPECT_EQ(t->Buddy, other);
  EXPECT_EQ(buddy->GetObject(t), other);
  // The integer 0 stands for nil and clears the reference.
  buddy->Set(t, 0);
  EXPECT_EQ(t->Buddy, nullptr);
  TStringList wrong;
  EXPECT_THROW(buddy->Set(t, ObjectToVariant(&wrong)), EInvalidCast);
  // An integer that names no live object is refused and not treated as nil, unlike 0.
  EXPECT_THROW(buddy->Set(t, 12345), EInvalidCast);
}

// The descriptions are derived from the C++ signatures of the events: unsigned short& becomes a
// var parameter of type Word, const AnsiString& a const parameter, and TObject* is named without
// its pointer and carries pfAddress.
TEST(ClassInfo, EventsDescribeMethodTypes) {
  TClass cls = TTestControl::StaticClass();
  const TEventInfo* click = cls->FindEvent("OnClick");
  ASSERT_NE(click, nullptr);
  EXPECT_EQ(click->Type->Name, "TNotifyEvent");
  ASSERT_EQ(click->Type->ParamCount(), 1);
  EXPECT_EQ(click->Type->Params[0].Name, "Sender");
  EXPECT_EQ(click->Type->Params[0].TypeName, "TObject");
  EXPECT_TRUE(click->Type->Params[0].Flags.Contains(pfAddress));

  // MethodType is static, so a signature can be examined without a control or a bound event.
  const TMethodTypeInfo& key = TTestKeyEvent::MethodType();
  ASSERT_EQ(key.ParamCount(), 4);
  struct Row {
    const char* name;
    const char* type;
    bool var, isConst;
  };
  const Row rows[] = {{"Sender", "TObject", false, false},
                      {"Key", "Word", true, false},
                      {"Text", "AnsiString", false, true},
                      {"Count", "Integer", false, false}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(key.Params[i].Name, rows[i].name);
    EXPECT_EQ(key.Params[i].TypeName, rows[i].type);
    EXPECT_EQ(key.Params[i].Flags.Contains(pfVar), rows[i].var) << rows[i].name;
    EXPECT_EQ(key.Params[i].Flags.Contains(pfConst), rows[i].isConst) << rows[i].name;
  }
  // An event that returns nothing has an empty result type.
  EXPECT_EQ(key.ResultType, "");
  EXPECT_EQ(TTestAskEvent::MethodType().ResultType, "Integer");
  EXPECT_EQ(TTestCloseQuery::MethodType().Params[1].TypeName, "Boolean");

  std::vector<std::string> names;
  // TTestButton publishes no events itself; the four listed are inherited.
  for (const TEventInfo* e : TTestButton::StaticClass()->AllEvents()) names.push_back(e->Name);
  EXPECT_EQ(names, (std::vector<std::string>{"OnClick", "OnCloseQuery", "OnKey", "OnAsk"}));
}

TEST(ClassInfo, DynamicHandlersReceiveArgumentsAndWriteBackVarParameters) {
  TTestControl t(nullptr);
  TClass cls = t.ClassType();

  // The form reader leaves a method code; binding replaces it.
  cls->FindEvent("OnClick")->SetCode(&t, 2);
  // A code alone does not count as a handler: the event holds the number but is still unassigned.
  EXPECT_EQ(cls->FindEvent("OnClick")->GetCode(&t), 2);
  EXPECT_FALSE(cls->FindEvent("OnClick")->Assigned(&t));

  TObject* seen = nullptr;
  // The handler gets its arguments as Variants. Sender arrives as an object handle, so
  // VariantToObject is needed to get the pointer back.
  cls->FindEvent("OnClick")->SetHandler(&t, [&](std::span<Variant> args, Variant&) {
    seen = VariantToObject(args[0]);
  });
  EXPECT_TRUE(cls->FindEvent("OnClick")->Assigned(&t));
  // Binding a handler sets the stored code back to 0.
  EXPECT_EQ(t.OnClick.Code, 0);
  t.OnClick(&t);
  EXPECT_EQ(seen, &t);

  // CanClose is a bool&, so the value left in args[1] is copied back to the caller's variable
  // after the handler returns.
  cls->FindEvent("OnCloseQuery")->SetHandler(&t, [](std::span<Variant> args, Variant&) {
    EXPECT_TRUE(args[1].AsBoolean());
    args[1] = false;
  });
  bool canClose = true;
  t.OnCloseQuery(&t, canClose);
  EXPECT_FALSE(canClose);

  cls->FindEvent("OnKey")->SetHandler(&t, [](std::span<Variant> args, Variant&) {
    EXPECT_EQ(args[2].AsString(), "txt");
    // Key is a var parameter: 10 + 5 = 15 reaches k once the handler is done.
    args[1] = args[1].AsInteger() + args[3].AsInteger();
    args[3] = 0;  // by value: not written back
  });
  unsigned short k = 10;
  t.OnKey(&t, k, "txt", 5);
  EXPECT_EQ(k, 15);

  // The value put into result is converted to the event's return type, int: 21 * 2 = 42.
  cls->FindEvent("OnAsk")->SetHandler(&t, [](std::span<Variant> args, Variant& result) {
    result = args[1].AsInteger() * 2;
  });
  EXPECT_EQ(t.OnAsk(&t, 21), 42);

  // A null handler unbinds the event, which then tests as false.
  cls->FindEvent("OnClick")->SetHandler(&t, nullptr);
  EXPECT_FALSE(static_cast<bool>(t.OnClick));
}

// Registers a pair of converters for one integer type, from name to number and back. Both return
// false for a value they do not know and leave the output alone. The type name is looked up
// without regard to case, and an unregistered type yields null.
TEST(ClassInfo, IntegerIdentifierMaps) {
  RegisterIntegerConsts(
      "TTestColor",
      [](std::string_view ident, int& value) {
        if (ident != "clRed") return false;
        value = 0xFF;
        return true;
      },
      [](int value, AnsiString& ident) {
        if (value != 0xFF) return false;
        ident = "clRed";
        return true;
      });
  int v = 0;
  ASSERT_NE(FindIdentToInt("ttestcolor"), nullptr);
  EXPECT_TRUE(FindIdentToInt("TTestColor")("clRed", v));
  EXPECT_EQ(v, 0xFF);
  AnsiString ident;
  EXPECT_TRUE(FindIntToIdent("TTestColor")(0xFF, ident));
  EXPECT_EQ(ident, "clRed");
  EXPECT_EQ(FindIdentToInt("TUnknown"), nullptr);
}

TEST(ObjectHandles, ObjectsTravelAsHandles) {
  // Allocated on the heap because the test deletes it midway to make its handle stale; b lives to
  // the end and shows that two objects get different handles.
  auto* a = new TStringList;
  TStringList b;
  Variant va = ObjectToVariant(a);
  EXPECT_EQ(va.Type(), varInteger);
  EXPECT_GE(va.AsInteger(), 1 << 22);  // small integers never name objects
  EXPECT_EQ(ObjectToVariant(a).AsInteger(), va.AsInteger());  // stable while alive
  EXPECT_NE(ObjectToVariant(&b).AsInteger(), va.AsInteger());
  EXPECT_EQ(VariantToObject(va), a);
  EXPECT_EQ(VariantToObjectAs<TStrings>(va), a);
  // A live object of another class gives null here, while VariantToObjectChecked throws for the
  // same mismatch.
  EXPECT_EQ(VariantToObjectAs<TComponent>(va), nullptr);
  EXPECT_EQ(ObjectToVariant(nullptr).AsInteger(), 0);
  EXPECT_EQ(VariantToObject(0), nullptr);
  EXPECT_EQ(VariantToObject(Variant()), nullptr);
  // The second argument says whether nil is acceptable; without it a 0 raises EInvalidCast.
  EXPECT_EQ(VariantToObjectChecked<TStrings>(0, true), nullptr);
  EXPECT_THROW(VariantToObjectChecked<TStrings>(0), EInvalidCast);
  // Text that is not a number fails in the Variant conversion, before any handle lookup, hence the
  // different exception type.
  EXPECT_THROW(VariantToObject("abc"), EVariantTypeCastError);
  try {
    VariantToObjectChecked<TComponent>(va);
    FAIL();
  } catch (const EInvalidCast& e) {
    EXPECT_EQ(e.Message, "Invalid class typecast");
  }

  delete a;  // the handle turns stale
  EXPECT_EQ(VariantToObject(va), nullptr);
  EXPECT_EQ(VariantToObjectAs<TStrings>(va), nullptr);
  // Permission for nil does not extend to a stale handle: it is not 0, so it is still an error.
  EXPECT_THROW(VariantToObjectChecked<TStrings>(va, true), EInvalidCast);
  // Integers that were never handles are rejected as well.
  for (int bogus : {1, 12345, -1, INT_MAX, (1 << 22) + 999999})
    EXPECT_EQ(VariantToObject(bogus), nullptr) << bogus;
}

TEST(ObjectHandles, StaleHandlesStayStaleWhileSlotsAreReused) {
  // Other objects may hold handles at this point, so the later counts are compared with this start
  // value and not with zero.
  std::size_t before = rtl::HandleTable::LiveCount();
  std::vector<std::uint32_t> dead;
  for (int i = 0; i < 3000; ++i) {
    // The object dies at the end of each pass and gives its slot back, so the 3000 handles
    // collected here are dead when the loop ends.
    TObject o;
    dead.push_back(o.ObjectHandle());
  }
  EXPECT_EQ(rtl::HandleTable::LiveCount(), before);
  // New objects reuse the freed slots, never the dead handles.
  std::vector<std::unique_ptr<TObject>> alive;
  // The objects must stay alive until the lookups below, and ObjectHandle is called so that they
  // surely occupy slots.
  for (int i = 0; i < 3000; ++i) {
    alive.push_back(std::make_unique<TObject>());
    alive.back()->ObjectHandle();
  }
  // A slot may be in use again by now. The dead handle must still find nothing, and not the new
  // object in that slot.
  for (std::uint32_t h : dead) EXPECT_EQ(rtl::HandleTable::Lookup(h), nullptr);
  for (auto& o : alive) EXPECT_EQ(rtl::HandleTable::Lookup(o->ObjectHandle()), o.get());
  EXPECT_EQ(rtl::HandleTable::LiveCount(), before + alive.size());
  // A live object's slot under any other generation, 0 and the numbers with
  // the top bit set included, names nothing.
  const std::uint32_t h = alive.front()->ObjectHandle();
  // A handle is made of a slot index in the low bits and a generation above it. The generation
  // tells successive users of one slot apart.
  const std::uint32_t index = h & rtl::HandleTable::kIndexMask;
  // Combines the index of a live slot with the generations 0 to 1023, skipping the object's own,
  // which would rightly find it.
  for (std::uint32_t g = 0; g < 1024; ++g)
    if (g != h >> rtl::HandleTable::kIndexBits)
      EXPECT_EQ(rtl::HandleTable::Lookup((g << rtl::HandleTable::kIndexBits) | index), nullptr) << g;
}

}  // namespace
