// The array record set: an in-memory table of fixed-width text records with a current-record
// cursor, start and end flags and a one-field stable sort; the data source of the bridge's list
// grids.
#include <cstring>
#include <functional>
#include <vector>

#include "bridge/kit/kitcore.h"
#include "trimbo.h"

using namespace zorv::kit;

namespace {

// One table serves all sets. The first arsCreate makes it, arsDestroy leaves it alone and
// arsFreeOps releases it, so that call belongs after the last use of a set through its ops
// pointer.
arsOps* sharedOps = nullptr;

// Records and fields are numbered from 1, so 0 is refused. The limit is count and not capacity:
// buffers past count are spares kept for reuse.
bool recordInRange(const arsSet* set, int record) { return record >= 1 && record <= set->count; }
bool fieldInRange(const arsSet* set, int field) { return field >= 1 && field <= set->fields->count; }
const arsField& fieldOf(const arsSet* set, int field) { return set->fields->entries[field - 1]; }

// Order of records by one field, stable, as the neighbour-swapping sort of the system orders
// them; merging keeps it fast on large sets and safe with a compare that calls a prefix equal.
void mergeSort(std::vector<int>& order, std::vector<int>& scratch, size_t from, size_t to,
               const std::function<bool(int, int)>& before) {
  // The range is half open, from inclusive and to exclusive; none or one element is already in
  // order.
  if (to - from < 2) return;
  size_t middle = from + (to - from) / 2;
  mergeSort(order, scratch, from, middle, before);
  mergeSort(order, scratch, middle, to, before);
  // The right element is taken only when it is strictly before the left one. On a tie the left one
  // goes first, which is what makes the sort stable.
  size_t left = from, right = middle, out = from;
  while (left < middle && right < to) scratch[out++] = before(order[right], order[left]) ? order[right++] : order[left++];
  while (left < middle) scratch[out++] = order[left++];
  while (right < to) scratch[out++] = order[right++];
  for (size_t i = from; i < to; ++i) order[i] = scratch[i];
}

}  // namespace

XSKIT_API arsSet* arsCreate(void) {
  if (!sharedOps) {
    sharedOps = make<arsOps>();
    *sharedOps = arsOps{arsAddRecord, arsDelRecord, arsSetFieldValue, arsGetData, arsGetDataPtr, arsAddField,
                        arsRecCount,  arsSkip,      arsGoTop,         arsGoBottom, arsGoTo,      arsClear,
                        arsDestroy};
  }
  auto* set = make<arsSet>();
  set->fields = make<arsFields>();
  // Two slots: the sort direction, then the sort field, where 0 means no field.
  set->sortState = static_cast<int32_t*>(allocate(2 * sizeof(int32_t)));
  set->moveCallback = make<arsMoveCallback>();
  set->ops = sharedOps;
  return set;
}

XSKIT_API int arsFreeOps(void) {
  release(sharedOps);
  sharedOps = nullptr;
  return 1;
}

// The width counts characters without the terminator, so each field takes one byte more. Widths 10
// and 24 give offsets 0 and 11, sizes 11 and 25, and a record of 36 bytes.
XSKIT_API int arsAddField(arsSet* set, int width) {
  if (!set || width < 0) return 0;
  arsFields* fields = set->fields;
  size_t old = size_t(fields->count) * sizeof(arsField);
  fields->entries = static_cast<arsField*>(reallocate(fields->entries, old, old + sizeof(arsField)));
  fields->entries[fields->count++] = arsField{set->recordSize, width + 1};
  // The old size must be read before recordSize grows, as the reallocation below needs both. That
  // loop runs to capacity because arsAddRecord hands out spare buffers again without resizing
  // them.
  const size_t oldSize = size_t(set->recordSize);
  set->recordSize += width + 1;
  // Records made before the field get room for it, so every record has the same size.
  for (int i = 0; i < set->capacity; ++i)
    set->records[i] = static_cast<char*>(reallocate(set->records[i], oldSize, size_t(set->recordSize)));
  return 1;
}

// Returns the number of the new record and leaves the cursor where it is. After arsDelRecord or
// arsClear a spare, already zeroed buffer is used; memory is allocated only when count passes
// capacity.
XSKIT_API int arsAddRecord(arsSet* set) {
  if (!set) return 0;
  set->count += 1;
  if (set->count > set->capacity) {
    size_t old = size_t(set->capacity) * sizeof(char*);
    set->records = static_cast<char**>(reallocate(set->records, old, old + sizeof(char*)));
    set->records[set->capacity] = static_cast<char*>(allocate(size_t(set->recordSize)));
    set->capacity += 1;
  }
  return set->count;
}

// Deletes at the cursor. With records A, B, C and the cursor on 2, the buffers become A, C and an
// emptied spare; count is 2 and the cursor now stands on C.
XSKIT_API int arsDelRecord(arsSet* set) {
  if (!set || !recordInRange(set, set->current)) return 0;
  // The current record's buffer goes behind the used ones, emptied for the next arsAddRecord.
  const int index = set->current - 1;
  char* freed = set->records[index];
  std::memmove(set->records + index, set->records + index + 1, size_t(set->count - 1 - index) * sizeof(char*));
  set->records[set->count - 1] = freed;
  std::memset(freed, 0, size_t(set->recordSize));
  set->count -= 1;
  // Deleting the last record moves the cursor to the new last one, and an emptied set puts it back
  // to 1.
  if (set->current > set->count) set->current = set->count > 0 ? set->count : 1;
  return 1;
}

// Longer text is cut without an error. For width 10 the size is 11: at most 10 bytes are copied
// and the last one stays zero as terminator.
XSKIT_API int arsSetFieldValue(arsSet* set, int record, int field, const char* text) {
  if (!set || !text || !recordInRange(set, record) || !fieldInRange(set, field)) return 0;
  const arsField& f = fieldOf(set, field);
  char* target = set->records[record - 1] + f.offset;
  std::memset(target, 0, size_t(f.size));
  std::strncpy(target, text, size_t(f.size - 1));
  return 1;
}

// An empty set answers success with empty text whatever the record number, while a bad number in a
// filled set gives empty text and 0.
XSKIT_API int arsGetData(arsSet* set, int record, int field, char* buffer, int length) {
  if (!set || !buffer || length <= 0) return 0;
  if (set->count == 0) {
    buffer[0] = 0;
    return 1;
  }
  if (!recordInRange(set, record) || !fieldInRange(set, field)) {
    buffer[0] = 0;
    return 0;
  }
  const arsField& f = fieldOf(set, field);
  std::strncpy(buffer, set->records[record - 1] + f.offset, size_t(length));
  return 1;
}

// The pointer leads into the set's own buffer: arsOrderBy changes the text under it, and
// arsAddField may move the buffer.
XSKIT_API char* arsGetDataPtr(arsSet* set, int record, int field) {
  if (!set || !recordInRange(set, record) || !fieldInRange(set, field)) return nullptr;
  return set->records[record - 1] + fieldOf(set, field).offset;
}

XSKIT_API int arsRecCount(arsSet* set) { return set ? set->count : 0; }

// Moves the cursor by n and stops at the ends. With 5 records and the cursor on 4, skipping 3
// stops on 5 with eof and returns -1; skipping -4 stops on 1 with bof and returns -2; skipping -3
// reaches 1 with no flag.
XSKIT_API int arsSkip(arsSet* set, int n) {
  if (!set) return 0;
  const int old = set->current;
  set->bof = set->eof = 0;
  int result;
  if (n > 0) {
    if (set->current + n > set->count) {
      set->eof = 1;
      set->current = set->count;
      result = -1;
    } else {
      set->current += n;
      result = set->current;
    }
  } else if (n == 0) {
    result = set->current;
  } else if (set->current + n > 0) {
    set->current += n;
    result = set->current;
  } else {
    set->bof = 1;
    set->current = 1;
    result = -2;
  }
  // Skipping forward in an empty set has just put the cursor on 0; it goes back to 1.
  if (set->current <= 0) set->current = 1;
  // The callback runs only after a real change of position, and only while notify is set.
  if (set->notify && set->current != old && *set->moveCallback) (*set->moveCallback)(set, set->current);
  return result;
}

XSKIT_API int arsGoTop(arsSet* set) {
  if (!set) return 0;
  set->current = 1;
  return set->count ? 1 : -2;
}

XSKIT_API int arsGoBottom(arsSet* set) {
  if (!set) return 0;
  set->current = set->count;
  return set->count ? set->count : -1;
}

// A number out of range raises a flag and returns the unchanged cursor; only a valid one clears
// both flags.
XSKIT_API int arsGoTo(arsSet* set, int n) {
  if (!set) return 0;
  if (n < 1) {  // there is no record 0: before the start
    set->bof = 1;
    return set->current;
  }
  if (n > set->count) {
    set->eof = 1;
    return set->current;
  }
  set->bof = set->eof = 0;
  set->current = n;
  return n;
}

// Fields and buffers are kept. The buffers are zeroed because arsAddRecord reuses them as they
// are.
XSKIT_API int arsClear(arsSet* set) {
  if (!set) return 0;
  for (int i = 0; i < set->capacity; ++i) std::memset(set->records[i], 0, size_t(set->recordSize));
  set->count = 0;
  set->current = 1;
  set->bof = set->eof = 1;
  return 1;
}

// Direction 1 sorts ascending and any other value but 0 descending. Direction 0 or an unknown
// field only records that there is no sort field; the records stay as they are.
XSKIT_API int arsOrderBy(arsSet* set, int field, int direction) {
  if (!set) return 0;
  if (direction == 0 || !fieldInRange(set, field)) {
    set->sortState[0] = direction;
    set->sortState[1] = 0;
    return 1;
  }
  set->sortState[0] = direction;
  set->sortState[1] = field;
  if (set->count < 2) return 1;
  const arsField& f = fieldOf(set, field);
  auto text = [&](int i) { return set->records[i] + f.offset; };
  // Both directions compare strictly, so equal texts keep their order in a descending sort too.
  std::function<bool(int, int)> before = [&](int a, int b) {
    int cmp = xsStrniCmp(text(a), text(b), f.size);
    return direction == 1 ? cmp < 0 : cmp > 0;
  };
  std::vector<int> order(size_t(set->count)), scratch(size_t(set->count));
  for (int i = 0; i < set->count; ++i) order[size_t(i)] = i;
  // Only indexes are sorted: order[i] is the old index of the record that goes to place i.
  mergeSort(order, scratch, 0, order.size(), before);
  // The contents move, not the buffers: a text pointer keeps its record number.
  const size_t size = size_t(set->recordSize);
  // The copy is needed because a buffer may be overwritten before its old text has been placed. C,
  // A, B sorted ascending gives the order 1, 2, 0, and a cursor on C moves from 1 to 3.
  std::vector<char> copy(size * size_t(set->count));
  for (int i = 0; i < set->count; ++i) std::memcpy(copy.data() + size * size_t(i), set->records[i], size);
  int current = set->current;
  for (int i = 0; i < set->count; ++i) {
    std::memcpy(set->records[i], copy.data() + size * size_t(order[size_t(i)]), size);
    // The test needs the old cursor, so the new one is stored only after the loop.
    if (order[size_t(i)] == set->current - 1) current = i + 1;
  }
  set->current = current;
  return 1;
}

XSKIT_API int arsDestroy(arsSet* set) {
  if (!set) return 0;
  // Up to capacity, so that the spare buffers are freed as well.
  for (int i = 0; i < set->capacity; ++i) release(set->records[i]);
  release(set->records);
  release(set->fields->entries);
  release(set->fields);
  release(set->sortState);
  release(set->moveCallback);
  release(set);
  return 1;
}
