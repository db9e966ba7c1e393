// The points of a cell that the glyph painters draw between: the edges, the centre, and the
// inner lines of double strokes. Divisions truncate toward zero.
#pragma once

namespace zorv::bridge::paint {

struct Cell {
  int L, T, R, B;
  int cx, cy;    // centre column and row
  int xl, xr;    // inner columns of a double vertical stroke
  int yu, yd;    // inner rows of a double horizontal stroke
  Cell(int l, int t, int r, int b) : L(l), T(t), R(r), B(b) {
    cx = L + (R - L) / 2;
    cy = T + (B - T) / 2;
    const int hx = ((R - L) / 2) / 2, hy = ((B - T) / 2) / 3;
    xl = cx - hx;
    xr = cx + hx;
    yu = cy - hy;
    yd = cy + hy;
  }
};

}  // namespace zorv::bridge::paint
