// The binary form-file driver: the resource header that form files carry and
// the component stream after it (signature "TPF0", tagged values, objects
// closed by a zero byte). Integers are little-endian; every read is bounds
// checked so that a truncated or corrupted file ends in EReadError.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "platform/vcl/formfile.h"

namespace formfile {
namespace {

// Turns the bytes of a binary form into a TFormObject tree and back. ReadBinaryForm steps over a
// resource header if there is one and leaves the rest to BinaryParser, whose ReadObject,
// ReadProperty and ReadValue call one another over one shared cursor, pos_, so the calls have to
// follow the byte order of the stream. WriteBinary goes the other way with BinaryWriter, which
// appends to a single string. The two classes must stay in step: a tag, width or terminator
// changed in one has to change in the other, or written forms no longer read back.
constexpr std::string_view kSignature = "TPF0";
constexpr const char* kReadError = "Stream read error";
constexpr const char* kInvalidImage = "Invalid stream format";
constexpr const char* kTooDeep = "Nesting too deep";

// --- 80-bit extended <-> long double -------------------------------------

long double DecodeExtended(const unsigned char* p) {
  // Bytes 0 to 7 are the mantissa, low byte first, with its integer bit stored as bit 63; bytes 8
  // and 9 hold the sign in bit 15 and an exponent biased by 16383. For 1.0 the mantissa is 2^63
  // and the exponent 16383, so ldexp scales by 2^-63 and gives 1.
  std::uint64_t mant = 0;
  for (int i = 7; i >= 0; --i) mant = (mant << 8) | p[i];
  int se = p[8] | (p[9] << 8);
  bool neg = (se & 0x8000) != 0;
  int exp = se & 0x7FFF;
  long double v;
  if (exp == 0x7FFF) {
    // The shift drops the stored integer bit: no fraction bits left means infinity, anything else
    // NaN.
    v = (mant << 1) == 0 ? HUGE_VALL : NAN;
  } else if (exp == 0 && mant == 0) {
    v = 0;
  } else {
    // value = mant * 2^(exp - 16383 - 63); exponent 0 is the denormal range.
    v = std::ldexp(static_cast<long double>(mant), (exp == 0 ? 1 : exp) - 16383 - 63);
  }
  return neg ? -v : v;
}

// Inverse of DecodeExtended. The sign comes from signbit and not from a comparison with zero, so
// -0.0 keeps its sign bit.
void EncodeExtended(long double v, unsigned char* p) {
  std::uint64_t mant = 0;
  int exp = 0;
  bool neg = std::signbit(v);
  if (std::isnan(v)) {
    exp = 0x7FFF;
    mant = 0xC000000000000000ULL;
  } else if (std::isinf(v)) {
    exp = 0x7FFF;
    mant = 0x8000000000000000ULL;
  } else if (v != 0) {
    int e = 0;
    long double m = std::frexp(std::fabs(v), &e);  // m in [0.5, 1)
    // frexp gives a fraction below 1 where the format wants 1.x, hence e - 1. For 1.0, m is 0.5
    // and e is 1, so exp is 16383 and the mantissa 0.5 * 2^64 = 2^63.
    exp = e - 1 + 16383;
    if (exp >= 0x7FFF) {
      exp = 0x7FFF;
      mant = 0x8000000000000000ULL;
    } else if (exp <= 0) {
      // Denormals use one fixed scale, 2^16445, which DecodeExtended undoes when the exponent is
      // 0; the smallest one, 2^-16445, is stored as mantissa 1.
      mant = static_cast<std::uint64_t>(std::ldexp(std::fabs(v), 16382 + 63));
      exp = 0;
    } else {
      mant = static_cast<std::uint64_t>(std::ldexp(m, 64));
    }
  }
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(mant >> (8 * i));
  int se = exp | (neg ? 0x8000 : 0);
  p[8] = static_cast<unsigned char>(se);
  p[9] = static_cast<unsigned char>(se >> 8);
}

// --- reading --------------------------------------------------------------

class BinaryParser {
 public:
  // Keeps a view and not a copy, so the bytes must outlive the parser.
  BinaryParser(std::string_view b, std::size_t pos) : b_(b), pos_(pos) {}
  std::size_t Pos() const { return pos_; }

  // Must run before ReadObject: it moves the cursor onto the first byte of the root object.
  void ReadSignature() {
    Need(4);
    if (b_.substr(pos_, 4) != kSignature) throw EReadError(kInvalidImage);
    pos_ += 4;
  }

  // Reads one object and, by recursion, everything below it. A zero byte ends the properties and
  // another ends the children; this works because names start with their length, so a property
  // with an empty name cannot occur in the stream.
  TFormObject ReadObject() {
    Depth guard(*this);
    TFormObject obj;
    unsigned char prefix = Peek();
    // A first byte below 0xF0 is the length of the class name; from 0xF0 up it carries flags in
    // its low four bits. 0xF2 gives Flags 2, ffChildPos, and so an integer value follows before
    // the class name.
    if ((prefix & 0xF0) == 0xF0) {
      ++pos_;
      obj.Flags = prefix & 0x0F;
      if (obj.Flags & ffChildPos) {
        TFormValue v = ReadValue();
        if (!v.IsInteger()) throw EReadError(kInvalidImage);
        obj.ChildPos = v.Int;
        obj.ChildPosType = v.Type;
      }
    }
    obj.ClassName = ReadShortString();
    obj.Name = ReadShortString();
    while (Peek() != 0) obj.Properties.push_back(ReadProperty());
    ++pos_;
    while (Peek() != 0) obj.Children.push_back(ReadObject());
    ++pos_;
    return obj;
  }

 private:
  // One level for each ReadObject or ReadValue in progress, given back when the call returns.
  // Level 200 still passes and level 201 raises the error.
  struct Depth {
    explicit Depth(BinaryParser& p) : p_(p) {
      if (++p_.depth_ > kMaxNesting) throw EReadError(kTooDeep);
    }
    ~Depth() { --p_.depth_; }
    BinaryParser& p_;
  };

  // Compares by subtraction because pos_ + n could wrap around for a huge n. With 10 bytes, pos_ 8
  // and n 4, the test is 8 > 6 and raises the error.
  void Need(std::size_t n) const {
    if (n > b_.size() || pos_ > b_.size() - n) throw EReadError(kReadError);
  }
  unsigned char Peek() const {
    Need(1);
    return static_cast<unsigned char>(b_[pos_]);
  }
  unsigned char Byte() {
    unsigned char c = Peek();
    ++pos_;
    return c;
  }
  // Low byte first: 34 12 gives 0x1234. Callers cast to the signed type of the same width to get
  // the sign back, so the single byte 0xFF becomes -1.
  std::uint64_t Unsigned(int bytes) {
    Need(bytes);
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b_[pos_ + i]);
    pos_ += bytes;
    return v;
  }
  // The check comes before the string is made, so a false length cannot ask for more memory than
  // the input has bytes.
  std::string Bytes(std::size_t n) {
    Need(n);
    std::string s(b_.substr(pos_, n));
    pos_ += n;
    return s;
  }
  // The count is signed in the stream: FF FF FF FF is -1 and is refused here instead of turning
  // into a huge size.
  std::size_t Length() {
    std::int32_t n = static_cast<std::int32_t>(Unsigned(4));
    if (n < 0) throw EReadError(kReadError);
    return static_cast<std::size_t>(n);
  }
  AnsiString ReadShortString() { return Bytes(Byte()); }

  TFormProperty ReadProperty() {
    TFormProperty p;
    p.Name = ReadShortString();
    p.Value = ReadValue();
    return p;
  }

  // Reads the tag, then the payload that tag calls for. Lists and collections lead back into this
  // method, which is why each call counts as a nesting level.
  TFormValue ReadValue() {
    Depth guard(*this);
    TFormValue v;
    unsigned char tag = Byte();
    // The tags run from 0 to vaDouble without a gap, so this one test makes the cast below valid
    // and the switch needs no default.
    if (tag > vaDouble) throw EReadError(kInvalidImage);
    v.Type = static_cast<TValueType>(tag);
    switch (v.Type) {
      case vaNull: case vaFalse: case vaTrue: case vaNil:
        break;
      // Elements follow until a zero byte. vaNull has the tag 0 as well, so a null cannot stand in
      // a list.
      case vaList:
        while (Peek() != 0) v.List.push_back(ReadValue());
        ++pos_;
        break;
      case vaInt8: v.Int = static_cast<std::int8_t>(Unsigned(1)); break;
      case vaInt16: v.Int = static_cast<std::int16_t>(Unsigned(2)); break;
      case vaInt32: v.Int = static_cast<std::int32_t>(Unsigned(4)); break;
      case vaInt64: v.Int = static_cast<std::int64_t>(Unsigned(8)); break;
      case vaExtended: {
        Need(10);
        v.Float = DecodeExtended(reinterpret_cast<const unsigned char*>(b_.data() + pos_));
        pos_ += 10;
        break;
      }
      case vaSingle: {
        std::uint32_t bits = static_cast<std::uint32_t>(Unsigned(4));
        float f;
        std::memcpy(&f, &bits, 4);
        v.Float = f;
        break;
      }
      case vaDouble: case vaDate: {
        std::uint64_t bits = Unsigned(8);
        double d;
        std::memcpy(&d, &bits, 8);
        v.Float = d;
        break;
      }
      case vaCurrency: v.Int = static_cast<std::int64_t>(Unsigned(8)); break;
      case vaString: case vaIdent: v.Str = ReadShortString(); break;
      case vaLString: case vaUTF8String: case vaBinary: v.Str = Bytes(Length()); break;
      case vaWString: {
        std::size_t n = Length();
        // The count is in 16-bit units. Dividing the bytes left avoids an overflow in n * 2 and
        // refuses a false count before resize allocates: 7 bytes left allow 3 units.
        if (n > (b_.size() - pos_) / 2) throw EReadError(kReadError);
        v.WStr.resize(n);
        for (std::size_t i = 0; i < n; ++i) v.WStr[i] = static_cast<char16_t>(Unsigned(2));
        break;
      }
      case vaSet:
        for (;;) {
          AnsiString s = ReadShortString();
          if (s.empty()) break;
          v.Set.push_back(std::move(s));
        }
        break;
      case vaCollection:
        while (Peek() != 0) {
          TFormCollectionItem item;
          unsigned char t = Peek();
          // An integer ahead of the item's vaList tag is its order. The tag is peeked at and not
          // taken, because ReadValue has to read it itself.
          if (t == vaInt8 || t == vaInt16 || t == vaInt32) {
            TFormValue order = ReadValue();
            item.HasOrder = true;
            item.Order = order.Int;
            item.OrderType = order.Type;
          }
          if (Byte() != vaList) throw EReadError(kInvalidImage);
          while (Peek() != 0) item.Properties.push_back(ReadProperty());
          ++pos_;
          v.Items.push_back(std::move(item));
        }
        ++pos_;
        break;
    }
    return v;
  }

  std::string_view b_;
  std::size_t pos_;
  int depth_ = 0;
};

// --- writing --------------------------------------------------------------

class BinaryWriter {
 public:
  std::string out;

  void Byte(unsigned v) { out.push_back(static_cast<char>(v & 0xFF)); }
  // Low byte first. Negative numbers arrive in two's complement, so -2 in two bytes is FE FF.
  void Unsigned(std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) Byte(static_cast<unsigned>(v >> (8 * i)));
  }
  // The length has one byte, so 255 is the limit. A longer string is refused and not cut.
  void ShortString(std::string_view s) {
    if (s.size() > 255) throw EWriteError("Stream write error");
    Byte(static_cast<unsigned>(s.size()));
    out.append(s);
  }
  // The same limit as in BinaryParser::Length, which refuses counts with the top bit set.
  void Length(std::size_t n) {
    if (n > 0x7FFFFFFF) throw EWriteError("Stream write error");
    Unsigned(n, 4);
  }

  // The order must match ReadObject. Without flags no prefix byte is written and the object starts
  // with the length of its class name.
  void Object(const TFormObject& o) {
    if (o.Flags) {
      Byte(0xF0 | (o.Flags & 0x0F));
      if (o.Flags & ffChildPos) Integer(o.ChildPosType, o.ChildPos);
    }
    ShortString(o.ClassName);
    ShortString(o.Name);
    for (const auto& p : o.Properties) Property(p);
    Byte(0);
    for (const auto& c : o.Children) Object(c);
    Byte(0);
  }

  void Property(const TFormProperty& p) {
    ShortString(p.Name);
    Value(p.Value);
  }

  // The tag alone decides the width, so the value must fit it: 300 with vaInt8 would keep just its
  // low byte. TFormValue::Integer picks a tag that fits.
  void Integer(TValueType t, std::int64_t v) {
    Byte(t);
    switch (t) {
      case vaInt8: Unsigned(static_cast<std::uint64_t>(v), 1); break;
      case vaInt16: Unsigned(static_cast<std::uint64_t>(v), 2); break;
      case vaInt32: Unsigned(static_cast<std::uint64_t>(v), 4); break;
      default: Unsigned(static_cast<std::uint64_t>(v), 8); break;
    }
  }

  void Value(const TFormValue& v) {
    switch (v.Type) {
      case vaNull: case vaFalse: case vaTrue: case vaNil:
        Byte(v.Type);
        break;
      case vaList:
        Byte(vaList);
        for (const auto& e : v.List) Value(e);
        Byte(0);
        break;
      case vaInt8: case vaInt16: case vaInt32: case vaInt64:
        Integer(v.Type, v.Int);
        break;
      case vaExtended: {
        Byte(vaExtended);
        unsigned char raw[10];
        EncodeExtended(v.Float, raw);
        out.append(reinterpret_cast<const char*>(raw), 10);
        break;
      }
      case vaSingle: {
        Byte(vaSingle);
        float f = static_cast<float>(v.Float);
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        Unsigned(bits, 4);
        break;
      }
      case vaDouble: case vaDate: {
        Byte(v.Type);
        double d = static_cast<double>(v.Float);
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        Unsigned(bits, 8);
        break;
      }
      case vaCurrency:
        Byte(vaCurrency);
        Unsigned(static_cast<std::uint64_t>(v.Int), 8);
        break;
      case vaString: case vaIdent:
        Byte(v.Type);
        ShortString(v.Str);
        break;
      case vaLString: case vaUTF8String: case vaBinary:
        Byte(v.Type);
        Length(v.Str.size());
        out.append(v.Str);
        break;
      case vaWString:
        Byte(vaWString);
        Length(v.WStr.size());
        for (char16_t c : v.WStr) Unsigned(c, 2);
        break;
      case vaSet:
        Byte(vaSet);
        // Members must not be empty, since an empty string is what ends the set.
        for (const auto& s : v.Set) ShortString(s);
        Byte(0);
        break;
      case vaCollection:
        Byte(vaCollection);
        for (const auto& item : v.Items) {
          if (item.HasOrder) Integer(item.OrderType, item.Order);
          Byte(vaList);
          for (const auto& p : item.Properties) Property(p);
          Byte(0);
        }
        Byte(0);
        break;
    }
  }
};

}  // namespace

// Looks for the marker byte 0xFF and the 16-bit number 10, low byte first. Input shorter than
// three bytes counts as having no header.
bool HasResourceHeader(std::string_view b) {
  return b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xFF && b[1] == 10 && b[2] == 0;
}

void SkipResourceHeader(std::string_view b, std::size_t& pos) {
  std::string_view rest = b.substr(pos);
  if (!HasResourceHeader(rest)) throw EInvalidImage(kInvalidImage);
  // Name (zero-terminated, within the 80-byte header), flags word, size dword.
  std::size_t end = 3;
  while (end < rest.size() && end < 79 && rest[end] != 0) ++end;
  // `end` is the index of the zero byte after the name. For TFORM1 the name takes 3 to 8, the zero
  // is at 9 and the header is 16 bytes long. The size field is stepped over without being compared
  // to the data.
  std::size_t size = end + 1 + 2 + 4;
  if (size > rest.size()) throw EReadError(kReadError);
  pos += size;
}

// `pos` changes after the whole object has been read, so an exception leaves the caller's position
// as it was.
TFormObject ReadBinary(std::string_view bytes, std::size_t& pos) {
  BinaryParser p(bytes, pos);
  p.ReadSignature();
  TFormObject root = p.ReadObject();
  pos = p.Pos();
  return root;
}

TFormObject ReadBinaryForm(std::string_view bytes) {
  std::size_t pos = 0;
  if (HasResourceHeader(bytes)) SkipResourceHeader(bytes, pos);
  return ReadBinary(bytes, pos);
}

std::string WriteBinary(const TFormObject& root, bool resourceHeader) {
  BinaryWriter w;
  std::size_t sizeAt = 0;
  if (resourceHeader) {
    w.Byte(0xFF);
    w.Unsigned(10, 2);  // RT_RCDATA
    // With 63 characters the terminating zero lies at index 66 at the latest, within the range
    // SkipResourceHeader searches.
    std::string name = root.ClassName.substr(0, 63);
    for (char& c : name)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    w.out.append(name);
    w.Byte(0);
    w.Unsigned(0x1030, 2);  // moveable, pure, discardable
    // The size is not known until the object has been written, so its place is noted, filled with
    // zeros and patched below. It counts the signature and the object but not the header.
    sizeAt = w.out.size();
    w.Unsigned(0, 4);
  }
  std::size_t start = w.out.size();
  w.out.append(kSignature);
  w.Object(root);
  if (resourceHeader) {
    std::size_t size = w.out.size() - start;
    for (int i = 0; i < 4; ++i) w.out[sizeAt + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  }
  return w.out;
}

}  // namespace formfile
