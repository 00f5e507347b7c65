// Exception: the root of the system's exception classes, after the class
// library's. Message holds cp1251 text; what() returns it unchanged.
// ZOT_DECLARE_EXCEPTION declares a descendant that reports its own class name.
#pragma once

#include <exception>

#include "platform/rtl/ansistring.h"

// Carries a message and a help context, and lets handlers identify an exception by C++ type or by
// class name. Each class declared through the macro overrides ClassName with its own name, and its
// InheritsFrom tests that name before asking its base, so a query climbs the chain until Exception
// answers. Catch by reference: a copy made as Exception loses the overrides.
class Exception : public std::exception {
 public:
  explicit Exception(AnsiString message, int helpContext = 0)
      : Message(std::move(message)), HelpContext(helpContext) {}
  ~Exception() override = default;

  // The pointer belongs to Message, so it lasts only as long as this object and an unchanged text.
  const char* what() const noexcept override { return Message.c_str(); }
  virtual const char* ClassName() const noexcept { return "Exception"; }
  // True when this exception's class is `name` or descends from it.
  virtual bool InheritsFrom(std::string_view name) const noexcept { return name == "Exception"; }

  AnsiString Message;
  int HelpContext = 0;
};

// Base must be declared before it is used here. The inherited constructors give a descendant the
// same arguments, help context included. The closing semicolon is left to the place of use.
#define ZOT_DECLARE_EXCEPTION(Name, Base)                                              \
  class Name : public Base {                                                          \
   public:                                                                            \
    using Base::Base;                                                                 \
    const char* ClassName() const noexcept override { return #Name; }                 \
    bool InheritsFrom(std::string_view name) const noexcept override {                \
      return name == #Name || Base::InheritsFrom(name);                               \
    }                                                                                 \
  }

// The class library's standard exceptions the system raises and catches.
ZOT_DECLARE_EXCEPTION(EAbort, Exception);
ZOT_DECLARE_EXCEPTION(EConvertError, Exception);
ZOT_DECLARE_EXCEPTION(EInvalidCast, Exception);
ZOT_DECLARE_EXCEPTION(EListError, Exception);
// Not a descendant of EListError, so a handler for that class does not catch it.
ZOT_DECLARE_EXCEPTION(EStringListError, Exception);
ZOT_DECLARE_EXCEPTION(EVariantError, Exception);
ZOT_DECLARE_EXCEPTION(EInOutError, Exception);
ZOT_DECLARE_EXCEPTION(EStreamError, Exception);
ZOT_DECLARE_EXCEPTION(EFCreateError, EStreamError);
ZOT_DECLARE_EXCEPTION(EFOpenError, EStreamError);
ZOT_DECLARE_EXCEPTION(EReadError, EStreamError);
ZOT_DECLARE_EXCEPTION(EWriteError, EStreamError);
// Handlers for EReadError and EStreamError also catch this one, so a handler of its own must come
// before theirs.
ZOT_DECLARE_EXCEPTION(EClassNotFound, EReadError);
ZOT_DECLARE_EXCEPTION(EFilerError, EStreamError);
ZOT_DECLARE_EXCEPTION(EInvalidOperation, Exception);
ZOT_DECLARE_EXCEPTION(EComponentError, Exception);
ZOT_DECLARE_EXCEPTION(EOutOfResources, Exception);
ZOT_DECLARE_EXCEPTION(EPropertyError, Exception);
ZOT_DECLARE_EXCEPTION(EIntError, Exception);
ZOT_DECLARE_EXCEPTION(EDivByZero, EIntError);
ZOT_DECLARE_EXCEPTION(ERangeError, EIntError);
ZOT_DECLARE_EXCEPTION(EIntOverflow, EIntError);
ZOT_DECLARE_EXCEPTION(EMathError, Exception);
// Belongs to the EMathError branch, while EDivByZero belongs to EIntError; no handler below
// Exception covers both.
ZOT_DECLARE_EXCEPTION(EZeroDivide, EMathError);
ZOT_DECLARE_EXCEPTION(EOverflow, EMathError);
ZOT_DECLARE_EXCEPTION(EInvalidOp, EMathError);
ZOT_DECLARE_EXCEPTION(ERegistryException, Exception);
ZOT_DECLARE_EXCEPTION(EIniFileException, Exception);
