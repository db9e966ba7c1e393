// The settings record's defaults, its file and the checks on what it hands to the windows.
#include "bridge/debugger/dbgsettings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/base/paths.h"

namespace zorv {

void dbgDefaultSettings(dbgSettings& s, const int32_t work[4]) {
  std::memset(&s, 0, sizeof s);
  const int32_t l = work[0] + 10, t = work[1] + 10, r = work[2] - 20, b = work[3] - 20;
  const int32_t placement[11] = {44, 0, 1, -1, -1, -1, -1, l, t, r, b};
  std::memcpy(s.placement, placement, sizeof placement);
  s.stopMode = 2;
  s.switchToOutput = 1;
  s.centreLine = 1;
  // Evaluating INLINE methods runs script code on every stop: off unless asked for.
  s.runInline = 0;
  s.refreshAreas = 1;
  for (auto& p : s.panes) {
    p.left = l + 60, p.top = t + 60;
    p.right = r / 2 + l + 60, p.bottom = b / 2 + t + 60;
  }
  // The panes open docked and shown, not hidden on top of each other: variables, call stack and
  // the immediate pane side by side at the bottom, the work areas above the SETs on the right.
  const int32_t width = r - l, height = b - t;
  const int32_t bottom = std::max(150, height / 4), right = std::max(260, width / 3);
  const int32_t vars = width * 2 / 5, stack = width * 3 / 10, column = std::max(0, height - bottom);
  auto dock = [&](dbgPane pane, int32_t side, int32_t position, int32_t w, int32_t h) {
    dbgPanePlacement& p = s.panes[pane];
    p.visible = 1, p.side = side, p.row = 1, p.position = position, p.width = w, p.height = h;
  };
  dock(PANE_VARS, 4, 1, vars, bottom);
  dock(PANE_STACK, 4, 2, stack, bottom);
  dock(PANE_IMMEDIATE, 4, 3, width - vars - stack, bottom);
  dock(PANE_WA, 3, 1, right, column * 11 / 20);
  dock(PANE_SETS, 3, 2, right, column - column * 11 / 20);
  const int32_t widths[7][5] = {{40, 50, 10}, {30, 10, 50, 10}, {30, 60, 10}, {10, 35, 50},
                                {41, 41, 6, 6, 6}, {16, 20, 20, 20, 20}, {40, 50, 10}};
  std::memcpy(s.widths, widths, sizeof widths);
  s.findDown = 1;
}

std::string dbgSettingsPath() {
  std::string dir = base::userFolder(base::UserFolder::Config);
  return dir.empty() ? std::string() : base::joinPath(dir, "xsDebug.ini");
}

namespace {
// A window's rectangle the user can reach: inside the area, its top left corner always, no larger
// than the area (or than the defaults' work area, which the defaults fill); an empty or reversed
// one takes the default.
void reachable(int32_t& l, int32_t& t, int32_t& r, int32_t& b, const int32_t area[4], const int32_t work[4],
               const int32_t dflt[4]) {
  if (int64_t(r) <= l || int64_t(b) <= t) {
    l = dflt[0], t = dflt[1], r = dflt[2], b = dflt[3];
    return;
  }
  const int32_t w = int32_t(std::min<int64_t>(int64_t(r) - l, std::max(area[2] - area[0], work[2] - work[0])));
  const int32_t h = int32_t(std::min<int64_t>(int64_t(b) - t, std::max(area[3] - area[1], work[3] - work[1])));
  l = std::clamp(l, area[0], std::max(area[0], area[2] - w)), t = std::clamp(t, area[1], std::max(area[1], area[3] - h));
  r = l + w, b = t + h;
}

// What a window may take from the file: a find text that ends, known modes and sides, sizes
// that fit a screen, windows within reach.
void clamp(dbgSettings& s, const int32_t work[4], const int32_t* reach) {
  const int32_t* area = reach ? reach : work;
  dbgSettings d;
  dbgDefaultSettings(d, work);
  reachable(s.placement[7], s.placement[8], s.placement[9], s.placement[10], area, work, d.placement + 7);
  for (int i = 0; i < 5; ++i) {
    dbgPanePlacement &p = s.panes[i], &dp = d.panes[i];
    const int32_t dflt[4] = {dp.left, dp.top, dp.right, dp.bottom};
    reachable(p.left, p.top, p.right, p.bottom, area, work, dflt);
  }
  s.findText[sizeof s.findText - 1] = 0;
  if (s.stopMode < 1 || s.stopMode > 3) s.stopMode = 2;
  constexpr int32_t kMax = 16384;
  auto fit = [](int32_t& v, int32_t lo, int32_t hi) { v = std::clamp(v, lo, hi); };
  for (int i = 7; i < 11; ++i) fit(s.placement[i], -kMax, kMax);
  for (auto& p : s.panes) {
    fit(p.left, -kMax, kMax), fit(p.top, -kMax, kMax), fit(p.right, -kMax, kMax), fit(p.bottom, -kMax, kMax);
    if (p.side != 0 && p.side != 1 && p.side != 3 && p.side != 4) p.side = 0;
    fit(p.row, 0, 5), fit(p.position, 0, 5);
    fit(p.width, 0, std::max(area[2] - area[0], work[2] - work[0])), fit(p.height, 0, std::max(area[3] - area[1], work[3] - work[1]));
    p.visible = p.visible != 0;
  }
  for (auto& g : s.widths)
    for (auto& w : g) fit(w, 0, kMax);
  fit(s.gotoLine, 0, INT32_MAX);
}
}  // namespace

void dbgLoadSettings(const std::string& path, dbgSettings& s, const int32_t work[4], const int32_t* reach) {
  struct stat st{};
  if (!path.empty() && ::stat(path.c_str(), &st) == 0) {
    if (::access(path.c_str(), R_OK | W_OK) != 0) {
      dbgDefaultSettings(s, work);  // someone else's file: used as defaults, never written
      return;
    }
    if (st.st_size == sizeof s) {
      if (auto text = base::readFile(path); text && text->size() == sizeof s) {
        std::memcpy(&s, text->data(), sizeof s);
        clamp(s, work, reach);
        return;
      }
    }
  }
  dbgDefaultSettings(s, work);
  if (!path.empty()) dbgSaveSettingsFile(path, s);
}

bool dbgSaveSettingsFile(const std::string& path, const dbgSettings& s) {
  if (path.empty()) return false;
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0 && ::access(path.c_str(), R_OK | W_OK) != 0) return false;
  std::string dir = path.substr(0, path.find_last_of('/'));
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return base::writeFileAtomic(path, std::string_view(reinterpret_cast<const char*>(&s), sizeof s));
}

}  // namespace zorv
