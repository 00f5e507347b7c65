// TStream, TMemoryStream, TStringStream and TFileStream over POSIX files.
#include "platform/rtl/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysconst.h"
#include "platform/rtl/sysutils.h"

// ---------------------------------------------------------------------------
// TStream

ZOT_CLASS_INFO(TStream) {}

void TStream::ReadBuffer(void* buffer, int count) {
  // A zero count succeeds without calling Read. A negative one raises, because the Read methods
  // below return 0 for it.
  if (count != 0 && Read(buffer, count) != count) throw EReadError(SReadError);
}

void TStream::WriteBuffer(const void* buffer, int count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError(SWriteError);
}

std::int64_t TStream::CopyFrom(TStream* source, std::int64_t count) {
  if (count == 0) {
    source->SetPosition(0);
    count = source->Size();
  }
  std::int64_t result = count;
  constexpr int kBufferSize = 0xF000;
  // The buffer is no larger than the copy needs. A copy of 100000 bytes goes as blocks of 61440
  // and 38560.
  std::string buffer(static_cast<std::size_t>(std::min<std::int64_t>(count, kBufferSize)), '\0');
  while (count > 0) {
    int n = static_cast<int>(std::min<std::int64_t>(count, kBufferSize));
    // Both checked calls raise on a short transfer, so the result is returned only after a full
    // copy; blocks written before a failure stay in the target.
    source->ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    count -= n;
  }
  return result;
}

std::int64_t TStream::Size() {
  // The size is found by seeking to the end, so the old position is noted first and restored
  // afterwards.
  std::int64_t pos = Seek(0, soCurrent);
  std::int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::SetSize(std::int64_t) { throw EStreamError("Stream size cannot be changed"); }

AnsiString TStream::ReadAll() {
  // A position past the end makes this negative, and the result is then empty.
  std::int64_t rest = Size() - Position();
  AnsiString out;
  if (rest > 0) {
    out.resize(static_cast<std::size_t>(rest));
    int got = Read(out.data(), static_cast<int>(rest));
    // Read may deliver less than was asked for; the string is cut to what arrived, where ReadBytes
    // would raise.
    out.resize(static_cast<std::size_t>(std::max(got, 0)));
  }
  return out;
}

AnsiString TStream::ReadBytes(int count) {
  // The clamp only keeps the string size valid; a negative count still raises in ReadBuffer.
  AnsiString out(static_cast<std::size_t>(std::max(count, 0)), '\0');
  ReadBuffer(out.data(), count);
  return out;
}

// ---------------------------------------------------------------------------
// TMemoryStream

ZOT_CLASS_INFO(TMemoryStream) {}

int TMemoryStream::Read(void* buffer, int count) {
  // Seek stores positions unchecked, so one before the start or past the end has to be handled
  // here and in the size test below.
  if (count <= 0 || position_ < 0) return 0;
  std::int64_t size = static_cast<std::int64_t>(data_.size());
  if (position_ >= size) return 0;
  int n = static_cast<int>(std::min<std::int64_t>(count, size - position_));
  std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

int TMemoryStream::Write(const void* buffer, int count) {
  if (count <= 0 || position_ < 0) return 0;
  std::int64_t end = position_ + count;
  // Writing past the end grows the data first and fills the gap with zero bytes: 3 bytes held,
  // position 5 and 2 bytes written give 7 bytes, of which those at 3 and 4 are zero.
  if (end > static_cast<std::int64_t>(data_.size())) data_.resize(static_cast<std::size_t>(end), '\0');
  std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(count));
  position_ = end;
  return count;
}

// The position is not clamped to the data; Read and Write deal with one outside it.
std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  switch (origin) {
    case soBeginning: position_ = offset; break;
    case soCurrent: position_ += offset; break;
    case soEnd: position_ = static_cast<std::int64_t>(data_.size()) + offset; break;
  }
  return position_;
}

void TMemoryStream::SetSize(std::int64_t newSize) {
  if (newSize < 0) newSize = 0;
  data_.resize(static_cast<std::size_t>(newSize), '\0');
  // Shrinking pulls the position back to the new end; growing leaves it where it was.
  if (position_ > newSize) position_ = newSize;
}

void TMemoryStream::Clear() {
  data_.clear();
  position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream* stream) {
  stream->SetPosition(0);
  std::int64_t size = stream->Size();
  // The bytes go into a separate string first, so a read error leaves this stream's data and
  // position unchanged.
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (size != 0) stream->ReadBuffer(bytes.data(), static_cast<int>(size));
  data_ = std::move(bytes);
  position_ = 0;
}

void TMemoryStream::LoadFromFile(const AnsiString& fileName) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

void TMemoryStream::SaveToStream(TStream* stream) {
  // Writes all the data whatever the current position, and does not move it.
  if (!data_.empty()) stream->WriteBuffer(data_.data(), static_cast<int>(data_.size()));
}

void TMemoryStream::SaveToFile(const AnsiString& fileName) { SaveBytesToFile(fileName, data_); }

// ---------------------------------------------------------------------------
// TStringStream

ZOT_CLASS_INFO(TStringStream) {}

AnsiString TStringStream::ReadString(int count) {
  std::int64_t rest = static_cast<std::int64_t>(data_.size()) - position_;
  // The lower bound of 0 turns a negative count or a position past the end into an empty result.
  int n = static_cast<int>(std::max<std::int64_t>(0, std::min<std::int64_t>(count, rest)));
  AnsiString out(static_cast<std::size_t>(n), '\0');
  if (n) Read(out.data(), n);
  return out;
}

// ---------------------------------------------------------------------------
// File names

namespace {
mode_t CurrentUmask() {
  static const mode_t mask = [] {
    // umask can be read only by setting it, so a temporary value is put in and the old one
    // restored at once. This happens on the first call; later changes of the process mask are not
    // seen.
    mode_t m = ::umask(022);
    ::umask(m);
    return m;
  }();
  return mask;
}

std::mutex& MapperLock() {
  static std::mutex lock;
  return lock;
}
TFileNameMapper& Mapper() {
  // Never deleted, so the mapper is not destroyed with the other statics at exit.
  static TFileNameMapper* mapper = new TFileNameMapper;
  return *mapper;
}
}  // namespace

TFileNameMapper SetFileNameMapper(TFileNameMapper mapper) {
  std::lock_guard guard(MapperLock());
  TFileNameMapper old = std::move(Mapper());
  Mapper() = std::move(mapper);
  return old;
}

std::string MapFileName(const AnsiString& fileName) {
  TFileNameMapper mapper;
  {
    std::lock_guard guard(MapperLock());
    // The mapper is copied under the lock and called after its release, so a mapper may itself
    // call MapFileName or SetFileNameMapper without deadlock.
    mapper = Mapper();
  }
  return mapper ? mapper(fileName) : Utf8FromAnsi(fileName);
}

void SaveBytesToFile(const AnsiString& fileName, std::string_view bytes) {
  std::string path = MapFileName(fileName);
  struct stat st;
  bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    TFileStream direct(fileName, fmCreate);
    direct.WriteBuffer(bytes.data(), static_cast<int>(bytes.size()));
    return;
  }
  std::string temp = path + ".XXXXXX";
  // mkstemp writes the real name over the X's in temp, which the rename and the unlink below rely
  // on.
  int fd = ::mkstemp(temp.data());
  if (fd < 0) throw EFCreateError(Format(SFCreateError, {AnsiFromUtf8(path)}));
  bool ok = true;
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    // write may take only part of the bytes, so the loop goes on from `done`; an interrupted call
    // is simply repeated.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  // mkstemp creates the file for its owner only, so the mode is set explicitly. A new file gets
  // 0666 less the umask, for example 0644 with a mask of 022.
  mode_t mode = exists ? (st.st_mode & 07777) : 0666 & ~CurrentUmask();
  // The data is flushed before the rename, so the target's name does not come to stand for bytes
  // still unwritten.
  ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  // close stands on the left of && so that it runs even after an earlier failure, and its own
  // error counts too.
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    throw EWriteError(SWriteError);
  }
}

// ---------------------------------------------------------------------------
// TFileStream

ZOT_CLASS_INFO(TFileStream) {}

TFileStream::TFileStream(const AnsiString& fileName, std::uint16_t mode) : file_name_(fileName) {
  std::string path = MapFileName(fileName);
  // fmCreate has all its bits set, so it must be tested before the mask below, which would reduce
  // it to 3 and open the file read-only.
  if (mode == fmCreate) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) throw EFCreateError(Format(SFCreateError, {AnsiFromUtf8(path)}));
    return;
  }
  int flags;
  // The low two bits select the access; the share bits are masked off, so fmOpenRead |
  // fmShareDenyWrite gives 0 and opens read-only.
  switch (mode & 3) {
    case fmOpenWrite: flags = O_WRONLY; break;
    case fmOpenReadWrite: flags = O_RDWR; break;
    default: flags = O_RDONLY; break;
  }
  fd_ = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd_ >= 0) {
    struct stat st;
    // A directory can be opened read-only, so it is turned into an open failure here. The
    // descriptor is closed by hand because the destructor does not run when the constructor
    // throws.
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  if (fd_ < 0) throw EFOpenError(Format(SFOpenError, {AnsiFromUtf8(path)}));
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

int TFileStream::Read(void* buffer, int count) {
  if (count <= 0) return 0;
  char* p = static_cast<char*>(buffer);
  int total = 0;
  // One read may return less than asked, as from a pipe, so it repeats until count is met, the end
  // is reached or an error occurs. An error shows only as a short total, which ReadBuffer turns
  // into an exception.
  while (total < count) {
    ssize_t n = ::read(fd_, p + total, static_cast<std::size_t>(count - total));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += static_cast<int>(n);
  }
  return total;
}

int TFileStream::Write(const void* buffer, int count) {
  if (count <= 0) return 0;
  const char* p = static_cast<const char*>(buffer);
  int total = 0;
  while (total < count) {
    ssize_t n = ::write(fd_, p + total, static_cast<std::size_t>(count - total));
    if (n < 0 && errno == EINTR) continue;
    // A failure ends the loop with the bytes written so far; WriteBuffer raises on the shortfall.
    if (n <= 0) break;
    total += static_cast<int>(n);
  }
  return total;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  off_t pos = ::lseek(fd_, static_cast<off_t>(offset), whence);
  // A failed seek, as on a pipe, is reported as -1 and does not raise.
  return pos < 0 ? -1 : static_cast<std::int64_t>(pos);
}

void TFileStream::SetSize(std::int64_t newSize) {
  std::int64_t pos = Position();
  if (::ftruncate(fd_, static_cast<off_t>(newSize)) != 0) throw EStreamError(SWriteError);
  // ftruncate does not move the file position; left past the new end, the next write would leave a
  // gap of zero bytes.
  if (pos > newSize) Seek(newSize, soBeginning);
}
