#pragma once

// The horror expression table "faceanim_horror.txt" that every face shown by
// the application uses, compiled from its authored source.
//
// Source grammar, one statement a line, "#" starts a comment:
//   rect RX RY LX LY RBX RBY LBX LBY
//       the anim rectangle the points are placed in: right eye, left eye,
//       right and left mouth corner (normalised face coordinates, y up)
//   expression INDEX NAME
//       starts the next expression; indexes run 0, 1, 2 ... in order
//   gain G
//       how far the expression drops the lower teeth (0 or more: down). The
//       runtime moves the lower teeth up by the gain scale times the eye
//       line's height, so the text carries -G.
//   key KIND X Y DX DY FX FY ANGLE
//       a control point: KIND the mask of vertex buffers it moves (1 the
//       face, eyes and lids; 2 the mouth; 3 both), its centre, its
//       displacement, its radii across and along its axis (above 0) and the
//       axis angle in degrees
//   pair KIND X Y DX DY FX FY ANGLE
//       a control point and its mirror image across the rectangle's middle
//       (x, dx and the angle mirrored), for the two sides of a face
// An expression has at most 16 control points; the rest are written empty.
//
// The output is the faceanim text of version 4: names carried, key kinds
// stored as written.

#include <string>
#include <vector>

namespace mkres {

constexpr int kHorrorMinimumExpressions = 32;

// One control point and one expression as the source gives them (pairs
// already mirrored).
struct HorrorKey {
    int kind = 0;
    double x = 0, y = 0, dx = 0, dy = 0, fx = 0, fy = 0, angle = 0;
};
struct HorrorExpression {
    std::string name;
    double gain = 0;
    std::vector<HorrorKey> keys;
};

// Compiles `source`. Ensures: true with `text` set; false with `error`
// naming the line and the fault (an unknown statement, a number that does
// not parse, a radius not above 0, a kind outside 0..15, more than 16
// points, indexes out of order, fewer than kHorrorMinimumExpressions
// expressions, no rect).
// `expressions`, when given, receives the expressions as compiled.
bool compileHorrorTable(const std::string& source, std::string& text, std::string& error,
    std::vector<HorrorExpression>* expressions = nullptr);

} // namespace mkres
