// The file search of the class library (FindFirst/FindNext/FindClose) with
// the Windows mask rules and attribute filter. A search reads its directory
// once, so entries created meanwhile are not seen, as with a snapshot.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/os/files.h"
#include "platform/os/osutil_p.h"
#include "platform/os/paths.h"
#include "platform/rtl/sysutils.h"

using namespace os::detail;

namespace os {

// The snapshot of one search: FindFirst fills and sorts Entries, FillRecord hands them out by
// index. Copies of a TSearchRec share it, so FindNext on one copy also moves the others on.
struct FindState {
  struct Entry {
    AnsiString Name;
    AnsiString Key;  // upper-cased name: the order of the search
    std::int64_t Time = 0;
    std::int64_t Size = 0;
    int Attr = 0;
  };
  std::vector<Entry> Entries;
  std::size_t Next = 0;
};

namespace {

// Wildcards of the translated mask (the DOS forms of "*", "?" and ".").
constexpr char kStar = '*';
constexpr unsigned char kDosStar = 1;  // "*" before "."
constexpr unsigned char kDosQm = 2;    // "?"
constexpr unsigned char kDosDot = 3;   // "." before "?" or "*"

struct Token {
  unsigned char Wild = 0;  // 0 for a literal
  char Folded = 0;
};

// Matches by recursion over pairs of mask position p and name position n. Each step moves one of
// them forward, and seen_ keeps a pair from being tried twice. The marks are not reset, so a
// matcher serves a single Match(0, 0) call.
class MaskMatcher {
 public:
  MaskMatcher(const std::vector<Token>& mask, std::string_view name)
      : mask_(mask), name_(Fold(name)), lastDot_(name_.rfind('.')),
        seen_((mask.size() + 1) * (name_.size() + 1), 0) {}

  bool Match(std::size_t p, std::size_t n) {
    if (p == mask_.size()) return n == name_.size();
    char& seen = seen_[p * (name_.size() + 1) + n];
    if (seen) return false;  // this pair failed before
    seen = 1;
    const Token& t = mask_[p];
    std::size_t size = name_.size();
    switch (t.Wild) {
      case kStar:
        return Match(p + 1, n) || (n < size && Match(p, n + 1));
      case kDosStar:
        // Any run of characters that stops short of the name's last dot.
        return Match(p + 1, n) ||
               (n < size && (lastDot_ == std::string::npos || n < lastDot_) && Match(p, n + 1));
      case kDosQm:
        if (n == size || name_[n] == '.') {
          std::size_t q = p;
          while (q < mask_.size() && mask_[q].Wild == kDosQm) ++q;
          return Match(q, n);
        }
        return Match(p + 1, n + 1);
      case kDosDot:
        if (n == size) return Match(p + 1, n);
        return name_[n] == '.' && Match(p + 1, n + 1);
      default:
        return n < size && name_[n] == t.Folded && Match(p + 1, n + 1);
    }
  }

 private:
  const std::vector<Token>& mask_;
  AnsiString name_;
  std::size_t lastDot_;
  std::vector<char> seen_;
};

}  // namespace

bool MatchesMask(std::string_view name, std::string_view mask) {
  if (mask == "*" || mask == "*.*") return true;
  bool noDot = false;
  // The final dot only forbids dots in the name and is not matched itself: "abc*." becomes "abc*"
  // and takes "abcdef" but not "abc.d".
  if (mask.size() > 1 && mask.back() == '.' && mask != "..") {
    mask.remove_suffix(1);
    noDot = true;
  }
  if (noDot && name.find('.') != std::string_view::npos) return false;
  AnsiString folded = Fold(mask);
  std::vector<Token> tokens;
  tokens.reserve(folded.size());
  // The form of "*" and "." depends on the character after it: "*.txt" gives kDosStar and four
  // literals, while "abc.*" gives three literals, kDosDot and kStar, which can both match nothing
  // at the end of "abc".
  for (std::size_t i = 0; i < folded.size(); ++i) {
    char c = folded[i];
    char next = i + 1 < folded.size() ? folded[i + 1] : '\0';
    Token t;
    if (c == '?') t.Wild = kDosQm;
    else if (c == '*') t.Wild = next == '.' ? kDosStar : kStar;
    else if (c == '.' && (next == '?' || next == '*')) t.Wild = kDosDot;
    else t.Folded = c;
    tokens.push_back(t);
  }
  MaskMatcher matcher(tokens, name);
  return matcher.Match(0, 0);
}

}  // namespace os

namespace {

bool HasWildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

int FillRecord(TSearchRec& f) {
  os::FindState& state = *f.FindHandle;
  if (state.Next >= state.Entries.size()) return kErrorNoMoreFiles;
  const os::FindState::Entry& e = state.Entries[state.Next++];
  f.Name = e.Name;
  f.Time = e.Time;
  f.Size = e.Size;
  f.Attr = e.Attr;
  return 0;
}

}  // namespace

int FindFirst(std::string_view path, int attr, TSearchRec& f) {
  FindClose(f);
  // With attr = faDirectory (0x10) this is 0x0E: hidden, system and volume entries are left out.
  // Read-only and archive are not in the set, so those bits never exclude an entry.
  f.ExcludeAttr = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);
  std::size_t cut = path.find_last_of("\\/");
  // The separator stays with the directory, so "\*.txt" keeps "\" as its directory; without it the
  // part would be empty and mean the current directory.
  std::string_view dirPart = cut == std::string_view::npos ? std::string_view() : path.substr(0, cut + 1);
  std::string_view mask = cut == std::string_view::npos ? path : path.substr(cut + 1);
  if (dirPart.empty() && path.size() >= 2 && path[1] == ':') {  // "C:*.txt"
    dirPart = path.substr(0, 2);
    mask = path.substr(2);
  }
  std::string dir = dirPart.empty() ? std::string(".") : os::ResolvePath(dirPart);
  if (dir.empty()) dir = ".";
  struct stat dst;
  if (::stat(dir.c_str(), &dst) != 0 || !S_ISDIR(dst.st_mode)) return kErrorPathNotFound;
  if (mask.empty()) return kErrorFileNotFound;

  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return kErrorPathNotFound;
  // On success the stream owns dfd, which stays usable for fstatat until closedir closes it; only
  // after a failure must it be closed by hand.
  DIR* d = ::fdopendir(dfd);
  if (d == nullptr) {
    ::close(dfd);
    return kErrorPathNotFound;
  }
  auto state = std::make_shared<os::FindState>();
  bool anyMatch = false;
  bool literal = !HasWildcards(mask);
  AnsiString ansi;
  while (dirent* e = ::readdir(d)) {
    std::string_view entry(e->d_name);
    if (!AnsiName(entry, ansi)) continue;
    // Even a literal mask can match several entries, as "readme" and "README" may stand side by
    // side on Linux.
    if (literal ? Fold(ansi) != Fold(mask) : !os::MatchesMask(ansi, mask)) continue;
    struct stat st;
    if (::fstatat(dfd, e->d_name, &st, 0) != 0) continue;  // a dangling link
    // Set before the attribute filter, so a match that is only filtered out ends in 18 instead of
    // 2.
    anyMatch = true;
    std::string native = dir == "/" ? "/" + std::string(entry) : dir + "/" + std::string(entry);
    int a = AttributesOf(native, st);
    if ((a & f.ExcludeAttr) != 0) continue;
    os::FindState::Entry item;
    item.Name = ansi;
    item.Key = Fold(ansi);
    item.Time = st.st_mtim.tv_sec;
    item.Size = S_ISDIR(st.st_mode) ? 0 : st.st_size;
    item.Attr = a;
    state->Entries.push_back(std::move(item));
  }
  ::closedir(d);
  if (state->Entries.empty()) return anyMatch ? kErrorNoMoreFiles : kErrorFileNotFound;
  // readdir promises no order. The dot entries need their own rule, because a name such as "!a"
  // would sort before "."; the exact name decides between names that differ only in case.
  std::sort(state->Entries.begin(), state->Entries.end(),
            [](const os::FindState::Entry& a, const os::FindState::Entry& b) {
              bool aDots = a.Name == "." || a.Name == "..";
              bool bDots = b.Name == "." || b.Name == "..";
              if (aDots != bDots) return aDots;
              if (a.Key != b.Key) return a.Key < b.Key;
              return a.Name < b.Name;
            });
  // The record gets its handle only when there is an entry, so FindNext after a failed FindFirst
  // returns 18.
  f.FindHandle = std::move(state);
  return FillRecord(f);
}

int FindNext(TSearchRec& f) {
  if (!f.FindHandle) return kErrorNoMoreFiles;
  return FillRecord(f);
}

void FindClose(TSearchRec& f) { f.FindHandle.reset(); }
