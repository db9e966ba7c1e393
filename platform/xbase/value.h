// The xBase item: a small tagged value shared by expressions, the script VM and the DBF engine.
// Strings, arrays, code blocks, objects and by-reference cells are held by shared reference, so a
// copy is 16 bytes and a reference-count bump.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorv::xbase {

class Context;
class Value;

// Item type words as the outside callers test them.
enum TypeWord : uint32_t {
  kItNil = 0x0000,
  kItInteger = 0x0002,
  kItLong = 0x0008,
  kItDouble = 0x0010,
  kItDate = 0x0020,
  kItLogical = 0x0080,
  kItString = 0x0400,
  kItMemoFlag = 0x0800,  // with kItString: a memo field's text
  kItBlock = 0x1000,
  kItByRef = 0x2000,
  kItArray = 0x8000,  // objects too: in this language family an object is an array with a class
};

// Base of everything a value holds by reference. Counts are atomic: values cross threads
// (shared data between sessions).
struct HeapObj {
  std::atomic<int32_t> refs{1};
  virtual ~HeapObj() = default;
  virtual void destroy() { delete this; }
  void retain() noexcept { refs.fetch_add(1, std::memory_order_relaxed); }
  void release() noexcept {
    if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy();
  }
};

class Heap;
class Value;

// Receives each value a container holds (GcObj::gcTraverse).
class GcVisitor {
 public:
  virtual void visit(const Value& v) = 0;

 protected:
  ~GcVisitor() = default;
};

// Base of the objects that hold other values (arrays, reference cells, blocks, objects): the
// ones a cycle can run through. Each is tracked by the heap that was current on its thread when
// it was made (a session's; none outside sessions); that heap's collector frees the cycles
// nothing else refers to (heap.h).
struct GcObj : HeapObj {
  GcObj() noexcept;
  ~GcObj() override;
  GcObj(const GcObj&) = delete;
  GcObj& operator=(const GcObj&) = delete;
  // Each value the object holds. A kind that reports none is never freed by the collector,
  // only by its count.
  virtual void gcTraverse(GcVisitor&) const {}
  // Drops the values the object holds: how the collector breaks a cycle it frees.
  virtual void gcClear() {}
  // Bytes the object takes with what it owns directly (the heap's accounting).
  virtual size_t gcBytes() const { return sizeof(GcObj); }

  // the heap's list and the collector's marks
  GcObj* gcPrev = nullptr;
  GcObj* gcNext = nullptr;
  Heap* gcHeap = nullptr;
  int32_t gcRefs = 0;
  bool gcReached = false;
};

// Immutable byte string (Windows-1251), allocated in one block with its bytes.
struct StringObj final : HeapObj {
  uint32_t len = 0;
  uint32_t cap = 0;  // bytes allocated for text (room for appends while unshared)
  char* data() noexcept { return reinterpret_cast<char*>(this + 1); }
  const char* data() const noexcept { return reinterpret_cast<const char*>(this + 1); }
  // Bytes uninitialised, NUL-terminated; `capacity` >= len reserves room for appends.
  static StringObj* make(size_t len, size_t capacity = 0);
  void destroy() override;
};

// Arguments of a native call or a block evaluation. Slots past the end read as NIL.
class Args {
 public:
  Args() = default;
  Args(Value* v, int n) : v_(v), n_(n) {}
  int size() const { return n_; }
  inline const Value& operator[](int i) const;
  Value* data() const { return v_; }

 private:
  Value* v_ = nullptr;
  int n_ = 0;
};

struct ArrayObj;
struct RefCell;

// A native function of the library: arguments in, value out; errors are raised through the
// context (Context::error) or thrown as XbError.
using NativeFn = Value (*)(Context& ctx, Args args);

// A code block. Blocks compiled from expression text are one kind; the VM adds its own.
class Block : public GcObj {
 public:
  virtual Value call(Context& ctx, Args args) = 0;
  virtual int paramCount() const { return 0; }
  // Source text "{|...| ...}" when known (empty otherwise); the literal writer uses it.
  virtual std::string sourceText() const { return {}; }
};

// A script object. The VM supplies classes; message sends reach `send` through the context.
class Object : public GcObj {
 public:
  virtual std::string className() const = 0;
  // Message `msg` (upper case); assignment to an instance variable arrives as "_NAME".
  virtual Value send(Context& ctx, std::string_view msg, Args args) = 0;
  virtual bool hasMessage(std::string_view msg) const = 0;
};

class Value {
 public:
  enum class Type : uint8_t { Nil, Integer, Double, Date, Logical, String, Array, Block, Object, Ref };

  Value() noexcept { u_.i = 0; }
  Value(const Value& o) noexcept : t_(o.t_), w_(o.w_), d_(o.d_), f_(o.f_), u_(o.u_) {
    if (isHeap()) u_.p->retain();
  }
  Value(Value&& o) noexcept : t_(o.t_), w_(o.w_), d_(o.d_), f_(o.f_), u_(o.u_) { o.t_ = Type::Nil; }
  Value& operator=(const Value& o) noexcept {
    if (o.isHeap()) o.u_.p->retain();
    drop();
    t_ = o.t_, w_ = o.w_, d_ = o.d_, f_ = o.f_, u_ = o.u_;
    return *this;
  }
  Value& operator=(Value&& o) noexcept {
    if (this != &o) {
      drop();
      t_ = o.t_, w_ = o.w_, d_ = o.d_, f_ = o.f_, u_ = o.u_;
      o.t_ = Type::Nil;
    }
    return *this;
  }
  ~Value() { drop(); }

  // Numbers carry the width and decimals that STR and field writes use; width 0 means the
  // default (10 digits before the point for computed values).
  static Value integer(int64_t v, int width = 0) {
    Value r(Type::Integer);
    r.u_.i = v;
    r.w_ = uint8_t(width < 0 || width > 255 ? 0 : width);
    return r;
  }
  static Value number(double v, int decimals, int width = 0) {
    Value r(Type::Double);
    r.u_.d = v;
    r.d_ = uint8_t(decimals < 0 ? 0 : decimals > 99 ? 99 : decimals);
    r.w_ = uint8_t(width < 0 || width > 255 ? 0 : width);
    return r;
  }
  static Value date(int32_t julian) {
    Value r(Type::Date);
    r.u_.i = julian;
    return r;
  }
  static Value logical(bool b) {
    Value r(Type::Logical);
    r.u_.i = b;
    return r;
  }
  static Value string(std::string_view s);
  static Value memo(std::string_view s);
  static Value adopt(StringObj* s) {  // takes the reference
    Value r(Type::String);
    r.u_.p = s;
    return r;
  }
  static Value array(size_t n = 0);
  static Value array(std::vector<Value> items);
  static Value block(Block* b) { return wrap(Type::Block, b); }  // takes the reference
  static Value object(Object* o) { return wrap(Type::Object, o); }
  static Value reference(Value initial);  // a new by-reference cell holding `initial`

  Type type() const { return t_; }
  bool isNil() const { return t_ == Type::Nil; }
  bool isNumeric() const { return t_ == Type::Integer || t_ == Type::Double; }
  bool isInteger() const { return t_ == Type::Integer; }
  bool isDouble() const { return t_ == Type::Double; }
  bool isString() const { return t_ == Type::String; }
  bool isDate() const { return t_ == Type::Date; }
  bool isLogical() const { return t_ == Type::Logical; }
  bool isArray() const { return t_ == Type::Array; }
  bool isBlock() const { return t_ == Type::Block; }
  bool isObject() const { return t_ == Type::Object; }
  bool isRef() const { return t_ == Type::Ref; }
  bool isMemo() const { return t_ == Type::String && (f_ & kMemo); }

  int64_t asInteger() const { return t_ == Type::Double ? int64_t(u_.d) : u_.i; }
  double asDouble() const { return t_ == Type::Double ? u_.d : double(u_.i); }
  int width() const { return w_; }
  int decimals() const { return t_ == Type::Double ? d_ : 0; }
  void setWidth(int width, int decimals);

  std::string_view str() const {
    if (t_ != Type::String) return {};
    auto* s = static_cast<StringObj*>(u_.p);
    return {s->data(), s->len};
  }
  const char* cstr() const { return t_ == Type::String ? static_cast<StringObj*>(u_.p)->data() : ""; }
  int32_t julian() const { return int32_t(u_.i); }
  bool logical() const { return u_.i != 0; }
  ArrayObj* arrayObj() const { return t_ == Type::Array ? reinterpret_cast<ArrayObj*>(u_.p) : nullptr; }
  Block* blockObj() const { return t_ == Type::Block ? static_cast<Block*>(u_.p) : nullptr; }
  Object* objectObj() const { return t_ == Type::Object ? static_cast<Object*>(u_.p) : nullptr; }
  RefCell* refCell() const { return t_ == Type::Ref ? reinterpret_cast<RefCell*>(u_.p) : nullptr; }
  StringObj* stringObj() const { return t_ == Type::String ? static_cast<StringObj*>(u_.p) : nullptr; }
  // The container a value refers to (array, block, object, reference cell), or null.
  GcObj* gcObj() const { return t_ >= Type::Array ? static_cast<GcObj*>(u_.p) : nullptr; }
  // The value itself, or what a by-reference cell holds.
  const Value& deref() const { return t_ == Type::Ref ? derefCell() : *this; }

  // Identity of a shared object (arrays, blocks, objects): same reference.
  bool sameObject(const Value& o) const { return t_ == o.t_ && isHeap() && u_.p == o.u_.p; }
  // The very same item (type, width, decimals, flags and payload): nothing was stored between.
  bool identical(const Value& o) const {
    return t_ == o.t_ && w_ == o.w_ && d_ == o.d_ && f_ == o.f_ && u_.i == o.u_.i;
  }

 private:
  static constexpr uint8_t kMemo = 1;
  explicit Value(Type t) noexcept : t_(t) { u_.i = 0; }
  static Value wrap(Type t, HeapObj* p) {
    Value r(t);
    r.u_.p = p;
    return r;
  }
  bool isHeap() const { return t_ >= Type::String; }
  const Value& derefCell() const;
  void drop() noexcept {
    if (isHeap()) u_.p->release();
  }

  Type t_ = Type::Nil;
  uint8_t w_ = 0;  // width
  uint8_t d_ = 0;  // decimals
  uint8_t f_ = 0;  // flags
  union {
    int64_t i;
    double d;
    HeapObj* p;
  } u_;
};
static_assert(sizeof(Value) == 16);

struct ArrayObj final : GcObj {
  std::vector<Value> items;
  void gcTraverse(GcVisitor& v) const override {
    for (const Value& x : items) v.visit(x);
  }
  void gcClear() override { std::vector<Value>().swap(items); }
  size_t gcBytes() const override { return sizeof(ArrayObj) + items.capacity() * sizeof(Value); }
};

const Value& nilValue();
const Value& Args::operator[](int i) const { return i >= 0 && i < n_ ? v_[i] : nilValue(); }

struct RefCell final : GcObj {
  Value value;
  void gcTraverse(GcVisitor& v) const override { v.visit(value); }
  void gcClear() override { Value dropped = std::move(value); }
  size_t gcBytes() const override { return sizeof(RefCell); }
};

// s := s + tail for a string variable: appends in place while the variable holds the only
// reference and there is room, else copies once into a block with room to grow (doubling),
// so a loop of appends runs in linear time. A non-string target becomes the tail.
void appendString(Value& target, std::string_view tail);

// Type word of a value (0x0002 integer ... 0x8000 array).
uint32_t typeWord(const Value& v);
// VALTYPE letter: "U" "N" "C" "M" "D" "L" "A" "B" "O".
char valtypeLetter(const Value& v);

}  // namespace zorv::xbase
