// The literal pool.
#include "macro/compiler/constlist.h"

#include <cstring>

#include "platform/rtl/classes.h"
#include "platform/rtl/sysconst.h"

namespace {

// A key that is equal exactly when the two values have the same Variant type
// and an equal value. Doubles compare by their bits, so 0.0 and -0.0 stay
// apart. Values of other kinds (arrays, empty) get no key and are never shared.
bool PoolKey(const Variant& v, std::string& key) {
  const TVarType type = v.Type();
  key.assign(reinterpret_cast<const char*>(&type), sizeof type);
  switch (type) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord: {
      const std::int64_t i = v.AsInt64();
      key.append(reinterpret_cast<const char*>(&i), sizeof i);
      return true;
    }
    case varInt64:
    case varCurrency: {
      const std::int64_t i = v.VInt64();
      key.append(reinterpret_cast<const char*>(&i), sizeof i);
      return true;
    }
    case varSingle:
    case varDouble:
    case varDate: {
      const double d = v.AsDouble();
      key.append(reinterpret_cast<const char*>(&d), sizeof d);
      return true;
    }
    case varBoolean:
      key += v.VBoolean() ? '\1' : '\0';
      return true;
    case varString:
    case varOleStr:
      key += v.VString();
      return true;
    default:
      return false;
  }
}

}  // namespace

int TConstList::AddValue(const Variant& value) {
  const bool pooled = PoolKey(value, key_);
  if (pooled) {
    if (const int* known = index_.Find(key_)) return *known;
  }
  const int index = Count();
  items_.push_back(TConstItem{value});
  if (pooled) index_.Set(key_, index);
  return index;
}

const TConstItem& TConstList::Items(int index) const {
  if (index < 0 || index >= Count()) TList::Error(SListIndexError, index);
  return items_[static_cast<std::size_t>(index)];
}
