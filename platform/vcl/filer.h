// Giving form files meaning: TReader creates components by class name
// through the class registry, sets published properties (dotted paths such
// as Font.Style, collections, string lists, binary data), hands event
// handler names to FindMethod, resolves component references once the whole
// tree is read and calls Loaded last. TWriter makes the tree from live
// components. The converters between the text and binary forms work on the
// tree only (formfile.h).
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/rtl/component.h"
#include "platform/vcl/formfile.h"

class TStream;

class TReader {
 public:
  // Reads a binary component stream ("TPF0") from the stream's position;
  // EReadError/EInvalidImage for anything else.
  explicit TReader(TStream& stream);
  // Reads a tree that a driver made (text or binary form).
  explicit TReader(TFormObject tree);
  virtual ~TReader();
  TReader(const TReader&) = delete;
  TReader& operator=(const TReader&) = delete;

  // Reads the root component's properties and its components into `root`,
  // or into a new instance of the stream's root class when `root` is null.
  // Components are created with the root as owner (or the owner a container
  // names, such as a notebook for its pages) and the enclosing control as
  // parent. Errors: EClassNotFound "Class %s not found", EReadError
  // "Error reading <Component>.<Property>: Property <Property> does not
  // exist" / "...: Invalid property value", and the drivers' stream errors.
  TComponent* ReadRootComponent(TComponent* root);

  // Called for each event property read: returns the method code the event
  // keeps until a binder replaces it. The default records the name in
  // MethodNames and returns its 1-based position there.
  virtual int FindMethod(TComponent* root, const AnsiString& methodName);
  // A component named by a reference outside the root ("Form2" of
  // "Form2.Edit1"): the default looks among the screen's forms.
  virtual TComponent* FindGlobalComponent(const AnsiString& name);

  // Handler names in the order FindMethod met them (the default FindMethod).
  std::vector<AnsiString> MethodNames;
  // References that named no component (left nil), as "Component.Property=Name".
  std::vector<AnsiString> UnresolvedReferences;
  TComponent* Root() const noexcept { return root_; }
  const TFormObject& Tree() const noexcept { return tree_; }

 private:
  struct Fixup {
    TObject* instance;
    const TPropInfo* prop;
    AnsiString name;
    AnsiString where;
  };
  void ReadChildren(TComponent* parent, const TFormObject& object);
  void ReadProperties(TComponent* component, const std::vector<TFormProperty>& props);
  void SetProperty(TObject* instance, const AnsiString& path, const TFormValue& value);
  void SetValue(TObject* instance, const TPropInfo& prop, const TFormValue& value, const AnsiString& path);
  TComponent* ResolveReference(const AnsiString& name);
  void ResolveFixups();
  AnsiString UniqueRootName(const AnsiString& name);

  TFormObject tree_;
  TComponent* root_ = nullptr;
  std::vector<TComponent*> loaded_;
  std::vector<Fixup> fixups_;
  AnsiString current_component_;
};

class TWriter {
 public:
  // `methodNames`: the names event codes stand for (code n is entry n-1).
  explicit TWriter(std::vector<AnsiString> methodNames = {});
  virtual ~TWriter();
  // The form tree of `root`: properties that differ from a new instance's,
  // its components, and controls nested in their parents.
  TFormObject WriteRootComponent(TComponent* root);
  // The handler name written for an event; the default looks the code up in
  // the method names.
  virtual AnsiString MethodName(TObject* instance, const TEventInfo& event, int code);

 private:
  TFormObject WriteComponent(TComponent* component);
  void WriteProperties(TObject* instance, TObject* defaults, const AnsiString& prefix,
                       std::vector<TFormProperty>& out);
  void WriteChildren(TComponent* component, TFormObject& out);
  TObject* DefaultsOf(TClass cls);
  AnsiString ReferenceName(TComponent* c) const;

  std::vector<AnsiString> method_names_;
  TComponent* root_ = nullptr;
  std::map<TClass, TObject*> defaults_;
  std::vector<std::unique_ptr<TObject>> owned_defaults_;
};

// Skips the resource header at the stream's position (EInvalidImage
// "Invalid stream format" when there is none).
void ReadResHeader(TStream& stream);
// Reads a component from a binary form file with its resource header (the
// layout form files on disk have), into `instance` (or a new root).
TComponent* ReadComponentRes(TStream& stream, TComponent* instance);
TComponent* ReadComponentResFile(const AnsiString& fileName, TComponent* instance);
void WriteComponentRes(TStream& stream, TComponent* instance);
void WriteComponentResFile(const AnsiString& fileName, TComponent* instance);
// Reads either form (text or binary, with or without header) into `root`.
TComponent* ReadFormData(std::string_view bytes, TComponent* root);
// The text form of a component tree.
std::string ComponentToText(TComponent* root);

// Converters between the forms (the class library's names).
void ObjectBinaryToText(TStream& input, TStream& output);
void ObjectTextToBinary(TStream& input, TStream& output);
void ObjectResourceToText(TStream& input, TStream& output);
void ObjectTextToResource(TStream& input, TStream& output);

namespace rtl {
inline constexpr std::string_view kUnknownProperty = "Property %s does not exist";
inline constexpr std::string_view kInvalidPropertyValue = "Invalid property value";
inline constexpr std::string_view kInvalidPropertyPath = "Invalid property path";
inline constexpr std::string_view kReadOnlyProperty = "Property is read-only";
inline constexpr std::string_view kPropertyException = "Error reading %s%s%s: %s";
inline constexpr std::string_view kAncestorNotFound = "Ancestor for '%s' not found";
inline constexpr std::string_view kInvalidImage = "Invalid stream format";
}  // namespace rtl
