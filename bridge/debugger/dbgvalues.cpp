// Value and type texts, and the immediate pane's expression evaluator.
#include "bridge/debugger/dbgvalues.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <cstdio>

#include "platform/base/codepage.h"

namespace zorv {

namespace {
// Turns VM items into the texts the panes show and evaluates typed expressions in a stopped frame.
// dbgValueText and dbgTypeText first follow references and then choose a format by the item's
// type. DebugEvalExpression has dbgRewriteExpression turn the text into a code block whose
// parameters stand for the frame's variables, compiles it, reads the variables with dbgVarItem,
// runs the block and formats the answer with the same two text functions. Items returned by
// compiling or running are released here, after their text has been taken.
std::string fmt(const char* f, long a, long b = 0, long c = 0) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, a, b, c);
  return buf;
}

// Follows references for at most eight steps, so a ring of them cannot hang the debugger. Null
// passes through, and callers have to check for it.
VMItem* deref(VMItem* item) {
  for (int i = 0; item && itemType(item) == VM_IT_BYREF && i < 8; ++i) item = itemUnRef(item);
  return item;
}

// Sends the item the message CLASSNAME and copies the answer before releasing it. Without an
// answer the name is "OBJECT".
std::string className(DynVMSession* vm, VMItem* item) {
  VMItem* r = dbgEvalBlock(vm, item, "CLASSNAME", 0, nullptr);
  std::string name = r ? std::string(itemGetCPtr(r), itemGetCLen(r)) : std::string("OBJECT");
  if (r) xItemRelease(vm, r);
  return name;
}
}  // namespace

std::string dbgValueText(DynVMSession* vm, VMItem* item, bool extended) {
  item = deref(item);
  if (!item) return base::utf8ToCp1251("Ошибка получения значения переменной.");
  const int type = itemType(item);
  switch (type) {
    case VM_IT_NIL: return "<NIL>";
    case VM_IT_INTEGER:
    case VM_IT_LONG: {
      long n = itemGetNL(item);
      // The extended form adds the number in hexadecimal: 255 shows as "255:FF".
      return extended ? fmt("%ld:%lX", n, n) : fmt("%ld", n);
    }
    case VM_IT_DOUBLE: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%f", itemGetND(item));
      return buf;
    }
    case VM_IT_DATE: {
      char buf[32] = {};
      dateFormat(vm, itemGetDateLong(item), buf);
      return buf;
    }
    case VM_IT_LOGICAL: return itemGetL(item) ? ".T." : ".F.";
    case VM_IT_STRING:
    case VM_IT_MEMO: return std::string(itemGetCPtr(item), itemGetCLen(item));
    case VM_IT_BLOCK: {
      int line = 0;
      return extended ? fmt("{||...} (%ld)", dbgBlockSource(vm, item, nullptr, &line) ? line : 0) : "{||...}";
    }
    case VM_IT_ARRAY: {
      const VMMemberText* m = nullptr;
      // An array with members, or with the type letter "O", is an object and shows its class name.
      // A plain array of three elements shows as "A(3)".
      if (dbgObjectMembers(vm, item, &m) > 0 || itemTypeStr(item) == std::string("O")) return className(vm, item);
      return fmt("A(%ld)", long(itemSize(item)));
    }
    default: {
      char buf[32];
      // The width of 4 pads with blanks, so a type of 0x20 would show as "<-  20->".
      std::snprintf(buf, sizeof buf, "<-%4X->", unsigned(type));
      return buf;
    }
  }
}

std::string dbgTypeText(DynVMSession* vm, VMItem* item, bool extended) {
  item = deref(item);
  if (!item) return "<?}";
  const int type = itemType(item);
  switch (type) {
    case VM_IT_NIL: return "<NIL>";
    case VM_IT_INTEGER: return extended ? "N:INT" : "N";
    case VM_IT_LONG: return extended ? "N:LONG" : "N";
    case VM_IT_DOUBLE: return extended ? "N:DOUBLE" : "N";
    case VM_IT_DATE: return "D";
    case VM_IT_LOGICAL: return "L";
    case VM_IT_STRING: {
      long n = long(itemGetCLen(item));
      // the extended numbers: length, the item's size and whether it owns its text (shared here)
      return extended ? fmt("C:%ld:%ld:%ld", n, long(itemSize(item)), 0) : fmt("C:%ld", n);
    }
    case VM_IT_MEMO: {
      long n = long(itemGetCLen(item));
      return extended ? fmt("M:%ld:%ld:%ld", n, long(itemSize(item)), 0) : fmt("M:%ld", n);
    }
    case VM_IT_BLOCK: {
      int line = 0;
      dbgBlockSource(vm, item, nullptr, &line);
      return extended ? fmt("BLOCK:%ld:%ld:%ld", line, 0, 0) : fmt("BLOCK:%ld", line);
    }
    case VM_IT_ARRAY: {
      const VMMemberText* m = nullptr;
      long n = long(itemSize(item));
      if (itemTypeStr(item) == std::string("O")) {
        long members = dbgObjectMembers(vm, item, &m);
        return extended ? fmt("CLASS:%ld:%ld:%ld", n, members, 0) : "CLASS";
      }
      return extended ? fmt("A:%ld:%ld:%ld", n, 0, 0) : fmt("A:%ld", n);
    }
    default: {
      char buf[32];
      std::snprintf(buf, sizeof buf, "<%X>", unsigned(type));
      return buf;
    }
  }
}

VMItem* dbgVarItem(DynVMSession* vm, int depth, const dbgVar& var) {
  // Only a static's index is raised by one on its way to the VM; a local's slot is passed as it
  // stands.
  VMItem* item = var.kind == 1 ? dbgLocal(vm, depth, var.index) : dbgStatic(vm, depth, var.index + 1);
  return deref(item);
}

namespace {
// Bytes from 0xC0 up are the letters А to я in Windows-1251. The casts matter because a negative
// char is not a valid argument for the cctype functions.
bool nameStart(char c) { return c == '_' || std::isalpha(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0xC0; }
bool nameChar(char c) { return nameStart(c) || std::isdigit(static_cast<unsigned char>(c)); }
}  // namespace

// Copies the text piece by piece, deciding for each name whether it is a variable. With nSum and
// cName known, "? nSum+Len(cName)" becomes "{|_dbg_param_1,_dbg_param_2|
// _dbg_param_1+LEN(_dbg_param_2)}". The leading blanks and question marks are dropped, and names
// are upper-cased before the lookup.
dbgRewritten dbgRewriteExpression(const std::string& in, const std::function<int(const std::string&)>& isVariable) {
  dbgRewritten out;
  std::string work;  // grows as it needs: no fixed limit
  size_t i = 0;
  const size_t n = in.size();
  while (i < n && (in[i] == ' ' || in[i] == '?')) ++i;
  // Tells whether a '[' met next opens a string or a subscript.
  bool afterOperator = true;
  while (i < n) {
    const char c = in[i];
    if (nameStart(c)) {
      size_t e = i;
      while (e < n && nameChar(in[e])) ++e;
      std::string name = in.substr(i, e - i);
      for (char& ch : name) ch = char(std::toupper(static_cast<unsigned char>(ch)));
      size_t k = e;
      while (k < n && in[k] == ' ') ++k;
      // The call test comes before the variable lookup, so a function keeps its name even when a
      // variable is called the same. k only looks ahead over blanks; they are copied later.
      if (k < n && in[k] == '(') {
        work += name;
      } else if (k + 1 < n && in[k] == '-' && in[k + 1] == '>') {
        size_t f = k + 2;
        while (f < n && in[f] == ' ') ++f;
        size_t fe = f;
        while (fe < n && nameChar(in[fe])) ++fe;
        // The field is copied together with its alias, so that it is not looked up as a variable
        // on the next round.
        work += name + "->" + in.substr(f, fe - f);
        e = fe;
      } else if (int var = isVariable(name); var >= 0) {
        // A repeated name gets a new parameter each time: x+x yields two, both filled from the
        // same variable.
        out.parameters.push_back(var);
        work += "_dbg_param_" + std::to_string(out.parameters.size());
      } else {
        work += name;
      }
      i = e;
      afterOperator = false;
      continue;
    }
    if (std::strchr(" +-*/^!=<>(", c)) {
      work += c;
      ++i;
      afterOperator = true;
      continue;
    }
    if (c == '"' || c == '\'') {
      // A string without its closing quote runs to the end of the text and is left for the
      // compiler to judge.
      size_t e = in.find(c, i + 1);
      e = e == std::string::npos ? n : e + 1;
      work += in.substr(i, e - i);
      i = e;
      afterOperator = false;
      continue;
    }
    // The name after a macro sign or a colon is taken along here, so a message such as :Name is
    // not replaced by a variable of that name.
    if (c == '&' || c == ':') {
      size_t e = i + 1;
      if (c == ':' && e < n && in[e] == ':') ++e;
      while (e < n && nameChar(in[e])) ++e;
      work += in.substr(i, e - i);
      i = e;
      afterOperator = false;
      continue;
    }
    if (c == '.') {
      // The logical constants are copied whole, or their letter would be looked up as a variable.
      if (i + 2 < n && std::strchr("TtFf", in[i + 1]) && in[i + 2] == '.') {
        work += in.substr(i, 3);
        i += 3;
      } else {
        work += c;
        ++i;
      }
      afterOperator = false;
      continue;
    }
    if (c == '[') {
      // After an operator, as in x=[abc], the bracket opens a string that is copied untouched.
      // After a name, as in a[n], it is a subscript, and n is still looked up.
      if (afterOperator) {
        size_t e = in.find(']', i);
        e = e == std::string::npos ? n : e + 1;
        work += in.substr(i, e - i);
        i = e;
        afterOperator = false;
      } else {
        work += c;
        ++i;
        afterOperator = true;
      }
      continue;
    }
    work += c;
    ++i;
    afterOperator = false;
  }
  out.block = "{|";
  for (size_t p = 0; p < out.parameters.size(); ++p) out.block += (p ? ",_dbg_param_" : "_dbg_param_") + std::to_string(p + 1);
  out.block += "| " + work + "}";
  return out;
}

std::string dbgEvalErrorText(DynVMSession* vm) {
  const char *description = "", *operation = "";
  vmLastErrorParts(vm, &description, &operation);
  std::string text = std::string(" Error : ") + description;
  if (*operation) text += std::string(" Function : ") + operation;
  if (text.size() > 4095) text.resize(4095);
  return text;
}

// True means that result holds something to show, be it a value, a compile error or a run-time
// error. A blank text also fills result but answers false; a bad depth or a missing session leaves
// it alone.
bool DebugEvalExpression(DynVMSession* vm, dbgVmState& rec, int depth, const std::string& text, std::string& result) {
  if (!vm || depth < 1 || depth >= kDbgMaxDepth) return false;
  if (text.find_first_not_of(" ?") == std::string::npos) {
    result = base::utf8ToCp1251("Не задано выражение для выполнения.");
    return false;
  }
  const dbgFrame& f = rec.frames[depth];
  std::vector<const dbgVar*> vars;
  // Answers a position in vars, not the variable's own index. The frame's variables are searched
  // before the module's statics, so a local hides a static of the same name.
  auto isVariable = [&](const std::string& name) -> int {
    auto find = [&](const std::vector<dbgVar>& list) -> const dbgVar* {
      for (const auto& v : list)
        if (strcasecmp(v.name.c_str(), name.c_str()) == 0) return &v;
      return nullptr;
    };
    const dbgVar* v = find(f.vars);
    if (!v && f.module) v = find(f.module->statics);
    if (!v) return -1;
    vars.push_back(v);
    return int(vars.size()) - 1;
  };
  dbgRewritten r = dbgRewriteExpression(text, isVariable);
  // Stays in force to the end of the function, so it also covers dbgValueText, which may send a
  // message to an object.
  dbgQuietScope quiet;
  VMItem* block = vmMakeCodeBlock(vm, r.block.c_str());
  if (!block || itemType(block) != VM_IT_BLOCK) {
    if (block) xItemRelease(vm, block);
    result = base::utf8ToCp1251("Ошибка в выражении.");
    return true;
  }
  std::vector<VMItem*> args;
  // The arguments follow the order of the block's parameter list, since both are built from
  // r.parameters.
  for (int v : r.parameters) args.push_back(dbgVarItem(vm, depth, *vars[size_t(v)]));
  VMItem* value = dbgEvalBlock(vm, block, nullptr, int(args.size()), args.data());
  if (value) {
    // Both texts are made before the value is released. An integer 5 gives "5   (N)".
    result = dbgValueText(vm, value, false) + "   (" + dbgTypeText(vm, value, false) + ")";
    xItemRelease(vm, value);
  } else {
    result = dbgEvalErrorText(vm);
  }
  xItemRelease(vm, block);
  return true;
}

}  // namespace zorv
