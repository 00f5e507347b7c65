// Dataset XML benchmark: a 100,000-row table (eight fields of the usual
// kinds) saved to a document file and loaded from it into a new table, in
// MB/s of document. Baselines in the same run: the same document text built
// by hand from a walk of the table and written in one go, and the document
// file only parsed into the XML tree. Prints the ratios at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/db/ratioreporter.h"
#include "comps/xmldata/xmltools.h"
#include "platform/db/table.h"
#include "platform/os/atomicfile.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/sysutils.h"
#include "platform/xml/xmltree.h"

namespace {

constexpr int kRows = 100000;
std::string g_dir;

std::string DocPath() { return g_dir + "/doc.xml"; }

void MakeSource() {
  TTable t(nullptr);
  t.SetDatabaseName(g_dir);
  t.SetTableName("src.dbf");
  t.FieldDefs().Add("STAMP", ftString, 12);
  t.FieldDefs().Add("DOCNO", ftString, 10);
  t.FieldDefs().Add("DB", ftString, 10);
  t.FieldDefs().Add("KR", ftString, 10);
  t.FieldDefs().Add("SUMMA", ftFloat);
  t.FieldDefs().Add("QTY", ftInteger);
  t.FieldDefs().Add("DOCDATE", ftDate);
  t.FieldDefs().Add("COMMNT", ftString, 40);
  t.CreateTable();
  t.SetExclusive(true);
  t.Open();
  for (int i = 0; i < kRows; ++i) {
    t.Append();
    t.Fields()[0]->SetAsString("S0001" + std::to_string(1000000 + i));
    t.Fields()[1]->SetAsString(std::to_string(1 + i % 5000));
    t.Fields()[2]->SetAsString(std::to_string(100 + i % 900));
    t.Fields()[3]->SetAsString(std::to_string(100 + (i * 7) % 900));
    t.Fields()[4]->SetAsFloat((i % 1000000) / 100.0);
    t.Fields()[5]->SetAsInteger(i % 100);
    t.Fields()[6]->SetAsDateTime(45292 + i % 365);
    t.Fields()[7]->SetAsString("\xCE\xEF\xEB\xE0\xF2\xE0 & <" + std::to_string(i) + ">");
    t.Post();
  }
  t.Close();
}

std::unique_ptr<TTable> Source() {
  auto t = std::make_unique<TTable>(nullptr);
  t->SetDatabaseName(g_dir);
  t->SetTableName("src.dbf");
  t->Open();
  return t;
}

std::int64_t DocSize() { return static_cast<std::int64_t>(std::filesystem::file_size(DocPath())); }

void BM_Save(benchmark::State& state) {
  auto t = Source();
  for (auto _ : state) SaveToXMLFile(t.get(), DocPath(), TXMLToolsOptions{xttFieldDefs, xttData});
  state.SetBytesProcessed(state.iterations() * DocSize());
}

// The same bytes built by hand: a walk of the table, the values appended.
void BM_SaveByHand(benchmark::State& state) {
  auto t = Source();
  for (auto _ : state) {
    std::string out = "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\r\n<xmlData>\r\n<FieldDefs>\r\n";
    for (int i = 0; i < t->FieldCount(); ++i)
      out += "<FD Name=\"" + t->Fields()[i]->FieldName() + "\" Type=\"" + std::to_string(t->Fields()[i]->DataType()) +
             "\" />\r\n";
    out += "</FieldDefs>\r\n<Rows>\r\n";
    for (t->First(); !t->Eof(); t->Next()) {
      out += "<R>\r\n";
      for (int i = 0; i < t->FieldCount(); ++i) {
        TField* f = t->Fields()[i];
        out += "<F N=\"" + f->FieldName() + "\" V=\"" +
               xml::EscapeAttr(i == 6 ? FloatToStr(f->AsDateTime()) : f->AsString()) + "\" />\r\n";
      }
      out += "</R>\r\n";
    }
    out += "</Rows>\r\n</xmlData>\r\n";
    os::AtomicWriteFile(g_dir + "/hand.xml", out);
  }
  state.SetBytesProcessed(state.iterations() * DocSize());
}

void BM_Load(benchmark::State& state) {
  {
    auto t = Source();
    SaveToXMLFile(t.get(), DocPath(), TXMLToolsOptions{xttFieldDefs, xttData});
  }
  for (auto _ : state) {
    TTable copy(nullptr);
    copy.SetDatabaseName(g_dir);
    copy.SetTableName("copy.dbf");
    copy.SetExclusive(true);
    LoadFromXMLFile(&copy, DocPath(), TXMLToolsOptions{xttFieldDefs, xttData});
    if (copy.RecordCount() != kRows) state.SkipWithError("rows lost");
    copy.Close();
  }
  state.SetBytesProcessed(state.iterations() * DocSize());
}

// Only the parse of the document into the XML tree.
void BM_ParseOnly(benchmark::State& state) {
  for (auto _ : state) {
    TXMLTree tree("Windows-1251");
    tree.LoadFromFile(DocPath());
    benchmark::DoNotOptimize(tree.Items()->Count());
  }
  state.SetBytesProcessed(state.iterations() * DocSize());
}

BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveByHand)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  FormatSettings.DecimalSeparator = '.';
  char tmpl[] = "/tmp/zotxmlbenchXXXXXX";
  g_dir = mkdtemp(tmpl);
  MakeSource();
  {
    auto t = Source();
    SaveToXMLFile(t.get(), DocPath(), TXMLToolsOptions{xttFieldDefs, xttData});
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter("Dataset XML over its baselines (time ratio)", 24,
                         {{"save / hand-built text", "BM_Save", "BM_SaveByHand"},
                          {"load / parse only", "BM_Load", "BM_ParseOnly"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("document: %lld bytes, %d rows\n", static_cast<long long>(DocSize()), kRows);
  std::filesystem::remove_all(g_dir);
  return 0;
}
