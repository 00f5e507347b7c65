// Expanding an archive of 100,000 small entries (100 folders of 1,000 files)
// into an empty directory the way the settings program installs one: the
// names listed by ScanCompressedFile, then ExpandFiles. The reference is the
// same expansion written by hand over libzip: each entry straight into its
// file, no name lookups, no temporary files, no journal.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/paths.h"
#include "platform/packs/compress/compress.h"
#include "platform/rtl/stringlist.h"

namespace fs = std::filesystem;

namespace {

// Builds one zip in a temporary directory and times two ways of unpacking it. Both cases get the
// archive from Data and an empty directory from FreshTarget for each iteration, run their own
// clock around the unpacking alone, and pass the summed seconds to Report. The archive is built on
// the first call of Data, which each case makes before its loop.
constexpr int kEntries = 100000;

// Owns the scratch directory, the archive in it and the texts of its entries. Construction aborts
// if the archive cannot be built, so no case runs on a partial one.
struct Fixture {
  fs::path root, archive;
  std::vector<std::string> bodies;
  Fixture() {
    std::string tmpl = (fs::temp_directory_path() / "zot-expand-bench-XXXXXX").string();
    root = mkdtemp(tmpl.data());
    archive = root / "big.zip";
    int err = 0;
    zip_t* z = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) std::abort();
    // libzip does not copy the buffers given to it and reads them in zip_close. Reserving the full
    // count stops the vector from moving its strings while sources point into them.
    bodies.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i) {
      bodies.push_back("row " + std::to_string(i) + " of a small file of the configuration\n");
      // Spreads the files over the folders in turn: i = 12345 becomes Data/part45/file12345.txt.
      const std::string name = "Data/part" + std::to_string(i % 100) + "/file" + std::to_string(i) + ".txt";
      zip_source_t* src = zip_source_buffer(z, bodies.back().data(), bodies.back().size(), 0);
      const zip_int64_t at = zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8);
      if (at < 0) std::abort();
      zip_set_file_compression(z, static_cast<zip_uint64_t>(at), ZIP_CM_DEFLATE, 6);
    }
    if (zip_close(z) != 0) std::abort();
  }
  ~Fixture() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Fixture& Data() {
  static Fixture f;
  return f;
}

// Both cases count n from 0 and so use the same names, t0 and t1; what the earlier case unpacked
// is removed first. Timing is paused meanwhile, and the callers start their own clock after the
// return.
fs::path FreshTarget(benchmark::State& state, int n) {
  state.PauseTiming();
  std::string name = std::to_string(n);
  name.insert(0, 1, 't');
  const fs::path target = Data().root / name;
  fs::remove_all(target);
  fs::create_directories(target);
  state.ResumeTiming();
  return target;
}

// The expansion's wall time per entry, in microseconds.
void Report(benchmark::State& state, double seconds) {
  state.SetItemsProcessed(state.iterations() * kEntries);
  state.counters["us_per_entry"] = seconds * 1e6 / (static_cast<double>(state.iterations()) * kEntries);
}

using Clock = std::chrono::steady_clock;

// The scan fills the list that ExpandFiles then works from, so the order is fixed. Scanning and
// freeing the list are both part of the measured time.
void BM_ExpandFiles(benchmark::State& state) {
  Fixture& f = Data();
  int n = 0;
  double seconds = 0;
  for (auto _ : state) {
    const fs::path target = FreshTarget(state, n++);
    const auto t0 = Clock::now();
    TCompress c(nullptr);
    c.MakeDirectories = true;
    c.ExceptionOnFileError = false;
    c.TargetPath = os::PathFromNative(target.string());
    TStringList files;
    c.ScanCompressedFile(os::PathFromNative(f.archive.string()), &files);
    c.ExpandFiles(os::PathFromNative(f.archive.string()), &files);
    TCompress::FreeFileList(&files);
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  Report(state, seconds);
}

// The hand-written reference: every entry written straight to its place.
void BM_PlainLibzip(benchmark::State& state) {
  Fixture& f = Data();
  int n = 0;
  std::vector<char> buffer(1 << 16);
  double seconds = 0;
  for (auto _ : state) {
    const fs::path target = FreshTarget(state, n++);
    const auto t0 = Clock::now();
    int err = 0;
    zip_t* z = zip_open(f.archive.c_str(), ZIP_RDONLY, &err);
    const zip_int64_t count = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      const std::string name = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
      const fs::path out = target / name;
      const std::string dir = out.parent_path().string();
      // Tries a single mkdir for every entry. An existing folder fails with EEXIST and is passed
      // over; only ENOENT, as for the first entry while Data itself is absent, leads to creating
      // the whole chain.
      if (::mkdir(dir.c_str(), 0777) != 0 && errno == ENOENT) fs::create_directories(dir);
      const int fd = ::open(out.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0666);
      zip_file_t* zf = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
      for (zip_int64_t got; (got = zip_fread(zf, buffer.data(), buffer.size())) > 0;)
        if (::write(fd, buffer.data(), static_cast<size_t>(got)) != got) std::abort();
      zip_fclose(zf);
      ::close(fd);
    }
    // Closes the archive without writing anything back, as it was only read.
    zip_discard(z);
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  Report(state, seconds);
}

}  // namespace

BENCHMARK(BM_PlainLibzip)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ExpandFiles)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

BENCHMARK_MAIN();
