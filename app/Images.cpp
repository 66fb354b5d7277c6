/*
 * Draws the program's icons as cairo vector paths and decodes the folder pictures from embedded
 * PNG blocks. Most icons hand a path-building lambda to fillElement or strokeElement, which set
 * the colour and drawing state, start a new path and paint it; helpers such as moveTo and polygon
 * only add to that path. The transport icons call cairo directly. The draw functions work in their
 * icon's own units and leave scaling to whoever prepared the context, as RenderIcon does. Element
 * fills use the winding rule, so whether an outline adds area or cuts a hole depends on the
 * direction it runs in.
 */
#include "app/Images.h"

#include "common/ui/CairoRenderer.h"
#include "core/media/Image.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace yoreva::app {

namespace res {

namespace {

// ----- colours -----

struct Rgba {
  // Components run from 0 to 1 and are not premultiplied by alpha, as cairo expects.
  double r, g, b, a;
};

// Element colours as fractions with six decimals.
constexpr Rgba kWhite{1, 1, 1, 1};
constexpr Rgba kAccent{0.156863, 0.705882, 0.901961, 1};
constexpr Rgba kDarkBlueGrey{0.231373, 0.380392, 0.494118, 1};
// The alphas of the two faint whites are whole 255ths: 77/255 = 0.301961 and 128/255 = 0.501961.
constexpr Rgba kWhite30{1, 1, 1, 0.301961};
constexpr Rgba kWhite50{1, 1, 1, 0.501961};
constexpr Rgba kGrey{0.647059, 0.647059, 0.647059, 1};
constexpr Rgba kRed{1, 0, 0, 1};
constexpr Rgba kSyncBlue{0.152941, 0.701961, 0.933333, 1};
constexpr Rgba kSyncBlueRing{0.705882, 0.878431, 0.937255, 1};
constexpr Rgba kSyncGreen{0.235294, 0.752941, 0, 1};
constexpr Rgba kSyncGreenRing{0.756863, 0.898039, 0.674510, 1};

// The transport icons' colours, opaque, in full precision.
void setWhite(cairo_t* cr) { cairo_set_source_rgb(cr, 1, 1, 1); }
// The same colour as kAccent, where 40/255 is written 0.156863. Change both together, or the
// active transport icons will no longer match the clone and full-screen ones.
void setAccent(cairo_t* cr) { cairo_set_source_rgb(cr, 40 / 255.0, 180 / 255.0, 230 / 255.0); }

// ----- the element painter of the style-2 icons -----

// Element coordinates lie on a grid of 1/256 unit.
constexpr double q(double v) { return double(static_cast<long>(v * 256 + (v >= 0 ? 0.5 : -0.5))) / 256; }

struct Pt {
  double x, y;
};

// The context takes its own reference to the pattern, so the local one is dropped at once;
// otherwise each call would leak a pattern.
void setSource(cairo_t* cr, const Rgba& c) {
  cairo_pattern_t* pattern = cairo_pattern_create_rgba(c.r, c.g, c.b, c.a);
  cairo_set_source(cr, pattern);
  cairo_pattern_destroy(pattern);
}

// Both values are cairo's defaults, set again so that an element looks the same whatever earlier
// drawing left on the context.
void finishPath(cairo_t* cr) {
  cairo_set_tolerance(cr, 0.1);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
}

// Paints the outline that `path` adds. The callback runs after cairo_new_path, so nothing left
// over is filled with it, and it should only add segments, since the painting follows here.
template <class Path>
void fillElement(cairo_t* cr, const Rgba& colour, Path&& path) {
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  setSource(cr, colour);
  cairo_new_path(cr);
  path(cr);
  finishPath(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  // The path stays on the context afterwards. The next element clears it, but code that draws
  // directly with cairo after an element has to call cairo_new_path first.
  cairo_fill_preserve(cr);
}

struct Line {
  double width;
  cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
  cairo_line_join_t join = CAIRO_LINE_JOIN_MITER;
};

template <class Path>
void strokeElement(cairo_t* cr, const Rgba& colour, const Line& line, Path&& path) {
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_line_width(cr, line.width);
  cairo_set_miter_limit(cr, 10);
  cairo_set_line_cap(cr, line.cap);
  cairo_set_line_join(cr, line.join);
  setSource(cr, colour);
  cairo_new_path(cr);
  path(cr);
  finishPath(cr);
  cairo_stroke_preserve(cr);
}

// Example of the rounding: 4.40 * 256 = 1126.4, plus 0.5 and cut to 1126, gives 1126 / 256 =
// 4.3984375. For negative values q subtracts the half instead, because the cast cuts toward zero.
void moveTo(cairo_t* cr, double x, double y) { cairo_move_to(cr, q(x), q(y)); }
void lineTo(cairo_t* cr, double x, double y) { cairo_line_to(cr, q(x), q(y)); }
void curveTo(cairo_t* cr, double x1, double y1, double x2, double y2, double x3, double y3) {
  cairo_curve_to(cr, q(x1), q(y1), q(x2), q(y2), q(x3), q(y3));
}

// Ends a closed sub-path and moves back to its first point.
void closeAt(cairo_t* cr, double x, double y) {
  // Closing joins the last edge to the first with a proper corner; a plain line back to the start
  // would leave two line ends there when stroked.
  cairo_close_path(cr);
  moveTo(cr, x, y);
}

// An open or closed polyline.
void polyline(cairo_t* cr, std::initializer_list<Pt> pts, bool closed) {
  // The list must hold at least one point, since the first is read without a test.
  const Pt* p = pts.begin();
  moveTo(cr, p->x, p->y);
  for (++p; p != pts.end(); ++p) lineTo(cr, p->x, p->y);
  if (closed) closeAt(cr, pts.begin()->x, pts.begin()->y);
}

// A closed polygon turned so that, under the winding rule, it adds area (clockwise on the screen)
// or, as a hole, takes it away.
void polygon(cairo_t* cr, std::vector<Pt> pts, bool hole = false) {
  // Sums twice the signed area, with the index wrapping to pair the last point with the first. As
  // y runs down, a positive sum means clockwise on the screen: (0,0), (1,0), (1,1), (0,1) gives 0
  // + 1 + 1 + 0 = 2.
  double area = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const Pt& a = pts[i];
    const Pt& b = pts[(i + 1) % pts.size()];
    area += a.x * b.y - b.x * a.y;
  }
  // Reverses a counter-clockwise solid or a clockwise hole, so callers may list their points
  // either way round.
  if ((area < 0) != hole) std::reverse(pts.begin(), pts.end());
  moveTo(cr, pts[0].x, pts[0].y);
  for (std::size_t i = 1; i < pts.size(); ++i) lineTo(cr, pts[i].x, pts[i].y);
  closeAt(cr, pts[0].x, pts[0].y);
}

// Going through polygon gives solid rectangles one direction, so overlapping ones in the same path
// add up instead of cancelling.
void rect(cairo_t* cr, double x, double y, double w, double h, bool hole = false) {
  polygon(cr, {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, hole);
}

// A closed circle; a hole runs the other way.
void circle(cairo_t* cr, double cx, double cy, double r, bool hole = false) {
  // Without a new sub-path, cairo_arc would first draw a line from the current point to the
  // circle.
  cairo_new_sub_path(cr);
  if (hole) {
    cairo_arc_negative(cr, q(cx), q(cy), q(r), 0, -2 * M_PI);
  } else {
    cairo_arc(cr, q(cx), q(cy), q(r), 0, 2 * M_PI);
  }
  // Angle 0 is the rightmost point, where the arc starts and ends in either direction.
  closeAt(cr, cx + r, cy);
}

// A circle as four Bézier quarters, starting at its top.
void bezierCircle(cairo_t* cr, double cx, double cy, double r) {
  // The usual factor 4/3 * (sqrt(2) - 1) makes each quarter very nearly circular; for r = 9 the
  // control points lie about 4.97 from the ends.
  const double k = 0.5522847498 * r;
  moveTo(cr, cx, cy - r);
  curveTo(cr, cx + k, cy - r, cx + r, cy - k, cx + r, cy);
  curveTo(cr, cx + r, cy + k, cx + k, cy + r, cx, cy + r);
  curveTo(cr, cx - k, cy + r, cx - r, cy + k, cx - r, cy);
  curveTo(cr, cx - r, cy - k, cx - k, cy - r, cx, cy - r);
  closeAt(cr, cx, cy - r);
}

// A rounded rectangle from (x0, y0) to (x1, y1).
void roundedRect(cairo_t* cr, double x0, double y0, double x1, double y1, double r, bool hole = false) {
  cairo_new_sub_path(cr);
  // Corner centres with their start angles, clockwise from the top right. Each arc covers a
  // quarter turn, and cairo joins it to the next with the straight side. A hole takes the corners
  // in reverse order and direction. `r` must not exceed half the shorter side, or the corners
  // would overlap.
  const double a[4][3] = {{x1 - r, y0 + r, -M_PI / 2}, {x1 - r, y1 - r, 0}, {x0 + r, y1 - r, M_PI / 2},
                          {x0 + r, y0 + r, M_PI}};
  if (!hole) {
    for (const auto& c : a) cairo_arc(cr, q(c[0]), q(c[1]), q(r), c[2], c[2] + M_PI / 2);
  } else {
    for (int i = 3; i >= 0; --i) cairo_arc_negative(cr, q(a[i][0]), q(a[i][1]), q(r), a[i][2] + M_PI / 2, a[i][2]);
  }
  // The end of the last arc is read before closing, since closing moves the current point to the
  // start of the outline. Unlike after closeAt, the point therefore stays at the arc's end; circle
  // and roundedRect begin their own sub-path and are not affected.
  double x = 0, y = 0;
  cairo_get_current_point(cr, &x, &y);
  cairo_close_path(cr);
  cairo_move_to(cr, x, y);
}

// The angle of a point seen from a centre.
double angleOf(double cx, double cy, double x, double y) { return std::atan2(y - cy, x - cx); }

}  // namespace

// ===== transport and list buttons =====

void pathPlay(cairo_t* cr) {
  // Fills with the source colour the caller has set, and cairo_fill then clears the path.
  cairo_move_to(cr, 0, 0);
  cairo_line_to(cr, 7, 5.5);
  cairo_line_to(cr, 0, 11);
  cairo_close_path(cr);
  cairo_fill(cr);
}

void pathPause(cairo_t* cr) {
  cairo_rectangle(cr, 0, 0, 3, 9);
  cairo_rectangle(cr, 6, 0, 3, 9);
  cairo_fill(cr);
}

// Both lines are centred on 4.5 and 1 unit wide, so at one pixel per unit they cover exactly the
// pixels from 4 to 5 and stay sharp.
void drawAdd(cairo_t* cr) {
  setWhite(cr);
  cairo_set_line_width(cr, 1);
  cairo_move_to(cr, 0, 4.5);
  cairo_line_to(cr, 9, 4.5);
  cairo_move_to(cr, 4.5, 0);
  cairo_line_to(cr, 4.5, 9);
  cairo_stroke(cr);
}

void drawRemove(cairo_t* cr) {
  setWhite(cr);
  cairo_set_line_width(cr, 1);
  cairo_move_to(cr, 0, 4.5);
  cairo_line_to(cr, 9, 4.5);
  cairo_stroke(cr);
}

// The triangle's tip at x = 2 touches the bar, which spans 0 to 2; a single fill paints both.
void drawRewind(cairo_t* cr) {
  setWhite(cr);
  cairo_move_to(cr, 9, 0);
  cairo_line_to(cr, 2, 5.5);
  cairo_line_to(cr, 9, 11);
  cairo_close_path(cr);
  cairo_rectangle(cr, 0, 0, 2, 11);
  cairo_fill(cr);
}

// The colour has to be set before pathPlay, because that function also does the filling.
void drawPlay(cairo_t* cr) {
  setWhite(cr);
  pathPlay(cr);
}

void drawPlayActive(cairo_t* cr) {
  setAccent(cr);
  pathPlay(cr);
}

namespace {
void pathStop(cairo_t* cr) {
  cairo_rectangle(cr, 0, 0, 9, 9);
  cairo_fill(cr);
}
}  // namespace

void drawStop(cairo_t* cr) {
  setWhite(cr);
  pathStop(cr);
}

void drawStopActive(cairo_t* cr) {
  setAccent(cr);
  pathStop(cr);
}

void drawPause(cairo_t* cr) {
  setWhite(cr);
  pathPause(cr);
}

void drawPauseActive(cairo_t* cr) {
  setAccent(cr);
  pathPause(cr);
}

// ===== three-picture buttons =====

namespace {

// The rear page is left open where the front one covers it: its outline starts at (9.70, 7) on the
// front page's top edge and ends at (18.30, 13) on its right edge, so no line crosses the front
// page.
void clone(cairo_t* cr, const Rgba& c) {
  const Line line{1.2};
  strokeElement(cr, c, line, [](cairo_t* p) {
    polyline(p, {{4.40, 7}, {18.30, 7}, {18.30, 16.80}, {4.40, 16.80}}, true);
  });
  strokeElement(cr, c, line, [](cairo_t* p) {
    polyline(p, {{9.70, 7}, {9.70, 3.20}, {23.60, 3.20}, {23.60, 13}, {18.30, 13}}, false);
  });
  // Six small squares in one fill: four in a row and two stacked above the first.
  fillElement(cr, c, [](cairo_t* p) {
    for (const Pt& d : {Pt{9.10, 12.40}, Pt{11.60, 12.40}, Pt{14, 12.40}, Pt{16.5, 12.40}, Pt{9.10, 10.5},
                        Pt{9.10, 8.5}})
      rect(p, d.x, d.y, 1.20, 1.20);
  });
}

void fullScreen(cairo_t* cr, const Rgba& c) {
  strokeElement(cr, c, Line{1.2}, [](cairo_t* p) {
    polyline(p, {{5.30, 7.90}, {5.30, 3.80}, {11.10, 3.80}}, false);
    polyline(p, {{11.10, 16.20}, {5.30, 16.20}, {5.30, 12.10}}, false);
    polyline(p, {{16.90, 3.80}, {22.70, 3.80}, {22.70, 7.90}}, false);
    polyline(p, {{22.70, 12.10}, {22.70, 16.20}, {16.90, 16.20}}, false);
  });
}

// Built like clone: the rear square's outline ends on the front one's edges, at (10, 10) and (17,
// 17).
void fullScreenEdit(cairo_t* cr, const Rgba& c) {
  const Line line{1.2};
  strokeElement(cr, c, line, [](cairo_t* p) { polyline(p, {{6, 10}, {17, 10}, {17, 21}, {6, 21}}, true); });
  strokeElement(cr, c, line,
                [](cairo_t* p) { polyline(p, {{10, 10}, {10, 6}, {21, 6}, {21, 17}, {17, 17}}, false); });
}

}  // namespace

// The variants of a button share one shape and differ only in colour, so a change to the shape
// reaches all three.
void drawClone1(cairo_t* cr) { clone(cr, kWhite); }
void drawClone2(cairo_t* cr) { clone(cr, kAccent); }
void drawClone3(cairo_t* cr) { clone(cr, kDarkBlueGrey); }
void drawFullScreen1(cairo_t* cr) { fullScreen(cr, kWhite); }
void drawFullScreen2(cairo_t* cr) { fullScreen(cr, kAccent); }
void drawFullScreen3(cairo_t* cr) { fullScreen(cr, kDarkBlueGrey); }
void drawFullScreenEdit1(cairo_t* cr) { fullScreenEdit(cr, kWhite); }
void drawFullScreenEdit2(cairo_t* cr) { fullScreenEdit(cr, kAccent); }
void drawFullScreenEdit3(cairo_t* cr) { fullScreenEdit(cr, kDarkBlueGrey); }

// ===== header tool buttons =====

void drawHome(cairo_t* cr) {
  strokeElement(cr, kWhite, Line{1.2}, [](cairo_t* p) {
    polyline(p, {{19, 22.10}, {30.90, 22.10}, {30.90, 31}, {19, 31}}, true);
    polyline(p, {{23.10, 26.5}, {26.90, 26.5}, {26.90, 31}, {23.10, 31}}, true);
    polyline(p, {{24.90, 13}, {34.30, 22.10}, {15.70, 22.10}}, true);
  });
}

// The page outline stops at (27.90, 15.20) and (32.70, 20.20), leaving its top right corner open
// for the plus sign centred at (32.70, 15.20).
void drawNew(cairo_t* cr) {
  const Line line{1.2};
  strokeElement(cr, kWhite, line, [](cairo_t* p) {
    polyline(p, {{32.70, 20.20}, {32.70, 31}, {17, 31}, {17, 15.20}, {27.90, 15.20}}, false);
  });
  strokeElement(cr, kWhite, line, [](cairo_t* p) {
    polyline(p, {{32.70, 12.60}, {32.70, 17.90}}, false);
    polyline(p, {{35.30, 15.20}, {30.10, 15.20}}, false);
  });
  // A spark in the page: a small block with three thin rays.
  fillElement(cr, kWhite, [](cairo_t* p) {
    rect(p, 23, 20.30, 2.30, 5.60);
    // The middle of the block: 23 + 2.30 / 2 and 20.30 + 5.60 / 2. Each ray is a thin triangle
    // with its base across this point. polygon gives them and the block the same direction, so
    // their overlap stays filled.
    const double cx = 24.15, cy = 23.10;
    polygon(p, {{cx - 0.35, cy - 0.40}, {31.80, 18.60}, {cx + 0.35, cy + 0.40}});
    polygon(p, {{cx - 0.40, cy - 0.30}, {16.70, 25.5}, {cx + 0.40, cy + 0.30}});
    polygon(p, {{cx + 0.20, cy - 0.40}, {33.10, 27.20}, {cx - 0.20, cy + 0.40}});
  });
}

// The rear outline stays open and ends at (15.60, 29.80), right by the front's corner at (15.5,
// 29.90); the front, stroked afterwards, covers that end.
void drawOpen(cairo_t* cr) {
  strokeElement(cr, kWhite, Line{1.1361, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_ROUND}, [](cairo_t* p) {
    moveTo(p, 31.80, 19.40);
    lineTo(p, 31.80, 17.40);
    curveTo(p, 31.80, 16.85, 31.35, 16.40, 30.80, 16.40);
    lineTo(p, 21.40, 16);
    lineTo(p, 20.90, 14.70);
    curveTo(p, 20.80, 14.45, 20.70, 14.30, 20.40, 14.30);
    lineTo(p, 16.30, 14);
    curveTo(p, 15.80, 14, 15.5, 14.30, 15.5, 14.80);
    lineTo(p, 15.60, 29.80);
  });
  strokeElement(cr, kWhite, Line{1.1361, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_ROUND}, [](cairo_t* p) {
    moveTo(p, 31.80, 29.90);
    lineTo(p, 15.5, 29.90);
    lineTo(p, 18.70, 20.20);
    curveTo(p, 18.80, 19.85, 19.10, 19.60, 19.50, 19.60);
    lineTo(p, 33.90, 19.30);
    curveTo(p, 34.40, 19.30, 34.75, 19.70, 34.60, 20.20);
    closeAt(p, 31.80, 29.90);
  });
}

void drawSave(cairo_t* cr) {
  const Line line{1.2};
  strokeElement(cr, kWhite, line, [](cairo_t* p) { bezierCircle(p, 25, 22.30, 9); });
  strokeElement(cr, kWhite, line, [](cairo_t* p) {
    polyline(p, {{25, 18.10}, {25, 25.70}}, false);
    polyline(p, {{28.70, 22.40}, {25, 25.70}, {21.30, 22.40}}, false);
  });
  // The line is a chord of the circle: 5.60 below the centre the circle reaches sqrt(81 - 31.36) =
  // 7.05 to each side, so the ends at 18 and 32 lie on it.
  strokeElement(cr, kWhite, line, [](cairo_t* p) { polyline(p, {{32, 27.90}, {18, 27.90}}, false); });
}

void drawSetting(cairo_t* cr) {
  const Line line{1.1289};
  strokeElement(cr, kWhite, line, [](cairo_t* p) { circle(p, 25, 22, 2.9); });
  strokeElement(cr, kWhite, line, [](cairo_t* p) {
    const double cx = 25, cy = 22, tip = 8.8, root = 6.8, half = 1.4;
    // Half the angle a tooth spans at each radius: asin(1.4 / 8.8) is about 9.2 degrees at the
    // tip, asin(1.4 / 6.8) about 11.9 at the root. The larger angle at the smaller radius keeps
    // the tooth 2.8 wide throughout, with parallel sides.
    const double at = std::asin(half / tip), ar = std::asin(half / root);
    const auto point = [&](double r, double a) { return Pt{cx + r * std::cos(a), cy + r * std::sin(a)}; };
    for (int i = 0; i < 8; ++i) {
      // Eight teeth 45 degrees apart; the first points up, as -90 degrees is the top when y runs
      // down.
      const double t = i * M_PI / 4 - M_PI / 2;
      const Pt p0 = point(root, t - ar), p1 = point(tip, t - at), p2 = point(tip, t + at), p3 = point(root, t + ar);
      // Only the first tooth may move. For the others the previous arc has just ended at p0, and a
      // move would break the outline into pieces.
      if (i == 0) {
        moveTo(p, p0.x, p0.y);
      } else {
        lineTo(p, p0.x, p0.y);
      }
      lineTo(p, p1.x, p1.y);
      lineTo(p, p2.x, p2.y);
      lineTo(p, p3.x, p3.y);
      // The body between two teeth: a short curve along the root circle.
      cairo_arc(p, cx, cy, root, t + ar, t + M_PI / 4 - ar);
    }
    // The last arc ends one full turn after this angle, so closing here joins it to the first
    // tooth.
    const Pt start = point(root, -M_PI / 2 - ar);
    closeAt(p, start.x, start.y);
  });
}

// ===== other buttons and tabs =====

void drawScene(cairo_t* cr) {
  // Only the visible strips of the two rear cards are drawn, each 1 unit wide after a gap of 1
  // unit, so the background shows between the cards and nothing has to be painted over.
  fillElement(cr, kWhite, [](cairo_t* p) {
    rect(p, 0, 0, 13, 8);
    polygon(p, {{14, 1}, {15, 1}, {15, 10}, {1, 10}, {1, 9}, {14, 9}});
    polygon(p, {{16, 2}, {17, 2}, {17, 12}, {2, 12}, {2, 11}, {16, 11}});
  });
}

void drawTimeline(cairo_t* cr) {
  // The L-shaped figure is a hole: it runs against the circle, the winding count inside it becomes
  // 1 - 1 = 0, and the background shows through.
  fillElement(cr, kWhite, [](cairo_t* p) {
    circle(p, 6.5, 6.5, 6.5);
    polygon(p, {{10, 7}, {6, 7}, {6, 2}, {7, 2}, {7, 6}, {10, 6}}, true);
  });
}

void drawImageTab(cairo_t* cr) {
  const double cx = 7.45, cy = 7.45, r = 6.94;
  const Pt ul{1.12, 4.70}, ll{0.92, 9.90}, ur{13.98, 4.90}, lr{13.88, 10.41};
  const double aul = angleOf(cx, cy, ul.x, ul.y), all = angleOf(cx, cy, ll.x, ll.y);
  const double aur = angleOf(cx, cy, ur.x, ur.y), alr = angleOf(cx, cy, lr.x, lr.y);
  // Sectors between two chevron ends, along the circle clockwise from `a0` to `a1`.
  const auto sector = [&](double a0, double a1) {
    return [=](cairo_t* p) {
      moveTo(p, cx, cy);
      cairo_arc(p, q(cx), q(cy), q(r), a0, a1);
      closeAt(p, cx, cy);
    };
  };
  // The left sector crosses the angle where atan2 jumps from +180 to -180 degrees: `all` is about
  // 159 and `aul` about -157. The added turn makes the end about 203, so the arc runs the short
  // way, some 44 degrees. The top sector is left unfilled.
  fillElement(cr, kWhite30, sector(all, aul + 2 * M_PI));
  fillElement(cr, kWhite50, sector(aur, alr));
  fillElement(cr, kWhite50, sector(alr, all));
  strokeElement(cr, kWhite, Line{1}, [&](cairo_t* p) { circle(p, cx, cy, r); });
  strokeElement(cr, kWhite, Line{0.75}, [&](cairo_t* p) {
    polyline(p, {ul, {cx, cy}, ur}, false);
    polyline(p, {ll, {cx, cy}, lr}, false);
  });
}

namespace {

// A circle split by the chord through two opposite points at angle `a` and `a + pi`: the half
// clockwise from `a`.
void halfArc(cairo_t* cr, double cx, double cy, double r, double a, bool closed) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, q(cx), q(cy), q(r), a, a + M_PI);
  // The chord belongs to the filled halves; a stroked half leaves it out, so that no line crosses
  // the ring.
  if (closed) {
    cairo_close_path(cr);
    moveTo(cr, cx + r * std::cos(a), cy + r * std::sin(a));
  }
}

}  // namespace

void drawEffectTab(cairo_t* cr) {
  const double cx = 9.5, cy = 5.5;
  const double upper = angleOf(cx, cy, 5.20, 7.90);  // the split from (5.20, 7.90) to (13.80, 3.10)
  // `upper` is about 151 degrees, so its half runs clockwise over the left and the top. `lower`,
  // about -29, starts at the opposite point and covers the right and the bottom, and together they
  // make the full circle.
  const double lower = upper - M_PI;
  const Line round{1, CAIRO_LINE_CAP_ROUND};
  strokeElement(cr, kWhite, round, [](cairo_t* p) {
    moveTo(p, 0.70, 5.5);
    curveTo(p, 3.20, 2.40, 6.20, 0.60, 9.5, 0.60);
    curveTo(p, 11.70, 0.60, 13.60, 1.30, 15.20, 2.30);
  });
  strokeElement(cr, kWhite30, round, [](cairo_t* p) {
    moveTo(p, 15.20, 2.30);
    curveTo(p, 16.40, 3.10, 17.40, 4.20, 18.20, 5.5);
  });
  strokeElement(cr, kWhite, Line{1}, [&](cairo_t* p) { halfArc(p, cx, cy, 4.9, upper, false); });
  strokeElement(cr, kWhite30, Line{1}, [&](cairo_t* p) { halfArc(p, cx, cy, 4.9, lower, false); });
  fillElement(cr, kWhite, [&](cairo_t* p) { halfArc(p, cx, cy, 2.6, upper, true); });
  fillElement(cr, kWhite30, [&](cairo_t* p) { halfArc(p, cx, cy, 2.6, lower, true); });
}

void drawSoundTab(cairo_t* cr) {
  strokeElement(cr, kWhite, Line{2, CAIRO_LINE_CAP_ROUND}, [](cairo_t* p) {
    // Each row holds a bar's x, top and bottom. The round caps of the 2-unit stroke add 1 unit at
    // either end, so the first bar shows from 5.41 to 8.71.
    const double bars[5][3] = {{1, 6.41, 7.71}, {5, 5.02, 12.71}, {9, 1.02, 14.52}, {13, 2.21, 9.91},
                               {17, 7.52, 8.81}};
    for (const auto& b : bars) polyline(p, {{b[0], b[1]}, {b[0], b[2]}}, false);
  });
}

// With half its stroke the ring reaches 7.4 + 0.6 = 8 units from the centre (8, 8), so it just
// fills a 16 by 16 square.
void drawMidiTab(cairo_t* cr) {
  strokeElement(cr, kWhite, Line{1.2}, [](cairo_t* p) { circle(p, 8, 8, 7.4); });
  fillElement(cr, kWhite, [](cairo_t* p) {
    rect(p, 6, 12.10, 3.90, 3);
    for (const Pt& d : {Pt{8, 3.60}, Pt{4.90, 5.10}, Pt{11.10, 5.10}, Pt{3.30, 8}, Pt{12.70, 8}}) circle(p, d.x, d.y, 1);
  });
}

void drawEffectParam1(cairo_t* cr) {
  strokeElement(cr, kWhite, Line{1.5, CAIRO_LINE_CAP_ROUND}, [](cairo_t* p) {
    polyline(p, {{11.08, 3.92}, {3.92, 11.08}}, false);
    polyline(p, {{11.08, 11.08}, {3.92, 3.92}}, false);
  });
}

namespace {

// The eye of an effect's visibility toggle.
void eye(cairo_t* cr, const Rgba& c) {
  strokeElement(cr, c, Line{1, CAIRO_LINE_CAP_ROUND}, [](cairo_t* p) {
    moveTo(p, 0, 7.5);
    curveTo(p, 2, 5.10, 4.60, 3.62, 7.5, 3.62);
    curveTo(p, 9.20, 3.62, 10.70, 4.10, 12, 4.93);
    curveTo(p, 12.90, 5.5, 13.70, 6.40, 14.40, 7.5);
  });
  strokeElement(cr, c, Line{1}, [](cairo_t* p) { circle(p, 7.5, 7.5, 3.9); });
  fillElement(cr, c, [](cairo_t* p) { circle(p, 7.5, 7.5, 2.1); });
}

}  // namespace

void drawEffectParam2(cairo_t* cr) {
  eye(cr, kGrey);
  // Stroked after the eye, so that the slash lies on top of it.
  strokeElement(cr, kRed, Line{1.5, CAIRO_LINE_CAP_ROUND},
                [](cairo_t* p) { polyline(p, {{12.46, 2.54}, {2.54, 12.46}}, false); });
}

void drawEffectParam3(cairo_t* cr) { eye(cr, kWhite); }

// ===== pictures rendered into bitmaps =====

namespace {

// The word "Sync" as four filled letter outlines.
void syncWord(cairo_t* p) {
  polygon(p, {{6.30, 4.30}, {12.30, 4.30}, {12.30, 5.5}, {7.5, 5.5}, {7.5, 7.30}, {12.30, 7.30}, {12.30, 11.5},
              {6.30, 11.5}, {6.30, 10.30}, {11.10, 10.30}, {11.10, 8.5}, {6.30, 8.5}});
  polygon(p, {{13.30, 4.40}, {14.60, 4.40}, {16.45, 9.10}, {18.30, 4.40}, {19.60, 4.40}, {16.20, 14}, {14.90, 14},
              {15.80, 11.60}});
  polygon(p, {{20.80, 4.30}, {26.40, 4.30}, {26.40, 11.40}, {25.20, 11.40}, {25.20, 5.5}, {22, 5.5}, {22, 11.40},
              {20.80, 11.40}});
  polygon(p, {{28, 4.30}, {33.70, 4.30}, {33.70, 5.5}, {29.20, 5.5}, {29.20, 10.30}, {33.70, 10.30}, {33.70, 11.5},
              {28, 11.5}});
}

// A band made of a rounded rectangle and a smaller hole about 2 units inside it. The hole's radius
// is smaller by the same 2 units, 5.7 to 3.7, which keeps the band even round the corners.
void syncRing(cairo_t* p) {
  roundedRect(p, 0, 0, 40.10, 16, 5.7);
  roundedRect(p, 2, 2, 38, 14.10, 3.7, true);
}

// A null `fill` leaves the inside to the background. Otherwise the fill goes first and starts at
// 1, under the middle of a ring that covers 0 to 2, so no seam shows between them. The word is
// painted last, on top.
void syncState(cairo_t* cr, const Rgba* fill, const Rgba& ring) {
  if (fill) fillElement(cr, *fill, [](cairo_t* p) { roundedRect(p, 1, 1, 39, 15.10, 4.7); });
  fillElement(cr, ring, syncRing);
  fillElement(cr, kWhite, syncWord);
}

}  // namespace

void drawSyncState1(cairo_t* cr) { syncState(cr, nullptr, kWhite); }
void drawSyncState2(cairo_t* cr) { syncState(cr, &kSyncBlue, kSyncBlueRing); }
void drawSyncState3(cairo_t* cr) { syncState(cr, &kSyncGreen, kSyncGreenRing); }

// The word mark: six geometric capitals of one weight (10 units) on a 64-unit cap height.
void drawLogo(cairo_t* cr) {
  // All the letters form one path with one fill, so the direction of each outline decides whether
  // it adds or cuts.
  fillElement(cr, kWhite, [](cairo_t* p) {
    // Y
    polygon(p, {{0, 0}, {12, 0}, {30, 24}, {48, 0}, {60, 0}, {35, 33}, {35, 64}, {25, 64}, {25, 33}});
    // O: a ring
    circle(p, 100, 32, 32);
    circle(p, 100, 32, 22, true);
    // R: stem, bowl with its counter, leg
    moveTo(p, 140, 0);
    lineTo(p, 172, 0);
    // The bowl is an arc, which polygon cannot take, so this letter's direction is kept by hand:
    // the outer outline runs clockwise. Its radius 19 spans y from 0 to 38, and the inner arc of
    // radius 9 spans 10 to 28, leaving a wall of 10 units.
    cairo_arc(p, 172, 19, 19, -M_PI / 2, M_PI / 2);
    lineTo(p, 194, 64);
    lineTo(p, 181, 64);
    lineTo(p, 160, 38);
    lineTo(p, 150, 38);
    lineTo(p, 150, 64);
    lineTo(p, 140, 64);
    closeAt(p, 140, 0);
    moveTo(p, 150, 10);
    // Down, right and back up by a negative arc is counter-clockwise, which makes this a hole; run
    // the other way it would be filled.
    lineTo(p, 150, 28);
    lineTo(p, 172, 28);
    cairo_arc_negative(p, 172, 19, 9, M_PI / 2, -M_PI / 2);
    closeAt(p, 150, 10);
    // E
    polygon(p, {{202, 0}, {250, 0}, {250, 10}, {212, 10}, {212, 27}, {244, 27}, {244, 37}, {212, 37}, {212, 54},
                {250, 54}, {250, 64}, {202, 64}});
    // V
    polygon(p, {{258, 0}, {269, 0}, {289, 50}, {309, 0}, {320, 0}, {295, 64}, {283, 64}});
    // A: open below its bar, a triangular counter above it
    polygon(p, {{328, 64}, {354, 0}, {370, 0}, {396, 64}, {385, 64}, {377, 44}, {347, 44}, {339, 64}});
    polygon(p, {{362, 14}, {352, 34}, {372, 34}}, true);
  });
}

void drawDownload(cairo_t* cr) {
  fillElement(cr, kWhite, [](cairo_t* p) {
    polygon(p, {{12.83, 74.41}, {19.81, 74.41}, {19.81, 90.77}, {106.29, 90.77}, {106.29, 74.41}, {113.27, 74.41},
                {113.27, 97.75}, {12.83, 97.75}});
    // The shaft spans x from 59.51 to 66.49 and y from 23.74 to 61.74. Its lower corners reach
    // slightly into the arrow head, and the shared direction keeps that overlap filled.
    rect(p, 59.51, 23.74, 66.49 - 59.51, 61.74 - 23.74);
    polygon(p, {{38.36, 51.77}, {43.29, 46.83}, {63, 64.44}, {82.81, 46.83}, {87.74, 51.77}, {63, 74.31}});
  });
}

void drawCancel(cairo_t* cr) {
  strokeElement(cr, kWhite, Line{7}, [](cairo_t* p) {
    circle(p, 63, 58.95, 38.2);
    polyline(p, {{77.36, 44.69}, {48.64, 73.31}}, false);
    polyline(p, {{77.36, 73.31}, {48.64, 44.69}}, false);
  });
}

// ===== PNG pictures =====

bool loadPNGFromMem(cv::Mat_<cv::Vec4b>& out, const unsigned char* data, std::size_t size) {
  // The blocks carry no signature: the decoder is handed one in front of them, so a block that is
  // a whole file (signature included) fails on its second signature.
  static const char kSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
  // The array has no terminating zero and PNG data can contain zero bytes, so both lengths are
  // given explicitly.
  std::string bytes(kSignature, sizeof kSignature);
  bytes.append(reinterpret_cast<const char*>(data), size);
  std::istringstream stream(std::move(bytes));
  return core::LoadPNGFromStream(out, stream, core::LoadImageMode::BGRA);
}

namespace {
#include "app/FolderImages.inc"
}  // namespace

// Picks between two stored pictures: the first for a scale of exactly 1, the second for any other
// scale, where it counts as drawn for 2.
cv::Mat_<cv::Vec4b> loadFolderImage(bool open, double scale) {
  cv::Mat_<cv::Vec4b> image;
  if (scale == 1.0) {
    if (open) {
      loadPNGFromMem(image, kFolderOpen1, sizeof kFolderOpen1);
    } else {
      loadPNGFromMem(image, kFolderClosed1, sizeof kFolderClosed1);
    }
    return image;
  }
  if (open) {
    loadPNGFromMem(image, kFolderOpen2, sizeof kFolderOpen2);
  } else {
    loadPNGFromMem(image, kFolderClosed2, sizeof kFolderClosed2);
  }
  // The factor is relative to the picture for scale 2: a scale of 1.5 resizes it by 0.75. The
  // empty test matters because cv::resize throws on an empty source.
  if (scale != 2.0 && !image.empty()) cv::resize(image, image, cv::Size(), scale * 0.5, scale * 0.5, cv::INTER_LINEAR);
  return image;
}

}  // namespace res

// Paints the background over the whole area, then the icon stretched to fit it, and returns the
// result as a bitmap.
wxBitmap RenderIcon(const ui::ResIcon& icon, const wxColour& background, const wxSize& size, double scale) {
  ui::CairoRenderer renderer;
  renderer.Resize(size.x, size.y, scale);
  cairo_t* cr = renderer.context();
  // Without a context nothing can be drawn, so the renderer's bitmap is returned as it stands.
  if (!cr) return renderer.GetBitmap();
  ui::SetSourceColour(cr, background);
  cairo_rectangle(cr, 0, 0, size.x, size.y);
  cairo_fill(cr);
  // Saved after the background is filled, so the rectangle is measured in `size` units, and the
  // scale and any state the icon sets end with the restore.
  cairo_save(cr);
  // Width and height are scaled separately, so an icon of other proportions than `size` is
  // distorted. An icon 16 units wide at a size of 24 is scaled by 1.5. Neither icon dimension may
  // be zero.
  cairo_scale(cr, double(size.x) / icon.width, double(size.y) / icon.height);
  if (icon.draw) icon.draw(cr);
  cairo_restore(cr);
  return renderer.GetBitmap();
}

}  // namespace yoreva::app
