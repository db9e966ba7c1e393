// The containers of one session and the collector of their cycles. Counting frees a value when
// its last reference goes; a parent that holds its child while the child holds the parent is
// never freed so. The collector finds the containers that only references from other
// containers of the heap keep alive, and breaks them apart.
//
// A heap is used by one thread at a time (its session's): objects are added to the heap that is
// current on the thread that makes them, and collect() runs where no container is half changed
// (between statements, as a block starts). Values that cross threads are copies made outside
// any session's heap.
#pragma once
#include <cstddef>

#include "value.h"

namespace zorv::xbase {

class Heap {
 public:
  Heap() = default;
  // Objects still alive stay with their counts, untracked.
  ~Heap();
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;

  // The heap new containers of this thread join (null: none).
  static Heap* current();
  static void setCurrent(Heap* heap);
  // Makes a heap (or none) current for a scope.
  class Use {
   public:
    explicit Use(Heap* heap) : prev_(current()) { setCurrent(heap); }
    ~Use() { setCurrent(prev_); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    Heap* prev_;
  };

  // Enough containers were made since the last collection that the next safe point should run one.
  bool due() const { return due_; }
  // Frees the containers that only cycles among themselves keep alive; answers how many.
  size_t collect();

  size_t objects() const { return count_; }
  // Bytes the tracked containers take with what they own directly.
  size_t bytes() const;

 private:
  friend struct GcObj;
  void add(GcObj* o) noexcept;
  void remove(GcObj* o) noexcept;

  static constexpr size_t kFirstCollection = 10000;
  GcObj* first_ = nullptr;
  size_t count_ = 0;
  size_t threshold_ = kFirstCollection;
  bool due_ = false;
};

}  // namespace zorv::xbase
