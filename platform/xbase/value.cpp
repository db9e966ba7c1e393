/*
 * Creates, grows and frees the heap objects behind values, and classifies values by type. A new
 * object starts with a count of one, which passes to the returned Value without another retain.
 * String text sits directly behind its header in one allocation, so StringObj::make and destroy
 * must stay a matching pair. Appending writes into an existing block only when no other value can
 * see it.
 */
#include "value.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace zorv::xbase {

const Value& nilValue() {
  static const Value nil;
  return nil;
}

StringObj* StringObj::make(size_t len, size_t capacity) {
  capacity = std::max(capacity, len);
  if (capacity > UINT32_MAX) throw std::length_error("string too long");
  void* mem = ::operator new(sizeof(StringObj) + capacity + 1);
  auto* s = new (mem) StringObj();
  s->len = uint32_t(len);
  s->cap = uint32_t(capacity);
  s->data()[len] = 0;
  return s;
}

void appendString(Value& target, std::string_view tail) {
  StringObj* s = target.stringObj();
  if (!s) {
    target = Value::string(tail);
    return;
  }
  size_t need = size_t(s->len) + tail.size();
  // A count of 1 means target is the sole holder; acquire makes other threads' earlier releases
  // visible before the text changes. A memo always takes the copying path and comes out as a plain
  // string.
  if (s->refs.load(std::memory_order_acquire) == 1 && !target.isMemo() && need <= s->cap) {
    std::memcpy(s->data() + s->len, tail.data(), tail.size());
    s->len = uint32_t(need);
    s->data()[need] = 0;
    return;
  }
  // Appending 1 byte to 16 gives room for 32. The clamp keeps doubling from exceeding the length
  // limit while the text itself still fits.
  size_t cap = std::max(need, std::min<size_t>(size_t(s->len) * 2, UINT32_MAX));
  StringObj* n = StringObj::make(need, std::max<size_t>(cap, 16));
  std::memcpy(n->data(), s->data(), s->len);
  std::memcpy(n->data() + s->len, tail.data(), tail.size());
  // Must follow both copies: it drops the reference to s, and tail may point into that text.
  target = Value::adopt(n);
}

// The block is larger than sizeof(StringObj) and came from raw operator new, so a plain delete
// would not match.
void StringObj::destroy() {
  this->~StringObj();
  ::operator delete(static_cast<void*>(this));
}

Value Value::string(std::string_view s) {
  StringObj* o = StringObj::make(s.size());
  if (!s.empty()) std::memcpy(o->data(), s.data(), s.size());
  return adopt(o);
}

Value Value::memo(std::string_view s) {
  Value v = string(s);
  v.f_ |= kMemo;
  return v;
}

Value Value::array(size_t n) {
  auto* a = new ArrayObj();
  a->items.resize(n);
  return wrap(Type::Array, a);
}

Value Value::array(std::vector<Value> items) {
  auto* a = new ArrayObj();
  a->items = std::move(items);
  return wrap(Type::Array, a);
}

Value Value::reference(Value initial) {
  auto* c = new RefCell();
  c->value = std::move(initial);
  return wrap(Type::Ref, c);
}

void Value::setWidth(int width, int decimals) {
  if (!isNumeric()) return;
  // A width outside 0 to 255 becomes 0, the default, whereas decimals are clamped: 120 gives 99.
  w_ = uint8_t(width < 0 || width > 255 ? 0 : width);
  if (t_ == Type::Double) d_ = uint8_t(decimals < 0 ? 0 : decimals > 99 ? 99 : decimals);
}

const Value& Value::derefCell() const {
  const Value* v = this;
  // A cell may hold another cell (a reference passed on by reference); follow a bounded chain.
  for (int i = 0; i < 64 && v->t_ == Type::Ref; ++i) v = &reinterpret_cast<RefCell*>(v->u_.p)->value;
  // Still a reference if the chain exceeds 64 cells or loops; valtypeLetter then answers 'U'.
  return *v;
}

uint32_t typeWord(const Value& v) {
  switch (v.type()) {
    case Value::Type::Nil: return kItNil;
    case Value::Type::Integer: {
      int64_t i = v.asInteger();
      return i >= INT32_MIN && i <= INT32_MAX ? kItInteger : kItLong;
    }
    case Value::Type::Double: return kItDouble;
    case Value::Type::Date: return kItDate;
    case Value::Type::Logical: return kItLogical;
    case Value::Type::String: return v.isMemo() ? (kItString | kItMemoFlag) : kItString;
    case Value::Type::Array: return kItArray;
    case Value::Type::Block: return kItBlock;
    case Value::Type::Object: return kItArray;
    case Value::Type::Ref: return kItByRef;
  }
  return kItNil;
}

char valtypeLetter(const Value& v) {
  switch (v.deref().type()) {
    case Value::Type::Nil: return 'U';
    case Value::Type::Integer:
    case Value::Type::Double: return 'N';
    case Value::Type::Date: return 'D';
    case Value::Type::Logical: return 'L';
    case Value::Type::String: return v.deref().isMemo() ? 'M' : 'C';
    case Value::Type::Array: return 'A';
    case Value::Type::Block: return 'B';
    case Value::Type::Object: return 'O';
    case Value::Type::Ref: return 'U';
  }
  return 'U';
}

}  // namespace zorv::xbase
