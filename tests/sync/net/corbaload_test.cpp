// The CORBA loaders against a server over real IIOP on a loopback port
// (net_table_server, a child process): transfer in parts, partial load,
// apply, refresh and the counts of an entries table and a glossary;
// conflicts decided through the shared conflict rules; a stopped conflict
// pass that keeps only the refused rows; a server that never stops sending
// parts; a server that stops answering.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <omniORB4/CORBA.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>

#include "platform/db/engine.h"
#include "platform/db/memtable.h"
#include "platform/os/registry.h"
#include "shell/core/companylist.h"
#include "shell/dmodule.h"
#include "sync/net/corbaload.h"
#include "sync/net/netinstall.h"
#include "sync/net/sr_orbmn.h"
#include "sync/reconcile.h"
#include "tests/common/tempdir.h"
#include "tests/sync/loaderfixture.h"
#ifdef ZOT_CRSERVER
#include "tests/sync/tools/crserver/crchild.h"
#include "tests/sync/tools/crserver/crstore.h"
#endif

namespace {

int FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

// One server for the program (the ORB of a process starts once, with the
// server's address). Loads of entries tables come in parts of 2 records.
// Built twice: against net_table_server, and against the application
// server of the server tests (ZOT_CRSERVER) over a seeded store.
class Server : public ::testing::Environment {
 public:
  static inline pid_t pid = 0;
#ifdef ZOT_CRSERVER
  static inline std::unique_ptr<crstore::TServerProcess> process;
  static inline std::optional<zottest::TempDir> tmp_;
  static inline std::filesystem::path store;
  void SetUp() override {
    tmp_.emplace("zot_netload");
    store = tmp_->path();
    crstore::TStore::Create(store.string());
    crstore::TStore s(store.string());
    for (const char* user : {"7", "8", "9"}) s.AddUser(user, "", user);
    process = std::make_unique<crstore::TServerProcess>(ZOT_CRSERVER, store.string(), crstore::FreeLoopbackPort(),
                                                        std::vector<std::string>{"--load-part", "2"});
    process->Start();
    pid = process->Pid();
    static std::string init = process->Address();
    static char a0[] = "zot", a1[] = "-ORBDefaultInitRef";
    static char* argv[] = {a0, a1, init.data(), nullptr};
    TORBManager::SetOrbArguments(3, argv);
  }
  void TearDown() override {
    process.reset();
    tmp_.reset();
  }
#else
  void SetUp() override {
    const int port = FreePort();
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      dup2(out[1], 1);
      close(out[0]);
      execl(ZOT_NET_SERVER, ZOT_NET_SERVER, std::to_string(port).c_str(), "--parts", "2", nullptr);
      _exit(127);
    }
    close(out[1]);
    char buf[8] = {};
    ASSERT_GT(read(out[0], buf, 5), 0) << "the server did not start";
    close(out[0]);
    static std::string init = "corbaloc::127.0.0.1:" + std::to_string(port);
    static char a0[] = "zot", a1[] = "-ORBDefaultInitRef";
    static char* argv[] = {a0, a1, init.data(), nullptr};
    TORBManager::SetOrbArguments(3, argv);
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGCONT);
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
#endif
};

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new Server);

void Edit(TTable* t, const char* keyField, const char* key, const char* field, const char* value) {
  ASSERT_TRUE(t->Locate(keyField, Variant(AnsiString(key)), {})) << key;
  t->Edit();
  t->FieldByName(field)->SetAsString(value);
  t->Post();
}

struct NetStation {
  std::unique_ptr<TORBManager> manager;
  std::unique_ptr<TPDCorbaLoader> pd;
  std::unique_ptr<TGlsCorbaLoader> gls;
};

class NetLoaderTest : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    ++table_no_;
#ifdef ZOT_CRSERVER
    // Every user may do everything on this test's tables (owner "0": anyone's records).
    crstore::TStore store(Server::store.string());
    for (const char* user : {"7", "8", "9"})
      for (const char* table : {"ENTRIES", "GLS"})
        store.SetRight(user, AnsiString(table) + std::to_string(table_no_), "0", true, true, true, true);
#endif
    a_ = &AddStation("wsa", "Anna");
    b_ = &AddStation("wsb", "Boris");
    na_ = Net("7");
    nb_ = Net("8");
  }
  void TearDown() override {
    na_.manager->Logout();
    nb_.manager->Logout();
    LoaderTest::TearDown();
  }
  static NetStation Net(const char* user) {
    NetStation n;
    n.manager = std::make_unique<TORBManager>();
    // The log-out of the previous test is one-way: it may still be on its way.
    int code = -1;
    for (int i = 0; i < 100 && (code = n.manager->Login(user, "")) == -1; ++i) usleep(20000);
    EXPECT_EQ(code, 0);
    n.pd = std::make_unique<TPDCorbaLoader>(n.manager.get());
    n.gls = std::make_unique<TGlsCorbaLoader>(n.manager.get());
    n.pd->PartialRecNumber = n.gls->PartialRecNumber = 2;
    return n;
  }
  TPDTable* NetEntries(Station& s, NetStation& n, int user, const std::string& remote = "ENTRIES") {
    TPDTable* t = Entries(s, user);
    t->SetRemoteLoader(n.pd.get());
    t->RemoteTableName = remote + std::to_string(table_no_);
    t->RemoteYear = 2024;
    return t;
  }
  TGlsTable* NetGlossary(Station& s, NetStation& n, int user) {
    TGlsTable* t = Glossary(s, user);
    t->SetRemoteLoader(n.gls.get());
    t->RemoteTableName = "GLS" + std::to_string(table_no_);
    return t;
  }
  static int UpdRows(const AnsiString& alias, const char* name) {
    TTable u(nullptr);
    u.SetDatabaseName(alias);
    u.SetTableName(name);
    if (!u.Exists()) return 0;
    u.Open();
    return u.RecordCount();
  }

  Station *a_ = nullptr, *b_ = nullptr;
  NetStation na_, nb_;
  static inline int table_no_ = 0;
};

using M = std::map<std::string, std::string>;

class NetEntriesTest : public NetLoaderTest {
 protected:
  void SetUp() override {
    NetLoaderTest::SetUp();
    MakeEntriesFile(a_->alias, 5);
    MakeEntriesFile(b_->alias, 0);
    ta_ = NetEntries(*a_, na_, 7);
    tb_ = NetEntries(*b_, nb_, 8);
    ta_->Open();
    ta_->TransferToServer();  // three parts of 2, 2 and 1
    tb_->LoadFromServer();    // three parts again, from the server
    tb_->Open();
  }
  TPDTable *ta_ = nullptr, *tb_ = nullptr;
};

TEST_F(NetEntriesTest, TransferLoadApplyRefresh) {
  M five{{"S1", "n1"}, {"S2", "n2"}, {"S3", "n3"}, {"S4", "n4"}, {"S5", "n5"}};
  EXPECT_EQ(Contents(b_->alias, "entries.dbf", "STAMP", "NOTE"), five);
  EXPECT_EQ(tb_->ServerRecordsCount(), 5);
  EXPECT_EQ(tb_->RemoteTableNumberChanges(), 0);

  Edit(ta_, "STAMP", "S1", "NOTE", "a-edit");
  Edit(ta_, "STAMP", "S2", "NOTE", "");  // a value cleared reaches the others cleared
  ASSERT_TRUE(ta_->Locate("STAMP", Variant(AnsiString("S3")), {}));
  ta_->Delete();
  ta_->Append();
  ta_->FieldByName("NOTE")->SetAsString("a-new");
  ta_->Post();
  AnsiString added = ta_->FieldByName("STAMP")->AsString();
  ta_->SaveChanges();
  ta_->Open();
  EXPECT_EQ(ta_->ApplyToServer(), 0);
  EXPECT_EQ(UpdRows(a_->alias, "upd.dbf"), 0);
  EXPECT_EQ(tb_->ServerRecordsCount(), 5);

  EXPECT_EQ(tb_->RemoteTableNumberChanges(), 4);
  tb_->RefreshFromServer();
  if (!tb_->Active()) tb_->Open();
  M now{{"S1", "a-edit"}, {"S2", ""}, {"S4", "n4"}, {"S5", "n5"}, {std::string(added), "a-new"}};
  EXPECT_EQ(Contents(b_->alias, "entries.dbf", "STAMP", "NOTE"), now);
  EXPECT_EQ(tb_->RemoteTableNumberChanges(), 0);
}

// Both edit S2; B's apply meets the conflict, decided by the conflict
// dialog's rules with the user's choice.
TEST_F(NetEntriesTest, ConflictsDecidedBySharedRules) {
  struct Case {
    int choice;  // of the dialog's items: 0 server values, 1 local values, 2 skip
    const char* bAfter;
    const char* serverAfter;
    int updLeft;
  } cases[] = {{0, "a2", "a2", 0}, {1, "b2", "b2", 0}, {2, "b2", "a2", 1}};
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    std::string a = "a" + std::to_string(round), b = "b" + std::to_string(round);
    ++round;
    Edit(ta_, "STAMP", "S2", "NOTE", "a2");
    ta_->SaveChanges();
    ta_->Open();
    ASSERT_EQ(ta_->ApplyToServer(), 0);
    tb_->Close();
    tb_->Open();
    Edit(tb_, "STAMP", "S2", "NOTE", "b2");
    Edit(tb_, "STAMP", "S4", "NOTE", b.c_str());  // applied without conflict
    tb_->SaveChanges();
    tb_->Open();
    TReconcileDecider decider;
    int asked = 0;
    nb_.pd->OnReconcileBegin = [&] { decider.BeginReconcile(); };
    nb_.pd->OnReconcileRecord = [&](TDataSet* record, TDataSet* reconcile, bool found) {
      EXPECT_TRUE(found);
      EXPECT_EQ(reconcile->FieldByName("STAMP")->AsString(), "S2");
      decider.ReconcileRecord(record, reconcile, found,
                              [&](const TConflictPlan&, const std::vector<TCompareRow>& rows, const AnsiString&) {
                                ++asked;
                                bool shown = false;
                                for (const TCompareRow& r : rows)
                                  shown = shown || (r.Server == "a2" && r.Local == "b2");
                                EXPECT_TRUE(shown);
                                return TConflictAnswer{true, c.choice, false};
                              });
    };
    // The table reports the conflicts still waiting in its update table.
    EXPECT_EQ(tb_->ApplyToServer(), c.updLeft);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(UpdRows(b_->alias, "upd.dbf"), c.updLeft);
    EXPECT_EQ(Contents(b_->alias, "entries.dbf", "STAMP", "NOTE")["S2"], c.bAfter);
    tb_->Close();
    tb_->Open();
    ta_->RefreshFromServer();
    M got = Contents(a_->alias, "entries.dbf", "STAMP", "NOTE");
    EXPECT_EQ(got["S2"], c.serverAfter);
    EXPECT_EQ(got["S4"], b);
    if (c.updLeft) {  // the skipped row goes again: now taken as it is
      nb_.pd->OnReconcileRecord = nullptr;
      EXPECT_EQ(tb_->ApplyToServer(), 0);
      EXPECT_EQ(UpdRows(b_->alias, "upd.dbf"), 0);
      EXPECT_EQ(Contents(b_->alias, "entries.dbf", "STAMP", "NOTE")["S2"], "a2");
    }
    // Back to one state for the next case.
    Edit(ta_, "STAMP", "S2", "NOTE", a.c_str());
    ta_->SaveChanges();
    ta_->Open();
    ASSERT_EQ(ta_->ApplyToServer(), 0);
    tb_->RefreshFromServer();
    tb_->Open();
  }
}

// A stop in the conflict pass keeps the refused row only: the row the
// server applied is gone from the update table and never goes again.
TEST_F(NetEntriesTest, StopKeepsOnlyRefusedRows) {
  Edit(ta_, "STAMP", "S2", "NOTE", "a2");
  ta_->SaveChanges();
  ta_->Open();
  ASSERT_EQ(ta_->ApplyToServer(), 0);
  Edit(tb_, "STAMP", "S1", "NOTE", "b1");
  Edit(tb_, "STAMP", "S2", "NOTE", "b2");
  tb_->SaveChanges();
  tb_->Open();
  nb_.pd->OnReconcileRecord = [](TDataSet*, TDataSet* reconcile, bool) {
    reconcile->Edit();
    reconcile->FieldByName("RecAction")->SetAsInteger(qaAbort);
    reconcile->Post();
  };
  EXPECT_EQ(tb_->ApplyToServer(), 1);
  TTable upd(nullptr);
  upd.SetDatabaseName(b_->alias);
  upd.SetTableName("upd.dbf");
  upd.Open();
  ASSERT_EQ(upd.RecordCount(), 1);
  EXPECT_EQ(upd.FieldByName("STAMP")->AsString(), "S2");
  upd.Close();
  EXPECT_EQ(Contents(b_->alias, "entries.dbf", "STAMP", "NOTE")["S2"], "b2");
  ta_->RefreshFromServer();
  EXPECT_EQ(Contents(a_->alias, "entries.dbf", "STAMP", "NOTE")["S1"], "b1");
  // A changes S1 again; B's next apply must not bring back its old S1.
  ta_->Open();
  Edit(ta_, "STAMP", "S1", "NOTE", "a1");
  ta_->SaveChanges();
  ta_->Open();
  ASSERT_EQ(ta_->ApplyToServer(), 0);
  nb_.pd->OnReconcileRecord = nullptr;  // takes the server's values
  EXPECT_EQ(tb_->ApplyToServer(), 0);
  EXPECT_EQ(UpdRows(b_->alias, "upd.dbf"), 0);
  ta_->RefreshFromServer();
  M got = Contents(a_->alias, "entries.dbf", "STAMP", "NOTE");
  EXPECT_EQ(got["S1"], "a1");
  EXPECT_EQ(got["S2"], "a2");
}

#ifndef ZOT_CRSERVER
// The test server never ends a load of such a table.
TEST_F(NetLoaderTest, EndlessPartialLoadIsStopped) {
  MakeEntriesFile(a_->alias, 1);
  MakeEntriesFile(b_->alias, 0);
  std::unique_ptr<TPDTable> ta(NetEntries(*a_, na_, 7, "ENDLESS"));
  std::unique_ptr<TPDTable> tb(NetEntries(*b_, nb_, 8, "ENDLESS"));
  ta->Open();
  ta->TransferToServer();
  nb_.pd->MaxLoadParts = 5;
  try {
    tb->LoadFromServer();
    ADD_FAILURE() << "an endless load ended";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message.find("more than 5 parts"), std::string::npos) << e.Message;
  }
  EXPECT_TRUE(Contents(b_->alias, "entries.dbf", "STAMP", "NOTE").empty());
}


// Damaged replies, a damaged update table and the server's own refusal
// reach the caller as errors with their texts; a refused refresh leaves
// the local table as it was.
TEST_F(NetLoaderTest, DamagedRepliesAndRefusals) {
  MakeEntriesFile(a_->alias, 2);
  MakeEntriesFile(b_->alias, 0);
  auto message = [](const std::function<void()>& op) -> std::string {
    try {
      op();
    } catch (const Exception& e) {
      return e.what();
    }
    return "no error";
  };
  for (const char* name : {"BADREFRESH", "BADRECONCILE", "REFUSED"}) {
    std::unique_ptr<TPDTable> t(NetEntries(*a_, na_, 7, name));
    t->Open();
    t->TransferToServer();
  }
  std::unique_ptr<TPDTable> refresh(NetEntries(*b_, nb_, 8, "BADREFRESH"));
  refresh->Open();
  EXPECT_EQ(message([&] { refresh->RefreshFromServer(); }), "Refresh Packet corrupted, Refresh()");
  EXPECT_TRUE(Contents(b_->alias, "entries.dbf", "STAMP", "NOTE").empty());

  std::unique_ptr<TPDTable> refused(NetEntries(*a_, na_, 7, "REFUSED"));
  refused->Open();
  EXPECT_EQ(message([&] { refused->ServerRecordsCount(); }), "Refused by the server");

  std::unique_ptr<TPDTable> reconcile(NetEntries(*a_, na_, 7, "BADRECONCILE"));
  reconcile->Open();
  Edit(reconcile.get(), "STAMP", "S1", "NOTE", "x");
  reconcile->SaveChanges();
  reconcile->Open();
  EXPECT_EQ(message([&] { reconcile->ApplyToServer(); }), "Reconcile Packet corrupted, FillReconcileTable()");

  // An update-table row of no known change: nothing is sent.
  {
    TTable upd(nullptr);
    upd.SetDatabaseName(a_->alias);
    upd.SetTableName("upd.dbf");
    upd.Open();
    ASSERT_GT(upd.RecordCount(), 0);
    upd.First();
    upd.Edit();
    upd.FieldByName("SYNC")->SetAsInteger(5);
    upd.Post();
  }
  reconcile->Open();
  EXPECT_EQ(message([&] { reconcile->ApplyToServer(); }), "Update table corrupted (sync field), Apply()");
}

// 2,500 records go in blocks of 1000 in one reply of a glossary load.
TEST_F(NetLoaderTest, GlossaryLoadOfManyRecords) {
  std::vector<std::string> codes;
  for (int i = 0; i < 2500; ++i) codes.push_back(std::to_string(100000 + i));
  {
    TTable t(nullptr);
    MakeGlossaryFile(a_->alias, {});
    t.SetDatabaseName(a_->alias);
    t.SetTableName("gls.db");
    t.Open();
    dbe::Transaction tx;  // one commit for all
    tx.Join(t.Handle()->GetTable().shared_from_this());
    for (const std::string& c : codes) t.AppendRecord({Variant(AnsiString(c)), Variant(AnsiString("n" + c))});
    tx.Commit();
  }
  MakeGlossaryFile(b_->alias, {});
  std::unique_ptr<TGlsTable> ga(NetGlossary(*a_, na_, 7));
  std::unique_ptr<TGlsTable> gb(NetGlossary(*b_, nb_, 8));
  na_.gls->PartialRecNumber = 1000;
  ga->Open();
  ga->TransferToServer();
  gb->LoadFromServer();
  M got = Contents(b_->alias, "gls.db", "CODE", "NAME");
  ASSERT_EQ(got.size(), 2500u);
  EXPECT_EQ(got["100000"], "n100000");
  EXPECT_EQ(got["101000"], "n101000");
  EXPECT_EQ(got["102499"], "n102499");
}
#endif

TEST_F(NetLoaderTest, GlossaryTransferLoadApplyRefreshAndInsertConflict) {
  MakeGlossaryFile(a_->alias, {"A", "B", "C"});
  MakeGlossaryFile(b_->alias, {});
  std::unique_ptr<TGlsTable> ga(NetGlossary(*a_, na_, 7));
  std::unique_ptr<TGlsTable> gb(NetGlossary(*b_, nb_, 8));
  ga->Open();
  ga->TransferToServer();
  gb->LoadFromServer();
  gb->Open();
  EXPECT_EQ(Contents(b_->alias, "gls.db", "CODE", "NAME"), (M{{"A", "name A"}, {"B", "name B"}, {"C", "name C"}}));
  EXPECT_EQ(gb->ServerRecordsCount(), 3);

  Edit(ga.get(), "CODE", "A", "NAME", "a-edit");
  ASSERT_TRUE(ga->Locate("CODE", Variant(AnsiString("C")), {}));
  ga->Delete();
  ga->AppendRecord({Variant(AnsiString("D")), Variant(AnsiString("from a"))});
  ga->SaveChanges();
  ga->Open();
  EXPECT_EQ(ga->ApplyToServer(), 0);
  EXPECT_EQ(gb->RemoteTableNumberChanges(), 3);

  // B adds D too, unaware of A's: a conflict of an insert, decided without
  // a dialog as the restore: B's record goes, the server's comes by refresh.
  gb->AppendRecord({Variant(AnsiString("D")), Variant(AnsiString("from b"))});
  gb->SaveChanges();
  gb->Open();
  EXPECT_EQ(gb->ApplyToServer(), 0);
  EXPECT_EQ(UpdRows(b_->alias, "glsupd.db"), 0);
  EXPECT_EQ(Contents(b_->alias, "gls.db", "CODE", "NAME").count("D"), 0u);
  gb->RefreshFromServer();
  EXPECT_EQ(Contents(b_->alias, "gls.db", "CODE", "NAME"), (M{{"A", "a-edit"}, {"B", "name B"}, {"D", "from a"}}));
}

// A glossary keyed by two fields: both go as key fields, and a refresh
// finds its record by both.
TEST_F(NetLoaderTest, GlossaryWithTwoKeyFields) {
  auto make = [](const AnsiString& alias, bool rows) {
    TTable t(nullptr);
    t.SetDatabaseName(alias);
    t.SetTableName("gls2.db");
    t.SetTableType(ttParadox);
    t.FieldDefs().Add("CODE", ftString, 8, true);
    t.FieldDefs().Add("SUB", ftInteger, 0, true);
    t.FieldDefs().Add("NAME", ftString, 20);
    t.FieldDefs().Add("USERID", ftString, 10);
    t.FieldDefs().Add("OWNER", ftString, 10);
    t.FieldDefs().Add("SYNC", ftSmallint);
    t.IndexDefs().Add("", "CODE;SUB", {ixPrimary});
    t.CreateTable();
    if (!rows) return;
    t.Open();
    for (int sub : {1, 2})
      t.AppendRecord({Variant(AnsiString("K")), Variant(sub), Variant(AnsiString("k" + std::to_string(sub))),
                      Variant(AnsiString("")), Variant(AnsiString("7"))});
  };
  make(a_->alias, true);
  make(b_->alias, false);
  auto open = [&](Station& s, NetStation& n, int user) {
    TGlsTable* t = NetGlossary(s, n, user);
    t->SetTableName("gls2.db");
    t->SetKeyFieldNames("CODE;SUB");
    t->UpdTableName = "gls2upd.db";
    return std::unique_ptr<TGlsTable>(t);
  };
  std::unique_ptr<TGlsTable> ga = open(*a_, na_, 7), gb = open(*b_, nb_, 8);
  ga->Open();
  ga->TransferToServer();
  gb->LoadFromServer();
  ASSERT_TRUE(ga->Locate("CODE;SUB", VarArrayOf({Variant(AnsiString("K")), Variant(2)}), {}));
  ga->Edit();
  ga->FieldByName("NAME")->SetAsString("second");
  ga->Post();
  ga->SaveChanges();
  ga->Open();
  EXPECT_EQ(ga->ApplyToServer(), 0);
  gb->Open();
  gb->RefreshFromServer();
  if (!gb->Active()) gb->Open();
  std::map<int, std::string> got;
  for (gb->First(); !gb->Eof(); gb->Next())
    got[gb->FieldByName("SUB")->AsInteger()] = gb->FieldByName("NAME")->AsString();
  EXPECT_EQ(got, (std::map<int, std::string>{{1, "k1"}, {2, "second"}}));
}

#ifndef ZOT_CRSERVER
TEST_F(NetLoaderTest, RightsFromTheServer) {
  MakeEntriesFile(a_->alias, 0);
  std::unique_ptr<TPDTable> t(NetEntries(*a_, na_, 7));
  t->Open();
  t->ReceiveUserRights();
  TTableRightsList* l = t->TableRightsList();
  ASSERT_EQ(l->Count(), 2);  // "x9" is no owner id
  int rights = 0;
  EXPECT_TRUE(l->FindByUserID(7, rights));
  EXPECT_EQ(rights, 1 + 2 + 4);
}


// A network task's manager: its time-outs and both loaders' values from
// the registry (a missing value and one of -1 written back with the
// default), the loaders handed out for the host services.
TEST_F(NetLoaderTest, NetworkTaskTakesRegistrySettings) {
  // Parts of 20,000 records need messages far above omniORB's 2 MB.
  TORBManager().InitORB();
  EXPECT_GE(omniORB::giopMaxMsgSize(), 256u << 20);
  setenv("ZOT_MACHINE_REGISTRY", Path("machine.txt").c_str(), 1);
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Ordwin Systems\\ZOT-Accounting\\7.0\\CORBASettings", true));
    reg.WriteInteger("GlsLoaderConnTimeout", 7);
    reg.WriteInteger("PDLoaderPartialRecNumber", -1);
    reg.WriteInteger("ActiveServerReceiveTimeout", 5);
  }
  TCompanyItem task;
  task.Type = ctNetwork;
  std::unique_ptr<TNetworkManager> m = MakeTaskManager(task, DataModule1 ? DataModule1->SharedDBase : nullptr);
  auto* net = dynamic_cast<TNetworkTask*>(m.get());
  ASSERT_NE(net, nullptr);
  EXPECT_EQ(net->ReceiveTimeout, 5u);
  EXPECT_EQ(net->ConnectionTimeout, 30u);
  EXPECT_EQ(net->GlsLoader->ConnectionTimeout, 7);
  EXPECT_EQ(net->GlsLoader->ReceiveTimeout, 180);
  EXPECT_EQ(net->PDLoader->PartialRecNumber, 20000);
  EXPECT_EQ(net->PDLoader->SendTimeout, 60);
  EXPECT_EQ(net->EntriesLoader(), net->PDLoader.get());
  EXPECT_EQ(net->GlossaryLoader(), net->GlsLoader.get());
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Ordwin Systems\\ZOT-Accounting\\7.0\\CORBASettings", false));
  EXPECT_EQ(reg.ReadInteger("PDLoaderPartialRecNumber"), 20000);
  EXPECT_EQ(reg.ReadInteger("GlsLoaderReceiveTimeout"), 180);
  unsetenv("ZOT_MACHINE_REGISTRY");
}
#endif

// A server that stops answering: the operation ends with the ORB's
// exception name after the loader's time-out, never hangs.
TEST_F(NetLoaderTest, LostServerGivesMessage) {
  MakeEntriesFile(a_->alias, 2);
  // The table goes to the server with the usual time-outs.
  std::unique_ptr<TPDTable> t(NetEntries(*a_, na_, 7));
  t->Open();
  t->TransferToServer();
  EXPECT_EQ(t->ServerRecordsCount(), 2);
  t->Close();
  // A manager and a loader with short time-outs (not so short that a busy
  // machine misses them while the server answers).
  TORBManager m;
  m.ReceiveTimeout = 3;
  m.ConnectionTimeout = 3;
  ASSERT_EQ(m.Login("9", ""), 0);
  TPDCorbaLoader loader(&m);
  loader.ReceiveTimeout = 3;
  loader.ConnectionTimeout = 3;
  t->SetRemoteLoader(&loader);
  t->Open();
  kill(Server::pid, SIGSTOP);
  int status = 0;
  ASSERT_EQ(waitpid(Server::pid, &status, WUNTRACED), Server::pid);  // stopped for sure
  auto start = std::chrono::steady_clock::now();
  AnsiString message;
  try {
    t->ServerRecordsCount();
  } catch (const Exception& e) {
    message = e.what();
  }
  kill(Server::pid, SIGCONT);
  EXPECT_EQ(message, "TIMEOUT");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  // The server answers again.
  t->Close();
  t->SetRemoteLoader(na_.pd.get());
  t->Open();
  EXPECT_EQ(t->ServerRecordsCount(), 2);
  m.Logout();
}

}  // namespace
