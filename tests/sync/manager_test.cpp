// The file-server manager: log-in codes, the users array, rights from the
// shared table "rights" (cached per table by the loader), remote settings.
#include <filesystem>

#include "comps/tables/clrights.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/variant.h"
#include "tests/sync/loaderfixture.h"

namespace {

class ManagerTest : public LoaderTest {};

TEST_F(ManagerTest, LoginCodes) {
  TFileServerManager m(nullptr, SharedDir());
  EXPECT_EQ(m.Login("nobody", ""), lcUnknownUser);
  EXPECT_EQ(m.Login("ANNA", "x"), lcBadPassword);
  EXPECT_FALSE(m.LoggedIn);
  EXPECT_EQ(m.Login("ANNA", ""), lcOk);  // names without regard to case
  EXPECT_EQ(m.UserName, "Anna");
  EXPECT_EQ(m.UserID, "7");
  EXPECT_EQ(m.Login("Boris", ""), lcAlreadyActive);
  EXPECT_EQ(m.UserID, "7");
  m.Logout();
  EXPECT_FALSE(m.LoggedIn);
  // An unreachable users file reads as no users.
  TFileServerManager gone(nullptr, Sys("nowhere") + "\\");
  EXPECT_EQ(gone.Login("Anna", ""), lcUnknownUser);
}

TEST_F(ManagerTest, UsersArray) {
  TFileServerManager m(nullptr, SharedDir());
  Variant users;
  m.GetUsers(users);
  ASSERT_EQ(VarArrayDimCount(users), 2);
  EXPECT_EQ(VarArrayHighBound(users, 1), 1);
  EXPECT_EQ(VarArrayHighBound(users, 2), 1);
  EXPECT_EQ(VarToStr(VarArrayGet(users, {1, 0})), "Boris");
  EXPECT_EQ(VarToStr(VarArrayGet(users, {1, 1})), "8");
}

TEST_F(ManagerTest, RightsRowsOfTheUserAndTable) {
  {
    TTable r(nullptr);
    r.SetDatabaseName(shared_alias_);
    r.SetTableName("rights");
    r.SetTableType(ttParadox);
    r.Open();
    r.EmptyTable();
    r.Close();
    r.Open();
    auto row = [&](const char* usr, const char* table, const char* owr, int e, int d, int i) {
      r.AppendRecord({Variant(AnsiString(usr)), Variant(AnsiString(table)), Variant(AnsiString(owr)), Variant(e),
                      Variant(d), Variant(i)});
    };
    row("7", "entries", "0", 1, 0, 1);   // the table name without regard to case
    row("7", "ENTRIES", "5", 0, 1, 0);
    row("7", "ENTRIES", "5", 1, 1, 1);   // a second row of owner 5: ignored
    row("7", "ENTRIES", "x", 1, 1, 1);   // not a number: skipped
    row("8", "ENTRIES", "9", 1, 1, 1);   // another user
    row("7", "GLS", "3", 1, 1, 1);       // another table
    r.Close();
  }
  Station& s = AddStation("ws", "Anna");
  TTableRightsList list;
  s.manager->ReceiveUserRights("Entries", &list);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetRights(0), rightEdit | rightInsert);
  EXPECT_EQ(list.GetRights(5), rightDelete);
  EXPECT_EQ(list.GetRights(9), rightEdit | rightInsert);  // owner 0 stands for the rest
  s.manager->UseLocalRightsAndUsers = true;
  TTableRightsList all;
  s.manager->ReceiveUserRights("Entries", &all);
  EXPECT_EQ(all.GetRights(42), rightAll);
}

TEST_F(ManagerTest, RemoteSettings) {
  TFileServerManager m(nullptr, SharedDir());
  AnsiString v;
  m.ReadStringN("Main", "Title", v, "def");
  EXPECT_EQ(v, "def");
  EXPECT_FALSE(m.SectionExistsN("Main"));
  m.WriteStringN("Main", "Title", "shared");
  m.WriteIntegerN("Main", "Count", 3);
  TFileServerManager other(nullptr, SharedDir());
  other.ReadStringN("Main", "Title", v, "def");
  EXPECT_EQ(v, "shared");
  long n = 0;
  other.ReadIntegerN("Main", "Count", n, 0);
  EXPECT_EQ(n, 3);
  TStringList sections;
  other.ReadSectionsN(&sections);
  EXPECT_EQ(sections.Count(), 1);
  other.DeleteKeyN("Main", "Count");
  EXPECT_FALSE(other.ValueExistsN("Main", "Count"));
}

}  // namespace
