// The change journal of the synchronised tables.
#include "comps/tables/changejournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/db/dbierrors.h"
#include "platform/os/atomicfile.h"

namespace {

// Writes a table's cache changes to an append-only file and reads back those that were not yet
// saved. SetTablePath comes first, then Begin, which creates or reopens the file and leaves the
// descriptor that Append and AppendSaved write through. Read opens the file by itself and needs no
// Begin. Put and PutEntry mirror Reader field by field, so a change of layout has to be made on
// both sides.
constexpr char kMagic[4] = {'Z', 'C', 'J', '1'};

// Copies the raw bytes, so width and byte order are those of T on this machine. Call sites name T
// explicitly to fix the width.
template <class T>
void Put(std::string& out, T v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// A missing entry is one zero byte. An entry with 3 data bytes takes 11: five single-byte or
// status fields would not do, as the size needs 4 bytes beside present, status, previous status
// and the data flag.
void PutEntry(std::string& out, const TBakRecord* e) {
  Put<std::uint8_t>(out, e ? 1 : 0);
  if (!e) return;
  Put<std::uint8_t>(out, e->RecordStatus);
  Put<std::uint8_t>(out, e->PrevRecordStatus);
  Put<std::int32_t>(out, e->Size);
  bool has = e->getData() && e->Size > 0;
  Put<std::uint8_t>(out, has ? 1 : 0);
  if (has) out.append(reinterpret_cast<const char*>(e->getData()), static_cast<std::size_t>(e->Size));
}

// Refers to the caller's string, which must outlive it. After a failed read the position may stand
// inside a record, so the caller has to stop there.
struct Reader {
  const std::string& s;
  std::size_t at = 0;
  template <class T>
  bool Get(T& v) {
    // The position never passes the end, so the subtraction cannot wrap, whereas adding a large
    // length to it could.
    if (s.size() - at < sizeof v) return false;
    std::memcpy(&v, s.data() + at, sizeof v);
    at += sizeof v;
    return true;
  }
  bool Bytes(std::size_t n, std::string& out) {
    if (s.size() - at < n) return false;
    out.assign(s, at, n);
    at += n;
    return true;
  }
  // True means that the entry was well formed, not that one is present; an absent entry gives true
  // and an empty optional.
  bool Entry(std::optional<TBakRecord>& e) {
    std::uint8_t present;
    if (!Get(present)) return false;
    if (!present) {
      e.reset();
      return true;
    }
    std::uint8_t status, prev, has;
    std::int32_t size;
    // Size -1 marks a change that left no entry behind.
    if (!Get(status) || !Get(prev) || !Get(size) || !Get(has) || status > 3 || prev > 3 || size < -1 ||
        size > (1 << 24) || (size < 0 && has))
      return false;
    TBakRecord r;
    if (has) {
      std::string data;
      if (!Bytes(static_cast<std::size_t>(size), data)) return false;
      r = TBakRecord(size, data.data());
    } else {
      // Keeps the size although no data follows, so the -1 marker survives the round trip.
      r.Size = size;
    }
    r.RecordStatus = static_cast<TRecordStatus>(status);
    r.PrevRecordStatus = static_cast<TRecordStatus>(prev);
    e = std::move(r);
    return true;
  }
};

}  // namespace

TChangeJournal::~TChangeJournal() { Close(); }

void TChangeJournal::SetTablePath(const std::string& tablePath) {
  std::string p = tablePath + ".zcj";
  // Setting the same path again keeps an open journal open.
  if (p == path_) return;
  Close();
  path_ = p;
}

bool TChangeJournal::Exists() const {
  struct stat st;
  return !path_.empty() && ::stat(path_.c_str(), &st) == 0;
}

bool TChangeJournal::Read(Contents& contents) const {
  contents = {};
  std::ifstream in(path_, std::ios::binary);
  if (!in) return false;
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Reader r{s};
  std::string magic;
  // Without a whole header there is no mark, so nothing can be replayed.
  if (!r.Bytes(4, magic) || std::memcmp(magic.data(), kMagic, 4) != 0 || !r.Get(contents.Mark)) return false;
  // A malformed record ends the loop, yet the result stays true with what was read so far. Two
  // changes, a saved mark of 50, one change and a torn one give Mark 50, Saved true and one
  // change.
  for (;;) {
    char type;
    if (!r.Get(type)) break;
    if (type == 'S') {
      std::int64_t mark;
      if (!r.Get(mark)) break;
      contents.Saved = true;
      contents.Mark = mark;
      contents.Changes.clear();
      continue;
    }
    if (type != 'E') break;
    std::uint32_t keyLen;
    Change c;
    std::optional<TBakRecord> after;
    if (!r.Get(keyLen) || keyLen > 4096 || !r.Bytes(keyLen, c.Key) || !r.Entry(c.Before) || !r.Entry(after) ||
        !after)
      break;
    c.After = std::move(*after);
    contents.Changes.push_back(std::move(c));
  }
  return true;
}

// A journal never exists without its whole header: the header is written to
// a side file that is renamed into place, so a process killed while a journal
// begins leaves either no journal or one whose mark is known (an empty or
// short one would read as mark 0 and turn every record into an insert).
void TChangeJournal::Begin(std::int64_t mark) {
  // Once the journal is open, further calls do nothing and their mark is ignored. It is also
  // ignored when a file with content exists.
  if (fd_ >= 0) return;
  struct stat st;
  if (::stat(path_.c_str(), &st) != 0 || st.st_size == 0) {
    const std::string side = path_ + ".new";
    // The descriptor stands for the side file for a while, so that Write can be used for the
    // header.
    fd_ = ::open(side.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) DatabaseError("Cannot open the change journal " + side + ": " + std::strerror(errno));
    std::string head(kMagic, 4);
    Put(head, mark);
    try {
      Write(head);
    } catch (...) {
      Close();
      ::unlink(side.c_str());
      throw;
    }
    ::fsync(fd_);
    Close();
    if (::rename(side.c_str(), path_.c_str()) != 0) {
      // Saved first, because unlink may overwrite errno before the message is built.
      const int err = errno;
      ::unlink(side.c_str());
      DatabaseError("Cannot create the change journal " + path_ + ": " + std::strerror(err));
    }
    // The journal's existence is what a restart trusts: the rename must
    // survive a power cut too.
    os::SyncParentDirectory(path_);
  }
  fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd_ < 0) DatabaseError("Cannot open the change journal " + path_ + ": " + std::strerror(errno));
}

void TChangeJournal::Write(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A write may take only part: if 6 of 10 bytes went out, the next turn sends the remaining 4.
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      DatabaseError("Cannot write the change journal " + path_ + ": " + std::strerror(errno));
    }
    done += static_cast<std::size_t>(n);
  }
}

// Needs an earlier Begin. The record is built whole in memory, so reading it back never depends on
// several separate appends.
void TChangeJournal::Append(const std::string& key, const TBakRecord* before, const TBakRecord& after) {
  std::string& rec = scratch_;
  rec.clear();
  Put<char>(rec, 'E');
  Put<std::uint32_t>(rec, static_cast<std::uint32_t>(key.size()));
  rec += key;
  PutEntry(rec, before);
  PutEntry(rec, &after);
  Write(rec);
}

// Earlier records stay in the file; Read discards them when it meets this mark.
void TChangeJournal::AppendSaved(std::int64_t mark) {
  std::string rec(1, 'S');
  Put(rec, mark);
  Write(rec);
  ::fsync(fd_);
}

void TChangeJournal::Close() {
  if (fd_ >= 0) ::close(fd_);
  // Makes a second Close harmless and lets Begin open the file anew.
  fd_ = -1;
}

void TChangeJournal::Remove() {
  Close();
  if (!path_.empty()) ::unlink(path_.c_str());
}
