// Streams after the class library: TStream with Read/Write/Seek and the
// checked ReadBuffer/WriteBuffer/CopyFrom, TMemoryStream, TStringStream and
// TFileStream (plain POSIX files; the OS layer may install a file-name mapper
// so that Windows-style paths resolve, see SetFileNameMapper).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/rtl/classes.h"

enum TSeekOrigin : int { soBeginning, soCurrent, soEnd };
// The class library's older origin codes.
inline constexpr int soFromBeginning = 0;
inline constexpr int soFromCurrent = 1;
inline constexpr int soFromEnd = 2;

class TStream : public TObject {
  ZOT_CLASS(TStream, TObject)
 public:
  // Reads up to `count` bytes; returns how many were read (0 at the end).
  virtual int Read(void* buffer, int count) = 0;
  // Writes up to `count` bytes; returns how many were written.
  virtual int Write(const void* buffer, int count) = 0;
  // Moves the position; returns the new position.
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

  // Reads exactly `count` bytes or raises EReadError "Stream read error".
  void ReadBuffer(void* buffer, int count);
  // Writes exactly `count` bytes or raises EWriteError "Stream write error".
  void WriteBuffer(const void* buffer, int count);
  // Copies `count` bytes from the source's position; count 0 copies the whole
  // source from its start. Returns the bytes copied; short input raises
  // EReadError.
  std::int64_t CopyFrom(TStream* source, std::int64_t count);

  std::int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(std::int64_t pos) { Seek(pos, soBeginning); }
  virtual std::int64_t Size();
  // Streams that can change size override; the default raises EStreamError.
  virtual void SetSize(std::int64_t newSize);

  // Convenience for readers of byte formats: the rest of the stream, or
  // `count` bytes exactly (EReadError when short).
  AnsiString ReadAll();
  AnsiString ReadBytes(int count);
  void WriteBytes(std::string_view bytes) { WriteBuffer(bytes.data(), static_cast<int>(bytes.size())); }
};

// TCustomMemoryStream / TMemoryStream: bytes held in memory.
class TMemoryStream : public TStream {
  ZOT_CLASS(TMemoryStream, TStream)
 public:
  TMemoryStream() = default;
  int Read(void* buffer, int count) override;
  int Write(const void* buffer, int count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(data_.size()); }
  void SetSize(std::int64_t newSize) override;
  void Clear();
  void LoadFromStream(TStream* stream);
  void LoadFromFile(const AnsiString& fileName);
  void SaveToStream(TStream* stream);
  // Through SaveBytesToFile: a failure leaves the old file.
  void SaveToFile(const AnsiString& fileName);
  char* Memory() noexcept { return data_.data(); }
  const char* Memory() const noexcept { return data_.data(); }
  // The bytes as one string (a copy).
  AnsiString DataString() const { return data_; }

 protected:
  std::string data_;
  std::int64_t position_ = 0;
};

// TStringStream: a memory stream over a string.
class TStringStream : public TMemoryStream {
  ZOT_CLASS(TStringStream, TMemoryStream)
 public:
  explicit TStringStream(const AnsiString& s = AnsiString()) { data_ = s; }
  // Up to `count` bytes from the position.
  AnsiString ReadString(int count);
  // Writes the bytes at the position.
  void WriteString(const AnsiString& s) { WriteBytes(s); }
};

// File open modes of the class library.
inline constexpr std::uint16_t fmCreate = 0xFFFF;
inline constexpr std::uint16_t fmOpenRead = 0x0000;
inline constexpr std::uint16_t fmOpenWrite = 0x0001;
inline constexpr std::uint16_t fmOpenReadWrite = 0x0002;
inline constexpr std::uint16_t fmShareCompat = 0x0000;
inline constexpr std::uint16_t fmShareExclusive = 0x0010;
inline constexpr std::uint16_t fmShareDenyWrite = 0x0020;
inline constexpr std::uint16_t fmShareDenyRead = 0x0030;
inline constexpr std::uint16_t fmShareDenyNone = 0x0040;

// TFileStream: a file. fmCreate creates or truncates the file (EFCreateError
// "Cannot create file %s"); the open modes open an existing file
// (EFOpenError "Cannot open file %s"; %s is the file as the OS names it,
// after the file-name mapper). Share modes are accepted and not enforced
// (Linux has no mandatory sharing; locking is the OS layer's).
class TFileStream : public TStream {
  ZOT_CLASS(TFileStream, TStream)
 public:
  TFileStream(const AnsiString& fileName, std::uint16_t mode);
  ~TFileStream() override;
  int Read(void* buffer, int count) override;
  int Write(const void* buffer, int count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  void SetSize(std::int64_t newSize) override;
  const AnsiString& FileName() const noexcept { return file_name_; }
  int Handle() const noexcept { return fd_; }

 private:
  AnsiString file_name_;
  int fd_ = -1;
};

// File names given to TFileStream (and so to TStrings::LoadFromFile and the
// like) are cp1251 text. By default they are converted to UTF-8 and used as
// they are; the OS layer installs a mapper that also resolves Windows-style
// paths. Returns the previous mapper.
using TFileNameMapper = std::function<std::string(const AnsiString& fileName)>;
TFileNameMapper SetFileNameMapper(TFileNameMapper mapper);
// The OS path of a file name through the installed mapper.
std::string MapFileName(const AnsiString& fileName);

// Replaces a file's contents safely: the bytes go to a temporary file in the
// same directory, which is then renamed over the target (keeping an existing
// file's permissions), so a failure leaves the old file whole. Targets that
// are not regular files (devices, pipes) are written directly. Raises
// EFCreateError "Cannot create file %s" or EWriteError.
void SaveBytesToFile(const AnsiString& fileName, std::string_view bytes);

namespace rtl {
inline constexpr std::string_view kReadError = SReadError;
inline constexpr std::string_view kWriteError = SWriteError;
inline constexpr std::string_view kFCreateError = SFCreateError;
inline constexpr std::string_view kFOpenError = SFOpenError;
}  // namespace rtl
