// TORBManager over omniORB.
#include "sync/net/sr_orbmn.h"

#include <omniORB4/CORBA.h>

#include <cstring>
#include <vector>

#include "crserver.hh"
#include "platform/os/registry.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/variant.h"

namespace {

// One ORB per process, initialised by the first manager that needs it.
CORBA::ORB_ptr g_orb = CORBA::ORB::_nil();
// Holds the caller's pointers, not copies of the texts, so the argument array's strings must stay
// alive until InitORB has run.
std::vector<char*> g_args;

}  // namespace

// Keeps the session object's reference for the life of the manager. Logout does not drop it, so a
// later Login goes through the same reference.
struct TORBManager::Impl {
  CRServer::ZActiveSyncServer_var Server;
  bool OrbInitialised = false;

  // Resolves the server on first use and returns the cached reference afterwards. The pointer is
  // borrowed: Server still owns it, and callers must not release it. When resolving throws, Server
  // stays nil and the next request tries again from the start.
  CRServer::ZActiveSyncServer_ptr Get(TORBManager* m) {
    if (CORBA::is_nil(Server)) {
      m->InitORB();
      CORBA::Object_var obj = g_orb->resolve_initial_references("ZActiveSyncServerObject");
      // Time-outs are properties of the reference: every request made on
      // it, the first connection included, is bounded by them.
      omniORB::setClientConnectTimeout(static_cast<CORBA::ULong>(m->ConnectionTimeout * 1000));
      // An unchecked narrow asks the server nothing about the object's type, so an unreachable
      // server shows up at the first real request rather than here.
      CRServer::ZActiveSyncServer_var s = CRServer::ZActiveSyncServer::_unchecked_narrow(obj);
      if (CORBA::is_nil(s)) throw Exception("No connection");
      // omniORB counts in milliseconds: a ReceiveTimeout of 60 becomes 60000. The value is read
      // just once, when the reference is made; changing the member later has no effect on a cached
      // reference.
      omniORB::setClientCallTimeout(s, static_cast<CORBA::ULong>(m->ReceiveTimeout * 1000));
      // Ownership moves to the cache only after the call time-out is set, so no cached reference
      // is without its limit.
      Server = s._retn();
    }
    return Server.in();
  }
};

namespace {

// Runs a server request, turning the server's exception into Exception with
// its text and any other CORBA exception into Exception with its name.
template <class F>
auto Call(F&& f) -> decltype(f()) {
  // The server's own exception is also a CORBA::Exception, so its handler has to come first or its
  // text would be lost to the bare name. An Exception such as "No connection" from Get passes
  // through unchanged.
  try {
    return f();
  } catch (const CRServer::ZActiveSyncServer::ZActiveSyncServerException& e) {
    throw Exception(AnsiString(e.s.in()));
  } catch (const CORBA::Exception& e) {
    throw Exception(AnsiString(e._name()));
  }
}

CRServer::TimeStamp ToStamp(TDateTime v) {
  TTimeStamp t = DateTimeToTimeStamp(v);
  CRServer::TimeStamp s;
  s.Time = t.Time;
  s.Date = t.Date;
  return s;
}

}  // namespace

TORBManager::TORBManager() : impl_(std::make_unique<Impl>()) {}
TORBManager::~TORBManager() = default;

void TORBManager::SetOrbArguments(int argc, char** argv) {
  g_args.assign(argv, argv + argc);
}

// The ORB is shared by the whole process: once it exists, later calls return at once, and
// arguments set after that are not used. OrbInitialised becomes true only in the manager that
// created it.
void TORBManager::InitORB() {
  if (!CORBA::is_nil(g_orb)) return;
  std::vector<char*> args = g_args;
  char name[] = "zot";
  if (args.empty()) args.push_back(name);
  // A load or transfer part of 20,000 records is far above omniORB's
  // default message size of 2 MB: 256 MB unless the command line says.
  static char maxOpt[] = "-ORBgiopMaxMsgSize", maxValue[] = "268435456";
  bool maxGiven = false;
  // A limit given on the command line wins over the built-in one. With no arguments set, the list
  // becomes zot, -ORBgiopMaxMsgSize, 268435456, and argc is 3.
  for (char* a : args) maxGiven = maxGiven || (a && std::strcmp(a, maxOpt) == 0);
  if (!maxGiven) {
    args.push_back(maxOpt);
    args.push_back(maxValue);
  }
  // Counted before the closing null is added, since argc must not include it. ORB_init may remove
  // the options it recognises, which touches only this local list and leaves g_args whole.
  int argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  g_orb = CORBA::ORB_init(argc, args.data());
  impl_->OrbInitialised = true;
}

void TORBManager::CheckConnection() {
  CRServer::ZActiveSyncServer_ptr s = nullptr;
  try {
    s = impl_->Get(this);
    // The "No connection" raised here is not a CORBA exception, so the handler below does not
    // catch it and it reaches the caller with its text.
    if (s->CheckConnection(999) != 999) throw Exception("No connection");
  } catch (const CORBA::Exception& e) {
    throw Exception(AnsiString(e._name()));
  }
}

// Returns -1 without asking the server when already logged in; otherwise the server's result,
// where only 0 changes the manager's state. The name, password and both ids are kept because
// Logout sends them back.
int TORBManager::Login(AnsiString userName, AnsiString password) {
  if (LoggedIn) return -1;
  return Call([&] {
    InitORB();
    CRServer::LoginZActiveSyncServerObject_var obj = new CRServer::LoginZActiveSyncServerObject;
    // The string members free what they hold, so each gets its own duplicate instead of a pointer
    // into an AnsiString or a literal.
    obj->UserName = CORBA::string_dup(userName.c_str());
    obj->Password = CORBA::string_dup(password.c_str());
    obj->UserID = CORBA::string_dup("");
    obj->SessionID = CORBA::string_dup("");
    // Preset to a failure value, so a reply that leaves Result untouched is not taken for a login.
    obj->Result = -1;
    obj->ServerDateTime.Time = 0;
    obj->ServerDateTime.Date = 0;
    impl_->Get(this)->Login(obj.inout());
    int result = obj->Result;
    if (result == 0) {
      UserName = userName;
      Password = password;
      UserID = obj->UserID.in();
      SessionID = obj->SessionID.in();
      LoggedIn = true;
    }
    return result;
  });
}

void TORBManager::Logout() {
  if (!LoggedIn) return;
  try {
    CRServer::LoginZActiveSyncServerObject_var obj = new CRServer::LoginZActiveSyncServerObject;
    obj->UserName = CORBA::string_dup(UserName.c_str());
    obj->Password = CORBA::string_dup(Password.c_str());
    obj->UserID = CORBA::string_dup(UserID.c_str());
    obj->SessionID = CORBA::string_dup(SessionID.c_str());
    obj->Result = -1;
    obj->ServerDateTime.Time = 0;
    obj->ServerDateTime.Date = 0;
    impl_->Get(this)->Logout(obj.in());
  } catch (...) {
    // One-way: nothing to report; the manager is logged out in any case.
  }
  // Placed after the try block so that the state is cleared even when the server could not be
  // reached; a new Login is then possible.
  LoggedIn = false;
  UserName.clear();
  Password.clear();
  UserID.clear();
  SessionID.clear();
}

void TORBManager::GetUsers(Variant& users) {
  Call([&] {
    CRServer::GetUsersZActiveSyncServerObject_var obj = new CRServer::GetUsersZActiveSyncServerObject;
    impl_->Get(this)->GetUsers(obj.inout());
    const int n = static_cast<int>(obj->Users.length());
    // With no users the caller's variant stays as it was passed in; an upper bound of -1 is never
    // used to create an array.
    if (n == 0) return;
    // Bounds come in low and high pairs, rows first: three users give rows 0 to 2, with the name
    // in column 0 and the id in column 1.
    users = VarArrayCreate({0, n - 1, 0, 1}, varVariant);
    for (int i = 0; i < n; ++i) {
      VarArrayPut(users, Variant(AnsiString(obj->Users[i].UserName.in())), {i, 0});
      VarArrayPut(users, Variant(AnsiString(obj->Users[i].UserID.in())), {i, 1});
    }
  });
}

bool TORBManager::SectionExistsN(AnsiString section) {
  return Call([&] {
    CORBA::Boolean b = false;
    impl_->Get(this)->SectionExistsN(section.c_str(), b);
    return static_cast<bool>(b);
  });
}

bool TORBManager::ValueExistsN(AnsiString section, AnsiString ident) {
  return Call([&] {
    CORBA::Boolean b = false;
    impl_->Get(this)->ValueExistsN(section.c_str(), ident.c_str(), b);
    return static_cast<bool>(b);
  });
}

void TORBManager::EraseSectionN(AnsiString section) {
  Call([&] { impl_->Get(this)->EraseSectionN(section.c_str()); });
}

void TORBManager::DeleteKeyN(AnsiString section, AnsiString ident) {
  Call([&] { impl_->Get(this)->DeleteKeyN(section.c_str(), ident.c_str()); });
}

void TORBManager::ReadSectionsN(TStrings* list) {
  Call([&] {
    CRServer::Strings_var s = new CRServer::Strings;
    impl_->Get(this)->ReadSectionsN(s.inout());
    // Names are added to what the list already holds; it is not cleared here. The loop starts
    // after the request has succeeded, so a failed one leaves the list untouched.
    for (CORBA::ULong i = 0; i < s->length(); ++i) list->Add(AnsiString(s[i].in()));
  });
}

void TORBManager::ReadSectionValuesN(AnsiString section, TStrings* list) {
  Call([&] {
    CRServer::Strings_var s = new CRServer::Strings;
    impl_->Get(this)->ReadSectionValuesN(section.c_str(), s.inout());
    for (CORBA::ULong i = 0; i < s->length(); ++i) list->Add(AnsiString(s[i].in()));
  });
}

void TORBManager::ReadIntegerN(AnsiString section, AnsiString ident, long& value, long def) {
  Call([&] {
    // The default travels to the server in the same parameter that brings the answer back. The
    // caller's value is assigned only after the call returns, so on an exception it keeps its old
    // content. The other typed reads work the same way.
    CORBA::Long v = static_cast<CORBA::Long>(def);
    impl_->Get(this)->ReadIntegerN(section.c_str(), ident.c_str(), v);
    value = v;
  });
}

void TORBManager::ReadDoubleN(AnsiString section, AnsiString ident, double& value, double def) {
  Call([&] {
    CORBA::Double v = def;
    impl_->Get(this)->ReadDoubleN(section.c_str(), ident.c_str(), v);
    value = v;
  });
}

void TORBManager::ReadBoolN(AnsiString section, AnsiString ident, bool& value, bool def) {
  Call([&] {
    CORBA::Boolean v = def;
    impl_->Get(this)->ReadBoolN(section.c_str(), ident.c_str(), v);
    value = v;
  });
}

void TORBManager::ReadStringN(AnsiString section, AnsiString ident, AnsiString& value, AnsiString def) {
  Call([&] {
    CORBA::String_var v = CORBA::string_dup(def.c_str());
    // inout() lets the call replace the string; the String_var then frees whichever buffer it ends
    // up holding.
    impl_->Get(this)->ReadStringN(section.c_str(), ident.c_str(), v.inout());
    value = v.in();
  });
}

void TORBManager::ReadDateN(AnsiString section, AnsiString ident, TDateTime& value, TDateTime def) {
  Call([&] {
    // The default passes through the time stamp too, so even when the server leaves it unchanged
    // it comes back with millisecond precision.
    CRServer::TimeStamp v = ToStamp(def);
    impl_->Get(this)->ReadDateN(section.c_str(), ident.c_str(), v);
    TTimeStamp t;
    t.Time = v.Time;
    t.Date = v.Date;
    value = TimeStampToDateTime(t);
  });
}

void TORBManager::WriteIntegerN(AnsiString section, AnsiString ident, long value) {
  // A CORBA Long has 32 bits, so the value must fit that range even where long is wider.
  Call([&] { impl_->Get(this)->WriteIntegerN(section.c_str(), ident.c_str(), static_cast<CORBA::Long>(value)); });
}

void TORBManager::WriteDoubleN(AnsiString section, AnsiString ident, double value) {
  Call([&] { impl_->Get(this)->WriteDoubleN(section.c_str(), ident.c_str(), value); });
}

void TORBManager::WriteBoolN(AnsiString section, AnsiString ident, bool value) {
  Call([&] { impl_->Get(this)->WriteBoolN(section.c_str(), ident.c_str(), value); });
}

void TORBManager::WriteStringN(AnsiString section, AnsiString ident, AnsiString value) {
  Call([&] { impl_->Get(this)->WriteStringN(section.c_str(), ident.c_str(), value.c_str()); });
}

void TORBManager::WriteDateN(AnsiString section, AnsiString ident, TDateTime value) {
  Call([&] { impl_->Get(this)->WriteDateN(section.c_str(), ident.c_str(), ToStamp(value)); });
}

bool TORBManager::lorsLoadIfNecessary(const AnsiString) { return true; }
bool TORBManager::lorsLoadIfNotExist(const AnsiString) { return true; }
bool TORBManager::lorsLoadIfUpdated(const AnsiString) { return true; }
bool TORBManager::lorsLoadOnceIfUpdated(const AnsiString) { return true; }
bool TORBManager::lorsLoadAlways(const AnsiString) { return true; }
bool TORBManager::lorsFileExists(const AnsiString) { return true; }

// Has to run before the manager's first request, because the time-outs are read when the server
// reference is made. If the key cannot be opened, the manager keeps the values it already has.
void ApplyCorbaSettings(TORBManager* manager) {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  if (!reg.OpenKey("\\Software\\Ordwin Systems\\ZOT-Accounting\\7.0\\CORBASettings", true)) return;
  auto read = [&](const char* name, int def) {
    // Treats -1 like a missing value: a stored ActiveServerReceiveTimeout of -1 is overwritten
    // with 60, and 60 is returned.
    if (!reg.ValueExists(name) || reg.ReadInteger(name) == -1) {
      reg.WriteInteger(name, def);
      return def;
    }
    return reg.ReadInteger(name);
  };
  manager->ConnectionTimeout = static_cast<unsigned long>(read("ActiveServerConnTimeout", 30));
  manager->SendTimeout = static_cast<unsigned long>(read("ActiveServerSendTimeout", 30));
  manager->ReceiveTimeout = static_cast<unsigned long>(read("ActiveServerReceiveTimeout", 60));
}

ZOT_CLASS_INFO(TORBManager) {}
