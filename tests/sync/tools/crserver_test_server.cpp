// The application server the network-mode client is tested against: a
// plain omniORB program serving the session object over IIOP on a loopback
// port. So far it answers log-in and log-out, the users list, the shared
// settings (in memory) and the connection probe; the table objects are not
// served yet.
//
//   crserver_test_server PORT USERS_FILE
//
// USERS_FILE holds one user a line: name;password;id[;disabled]. It is read
// at every log-in; a file that cannot be read answers -5. Prints "READY"
// on standard output once it accepts requests.
#include <omniORB4/CORBA.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "crserver.hh"

namespace {

// Keeps one Session servant under a fixed object id and runs the ORB around it. Log-in and the
// users list each parse the users file afresh, so edits to it count without a restart, while
// logged-in ids, the session counter and settings live in Session and vanish with the process.
// Log-in adds an id to the active set and log-out removes it, both under the same mutex. Settings
// share one map of section to key to text: typed writes format into it and typed reads parse back.
struct User {
  std::string name, password, id;
  bool disabled = false;
};

// Appends to out, so callers pass an empty vector. One line with under three fields fails the
// whole read: "Ann;;7" is accepted with an empty password, but "Ann;pw;" yields only two parts and
// is refused.
bool ReadUsers(const std::string& path, std::vector<User>& out) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<std::string> parts;
    std::stringstream ss(line);
    std::string part;
    while (std::getline(ss, part, ';')) parts.push_back(part);
    if (parts.size() < 3) return false;
    out.push_back(User{parts[0], parts[1], parts[2], parts.size() > 3 && parts[3] == "disabled"});
  }
  return true;
}

class Session : public POA_CRServer::ZActiveSyncServer {
 public:
  explicit Session(std::string usersFile) : users_file_(std::move(usersFile)) {}

  void Login(CRServer::LoginZActiveSyncServerObject& obj) override {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<User> users;
    if (!ReadUsers(users_file_, users)) {
      obj.Result = -5;
      return;
    }
    const User* found = nullptr;
    // The scan does not stop at a match, so the last of several lines with the same name wins.
    for (const User& u : users)
      if (u.name == obj.UserName.in()) found = &u;
    // The order decides which code is reported: a disabled user gets -2 whatever the password, and
    // a wrong password gives -3 even if that user is already logged in.
    if (!found) {
      obj.Result = -4;
    } else if (found->disabled) {
      obj.Result = -2;
    } else if (found->password != obj.Password.in()) {
      obj.Result = -3;
    } else if (active_.count(found->id)) {
      obj.Result = -1;
    } else {
      // Keyed by id, not name, so two names sharing an id cannot be logged in together.
      active_.insert(found->id);
      obj.UserID = CORBA::string_dup(found->id.c_str());
      // Only a successful log-in advances the counter; the first one gets "S1".
      obj.SessionID = CORBA::string_dup(("S" + std::to_string(++sessions_)).c_str());
      obj.Result = 0;
    }
  }
  void Logout(const CRServer::LoginZActiveSyncServerObject& obj) override {
    std::lock_guard<std::mutex> lock(mu_);
    // Only UserID matters here; an id that is not active is ignored.
    active_.erase(obj.UserID.in());
  }
  void GetUsers(CRServer::GetUsersZActiveSyncServerObject& obj) override {
    std::vector<User> users;
    if (!ReadUsers(users_file_, users)) throw CRServer::ZActiveSyncServer::ZActiveSyncServerException("Users unreadable");
    obj.Users.length(static_cast<CORBA::ULong>(users.size()));
    for (CORBA::ULong i = 0; i < users.size(); ++i) {
      obj.Users[i].UserName = CORBA::string_dup(users[i].name.c_str());
      obj.Users[i].UserID = CORBA::string_dup(users[i].id.c_str());
    }
  }

  // Shared settings, kept in memory.
  void SectionExistsN(const char* s, CORBA::Boolean& b) override { b = settings_.count(s) != 0; }
  void ValueExistsN(const char* s, const char* k, CORBA::Boolean& b) override {
    auto it = settings_.find(s);
    b = it != settings_.end() && it->second.count(k);
  }
  void EraseSectionN(const char* s) override { settings_.erase(s); }
  void DeleteKeyN(const char* s, const char* k) override { settings_[s].erase(k); }
  void ReadSectionsN(CRServer::Strings& out) override {
    out.length(0);
    for (auto& [name, values] : settings_) Append(out, name);
  }
  void ReadSectionValuesN(const char* s, CRServer::Strings& out) override {
    out.length(0);
    for (auto& [k, v] : settings_[s]) Append(out, k + "=" + v);
  }
  // When the section or key is missing, v stays untouched, so the caller's own value comes back as
  // the default. The other typed reads do the same.
  void ReadIntegerN(const char* s, const char* k, CORBA::Long& v) override {
    if (const std::string* t = Find(s, k)) v = std::stoi(*t);
  }
  void ReadDoubleN(const char* s, const char* k, CORBA::Double& v) override {
    if (const std::string* t = Find(s, k)) v = std::stod(*t);
  }
  void ReadBoolN(const char* s, const char* k, CORBA::Boolean& v) override {
    if (const std::string* t = Find(s, k)) v = *t == "1";
  }
  void ReadStringN(const char* s, const char* k, char*& v) override {
    if (const std::string* t = Find(s, k)) {
      // The incoming string belongs to this call and must be freed before it is replaced, but only
      // once a stored value is found.
      CORBA::string_free(v);
      v = CORBA::string_dup(t->c_str());
    }
  }
  void ReadDateN(const char* s, const char* k, CRServer::TimeStamp& v) override {
    // Time comes first, matching WriteDateN: Time 500 and Date 20 are stored as "500,20".
    if (const std::string* t = Find(s, k)) std::sscanf(t->c_str(), "%d,%d", &v.Time, &v.Date);
  }
  void WriteIntegerN(const char* s, const char* k, CORBA::Long v) override { settings_[s][k] = std::to_string(v); }
  void WriteDoubleN(const char* s, const char* k, CORBA::Double v) override {
    char buf[64];
    // Seventeen significant digits let a double read back exactly; 0.1 is stored as
    // 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "%.17g", v);
    settings_[s][k] = buf;
  }
  void WriteBoolN(const char* s, const char* k, CORBA::Boolean v) override { settings_[s][k] = v ? "1" : "0"; }
  void WriteStringN(const char* s, const char* k, const char* v) override { settings_[s][k] = v; }
  void WriteDateN(const char* s, const char* k, const CRServer::TimeStamp& v) override {
    settings_[s][k] = std::to_string(v.Time) + "," + std::to_string(v.Date);
  }
  CORBA::Long CheckConnection(CORBA::Long probe) override { return probe; }

 private:
  static void Append(CRServer::Strings& out, const std::string& s) {
    CORBA::ULong n = out.length();
    out.length(n + 1);
    out[n] = CORBA::string_dup(s.c_str());
  }
  // Unlike operator[], a lookup here never creates a section or key. The pointer refers into the
  // map, so use it before that entry is erased.
  const std::string* Find(const char* s, const char* k) {
    auto it = settings_.find(s);
    if (it == settings_.end()) return nullptr;
    auto jt = it->second.find(k);
    return jt == it->second.end() ? nullptr : &jt->second;
  }

  std::string users_file_;
  std::mutex mu_;
  std::set<std::string> active_;
  int sessions_ = 0;
  std::map<std::string, std::map<std::string, std::string>> settings_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: crserver_test_server PORT USERS_FILE\n");
    return 2;
  }
  std::string endpoint = std::string("giop:tcp:127.0.0.1:") + argv[1];
  const char* orbArgs[] = {argv[0], "-ORBendPoint", endpoint.c_str(), nullptr};
  // Counts the three real arguments, not the closing null pointer.
  int orbArgc = 3;
  try {
    CORBA::ORB_var orb = CORBA::ORB_init(orbArgc, const_cast<char**>(orbArgs));
    // The INS POA: objects reachable as corbaloc::host:port/<object id>.
    CORBA::Object_var poaObj = orb->resolve_initial_references("omniINSPOA");
    PortableServer::POA_var poa = PortableServer::POA::_narrow(poaObj);
    auto* session = new Session(argv[2]);
    PortableServer::ObjectId_var id = PortableServer::string_to_ObjectId("ZActiveSyncServerObject");
    poa->activate_object_with_id(id, session);
    // The POA took its own reference on activation; dropping this one leaves it the servant's sole
    // owner.
    session->_remove_ref();
    // A POA manager starts out holding requests, so it must be activated before READY is printed.
    poa->the_POAManager()->activate();
    std::printf("READY\n");
    // Piped output is buffered and run() blocks, so without the flush a waiting parent might not
    // see READY.
    std::fflush(stdout);
    orb->run();
  } catch (const CORBA::Exception& e) {
    std::fprintf(stderr, "crserver_test_server: %s\n", e._name());
    return 1;
  }
  return 0;
}
