// The work of one workstation process of the multi-process sync tests,
// whatever its manager and loader (file store or application server). Every
// server operation goes through `retry`, which runs it once or retries it
// while another workstation holds the store's lock.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "comps/tables/pdtable.h"
#include "platform/db/fields.h"
#include "platform/db/table.h"
#include "tests/sync/entriesfile.h"

// The workstation's entries table over the local file of `alias`.
inline std::unique_ptr<TPDTable> StationTable(TComponent* owner, const AnsiString& alias, int id, TPDLoader* loader) {
  auto t = std::make_unique<TPDTable>(owner);
  t->SetDatabaseName(alias);
  t->SetTableName("entries.dbf");
  t->SetStampFieldName("STAMP");
  t->SetUserFieldName("USERID");
  t->SetOwnerFieldName("OWNER");
  t->SetSyncFieldName("SYNC");
  t->UpdTableName = "upd.dbf";
  t->RemoteTableName = "ENTRIES";
  t->SetUserID(id);
  t->SetBackupEnabled(true);
  t->SetUpdTableEnabled(true);
  t->SetRemoteLoader(loader);
  t->LoadUserRights = true;
  return t;
}

// Opens the workstation's table in <ws>/Data, first loading it from the
// server when the local file is new; what a killed run left (unsaved
// changes, then unsent ones) is saved and applied.
template <class Retrier>
std::unique_ptr<TPDTable> OpenStation(TComponent* owner, const AnsiString& alias, int id, TPDLoader* loader,
                                      const std::string& ws, Retrier retry) {
  bool fresh = !std::filesystem::exists(ws + "/Data/entries.dbf");
  if (fresh) {
    TTable file(nullptr);
    CreateEntriesFile(file, alias);
  }
  std::unique_ptr<TPDTable> t = StationTable(owner, alias, id, loader);
  if (fresh) retry([&] { t->LoadFromServer(); });
  t->Open();
  // What a killed run left: unsaved changes, then unsent ones.
  if (t->IsChanged()) {
    t->SaveChanges();
    t->Open();
  }
  if (t->IsUpdTableChanged()) {
    retry([&] { return t->ApplyToServer(); });
    if (!t->Active()) t->Open();
  }
  return t;
}

// Refreshes from the server and writes the live records to <ws>/final.txt.
template <class Retrier>
void WriteFinalRecords(TPDTable* t, const std::string& ws, Retrier retry) {
  retry([&] { t->RefreshFromServer(); });
  if (!t->Active()) t->Open();
  std::ofstream out(ws + "/final.txt", std::ios::trunc);
  for (t->First(); !t->Eof(); t->Next())
    out << t->FieldByName("STAMP")->AsString() << " " << t->FieldByName("NOTE")->AsString() << "\n";
}

// Random edits of the workstation's own records, saved and applied, until
// `applies` rounds are done (the round counter lives in <ws>/round.txt);
// after each apply that went through whole the changes are appended to
// <ws>/seen.log.
template <class Retrier>
void ApplyRounds(TPDTable* t, const std::string& ws, int id, int applies, std::mt19937& rng, Retrier retry) {
  int round = 0;
  {
    std::ifstream in(ws + "/round.txt");
    in >> round;
  }
  for (; round < applies; ++round) {
    std::vector<std::string> lines;
    for (int k = 0; k < 2; ++k) {
      t->Append();
      std::string note = "w" + std::to_string(id) + "-" + std::to_string(round) + "-" + std::to_string(k);
      t->FieldByName("NOTE")->SetAsString(note);
      t->FieldByName("SUMMA")->SetAsFloat(round);
      t->Post();
      lines.push_back("I " + std::string(t->FieldByName("STAMP")->AsString()) + " " + note);
    }
    // One of the own records, picked at random, is modified; every third
    // round another one is deleted.
    std::vector<std::string> own;
    for (t->First(); !t->Eof(); t->Next())
      if (t->FieldByName("OWNER")->AsString() == std::to_string(id) && t->RecordStatus() == 0)
        own.push_back(t->FieldByName("STAMP")->AsString());
    if (!own.empty()) {
      std::string s = own[rng() % own.size()];
      t->Locate("STAMP", Variant(AnsiString(s)), {});
      std::string note = "w" + std::to_string(id) + "-" + std::to_string(round) + "-m";
      t->Edit();
      t->FieldByName("NOTE")->SetAsString(note);
      t->Post();
      lines.push_back("M " + s + " " + note);
      if (round % 3 == 2 && own.size() > 1) {
        std::string d = own[rng() % own.size()];
        if (d != s) {
          t->Locate("STAMP", Variant(AnsiString(d)), {});
          t->Delete();
          lines.push_back("D " + d + " -");
        }
      }
    }
    t->SaveChanges();
    t->Open();
    int refused = retry([&] { return t->ApplyToServer(); });
    if (!t->Active()) t->Open();
    if (refused == 0) {
      std::ofstream log(ws + "/seen.log", std::ios::app);
      for (const std::string& l : lines) log << l << "\n";
      log.flush();
    }
    {
      std::ofstream r(ws + "/round.txt.tmp", std::ios::trunc);
      r << round + 1;
    }
    std::filesystem::rename(ws + "/round.txt.tmp", ws + "/round.txt");
    if (rng() % 3 == 0) {
      retry([&] { t->RefreshFromServer(); });
      if (!t->Active()) t->Open();
    }
  }
}
