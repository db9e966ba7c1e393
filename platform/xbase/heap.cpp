#include "heap.h"

#include <algorithm>
#include <vector>

namespace zorv::xbase {

namespace {
thread_local Heap* tlsHeap = nullptr;
}  // namespace

Heap* Heap::current() { return tlsHeap; }
void Heap::setCurrent(Heap* heap) { tlsHeap = heap; }

GcObj::GcObj() noexcept {
  if (Heap* h = tlsHeap) h->add(this);
}

GcObj::~GcObj() {
  if (gcHeap) gcHeap->remove(this);
}

void Heap::add(GcObj* o) noexcept {
  o->gcHeap = this;
  o->gcNext = first_;
  if (first_) first_->gcPrev = o;
  first_ = o;
  if (++count_ >= threshold_) due_ = true;
}

void Heap::remove(GcObj* o) noexcept {
  if (o->gcPrev) o->gcPrev->gcNext = o->gcNext;
  else first_ = o->gcNext;
  if (o->gcNext) o->gcNext->gcPrev = o->gcPrev;
  o->gcPrev = o->gcNext = nullptr;
  o->gcHeap = nullptr;
  --count_;
}

Heap::~Heap() {
  for (GcObj* o = first_; o;) {
    GcObj* next = o->gcNext;
    o->gcPrev = o->gcNext = nullptr;
    o->gcHeap = nullptr;
    o = next;
  }
  if (tlsHeap == this) tlsHeap = nullptr;
}

size_t Heap::bytes() const {
  size_t n = 0;
  for (GcObj* o = first_; o; o = o->gcNext) n += o->gcBytes();
  return n;
}

size_t Heap::collect() {
  due_ = false;
  // 1. Each container's count less the references other containers of the heap hold: what is
  // left comes from outside (variables, the value stack, C callers, other heaps).
  for (GcObj* o = first_; o; o = o->gcNext) {
    o->gcRefs = o->refs.load(std::memory_order_relaxed);
    o->gcReached = false;
  }
  struct Inside final : GcVisitor {
    Heap* heap;
    void visit(const Value& v) override {
      if (GcObj* c = v.gcObj(); c && c->gcHeap == heap) --c->gcRefs;
    }
  } inside;
  inside.heap = this;
  for (GcObj* o = first_; o; o = o->gcNext) o->gcTraverse(inside);

  // 2. What outside refers to, and all it reaches, stays.
  std::vector<GcObj*> pending;
  for (GcObj* o = first_; o; o = o->gcNext)
    if (o->gcRefs > 0) {
      o->gcReached = true;
      pending.push_back(o);
    }
  struct Reach final : GcVisitor {
    Heap* heap;
    std::vector<GcObj*>* pending;
    void visit(const Value& v) override {
      GcObj* c = v.gcObj();
      if (c && c->gcHeap == heap && !c->gcReached) {
        c->gcReached = true;
        pending->push_back(c);
      }
    }
  } reach;
  reach.heap = this;
  reach.pending = &pending;
  while (!pending.empty()) {
    GcObj* o = pending.back();
    pending.pop_back();
    o->gcTraverse(reach);
  }

  // 3. The rest only cycles keep alive: hold each, empty each, let go; the counts free them.
  std::vector<GcObj*> garbage;
  for (GcObj* o = first_; o; o = o->gcNext)
    if (!o->gcReached) garbage.push_back(o);
  for (GcObj* o : garbage) o->retain();
  for (GcObj* o : garbage) o->gcClear();
  for (GcObj* o : garbage) o->release();

  threshold_ = std::max(kFirstCollection, count_ * 2);
  due_ = count_ >= threshold_;
  return garbage.size();
}

}  // namespace zorv::xbase
