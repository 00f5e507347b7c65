// The tests' scratch folders: each one is made fresh under the system's
// temporary folder ($TMPDIR, else /tmp) with a unique name, and removed with
// everything in it when the object goes away. ZOT_KEEP_TEST_DIRS=1 in the
// environment keeps them and names each kept folder on stderr.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace zottest {

class TempDir {
 public:
  // The folder is "<tag>-XXXXXX", so a kept one shows which test made it.
  explicit TempDir(std::string_view tag = "zot") {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string name(tag);
    if (name.size() > 48) name.resize(48);
    for (char& c : name)
      if (c == '/' || c == '\\') c = '_';
    std::string tmpl = (base / (name + "-XXXXXX")).string();
    if (::mkdtemp(tmpl.data()) == nullptr)
      throw std::runtime_error("cannot make a scratch folder in " + base.string());
    path_ = tmpl;
  }
  ~TempDir() {
    if (Keep()) {
      std::fprintf(stderr, "kept scratch folder %s\n", path_.c_str());
      return;
    }
    Remove(path_);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  const std::string& str() const { return path_.native(); }
  // Path of an entry in the folder, relative names with '/' ("" is the folder itself).
  std::string File(std::string_view rel = {}) const {
    return rel.empty() ? path_.native() : path_.native() + "/" + std::string(rel);
  }
  std::filesystem::path operator/(std::string_view rel) const { return path_ / rel; }

  // Writes the bytes to an entry, making the folders above it.
  std::string Write(std::string_view rel, std::string_view bytes) const {
    std::string file = File(rel);
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + file);
    return file;
  }
  // The entry's bytes, "" when it cannot be read.
  std::string Read(std::string_view rel) const {
    std::ifstream in(File(rel), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // True for any entry, a dangling link included.
  bool Exists(std::string_view rel) const {
    struct stat st;
    return ::lstat(File(rel).c_str(), &st) == 0;
  }
  std::string MakeDir(std::string_view rel) const {
    std::string dir = File(rel);
    std::filesystem::create_directories(dir);
    return dir;
  }

  static bool Keep() {
    const char* keep = std::getenv("ZOT_KEEP_TEST_DIRS");
    return keep != nullptr && *keep != '\0' && std::string_view(keep) != "0";
  }
  // Removes a folder a test made read-only in places, never following links.
  static void Remove(const std::filesystem::path& dir) {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_symlink()) continue;  // chmod would change the link's target
      ::chmod(it->path().c_str(), it->is_directory() ? 0700 : 0600);
    }
    std::filesystem::remove_all(dir, ec);
  }

 private:
  std::filesystem::path path_;
};

}  // namespace zottest
