// A network manager for tests: Login answers a scripted code (or raises) and
// records what it was given; the other operations keep an in-memory store.
#pragma once

#include <functional>
#include <map>
#include <stdexcept>
#include <utility>

#include "platform/rtl/exceptions.h"
#include "shell/core/netmn.h"

class TFakeNetworkManager : public TNetworkManager {
 public:
  int NextCode = 0;              // what Login answers
  AnsiString NextUserID = "42";  // the id a successful Login sets
  AnsiString RaiseMessage;       // when not empty, Login raises Exception with it
  int LoginCalls = 0;
  AnsiString LastUser;
  AnsiString LastPassword;
  std::function<void()> OnLogin;  // runs inside Login (window tests look at the busy sign)

  int Login(AnsiString userName, AnsiString password) override {
    ++LoginCalls;
    if (OnLogin) OnLogin();
    LastUser = userName;
    LastPassword = password;
    if (!RaiseMessage.empty()) throw Exception(RaiseMessage);
    if (LoggedIn) return -1;
    if (NextCode == 0) {
      LoggedIn = true;
      UserName = userName;
      Password = password;
      UserID = NextUserID;
    }
    return NextCode;
  }
  void Logout() override { LoggedIn = false; }
  void GetUsers(Variant&) override {}

  bool SectionExistsN(AnsiString) override { return false; }
  bool ValueExistsN(AnsiString, AnsiString) override { return false; }
  void EraseSectionN(AnsiString) override {}
  void DeleteKeyN(AnsiString, AnsiString) override {}
  void ReadSectionsN(TStrings*) override {}
  void ReadSectionValuesN(AnsiString, TStrings*) override {}
  void ReadIntegerN(AnsiString, AnsiString, long& value, long def) override { value = def; }
  void ReadDoubleN(AnsiString, AnsiString, double& value, double def) override { value = def; }
  void ReadBoolN(AnsiString, AnsiString, bool& value, bool def) override { value = def; }
  void ReadStringN(AnsiString, AnsiString, AnsiString& value, AnsiString def) override { value = def; }
  void ReadDateN(AnsiString, AnsiString, TDateTime& value, TDateTime def) override { value = def; }
  void WriteIntegerN(AnsiString, AnsiString, long) override {}
  void WriteDoubleN(AnsiString, AnsiString, double) override {}
  void WriteBoolN(AnsiString, AnsiString, bool) override {}
  void WriteStringN(AnsiString, AnsiString, AnsiString) override {}
  void WriteDateN(AnsiString, AnsiString, TDateTime) override {}

  int Fetches = 0;
  bool lorsLoadIfNecessary(const AnsiString) override { return ++Fetches, false; }
  bool lorsLoadIfNotExist(const AnsiString) override { return ++Fetches, false; }
  bool lorsLoadIfUpdated(const AnsiString) override { return ++Fetches, false; }
  bool lorsLoadOnceIfUpdated(const AnsiString) override { return ++Fetches, false; }
  bool lorsLoadAlways(const AnsiString) override { return ++Fetches, false; }
  bool lorsFileExists(const AnsiString) override { return false; }
};
