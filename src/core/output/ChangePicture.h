// SPDX-License-Identifier: Apache-2.0
// The picture of what the arc conversion changed: the drawing's 2D polylines before and after, as SVG.
#pragma once

#include <string>
#include <string_view>

namespace ostrelo {

namespace picture {
// The picture's fixed size (its viewBox, in pixels) and the blank margin around the drawing.
inline constexpr double width = 1200;
inline constexpr double height = 900;
inline constexpr double margin = 20;
// Coordinates are written to a tenth of a pixel: sharp when a viewer zooms in tenfold, and no more
// digits than that in a drawing of millions of vertices.
inline constexpr double resolution = 0.1;
// A grey point this close to the one drawn before it (in pixels) is left out: a polyline of 100,000
// short segments shrinks to what the picture can show, a few points per pixel of its length, and a
// polyline that stays within this distance of its first vertex is not drawn at all.
inline constexpr double mergedPointDistance = 0.25;
// A dot this close to the dot drawn before it in the same polyline is left out (dots are 3 px wide).
inline constexpr double mergedDotDistance = 1.0;
// The colours and widths of the three layers.
inline constexpr std::string_view beforeColour = "#9a9a9a";
inline constexpr std::string_view runColour = "#d62728";
inline constexpr std::string_view dotColour = "#1f5fbf";
inline constexpr double dotRadius = 1.5;
} // namespace picture

// Draws, from the bytes of a text DXF drawing before and after the arc conversion, every 2D polyline of
// its ENTITIES section (3D polylines and meshes are left out):
// - before, thin and grey, as the input has it (its own arcs as arcs);
// - each run the conversion replaced, as the segment written in its place: an arc in colour (the
//   exact arc test writes a straight run as one straight segment, drawn in the same colour);
// - each vertex the output keeps, as a small dot.
// DXF's y axis points up, the picture's down; the drawing is scaled to fit the fixed size with its
// margin, centred. `title` (UTF-8; the summary line) becomes the document's <title>; bytes that are
// not UTF-8, or characters XML does not allow, become U+FFFD. The polylines of both drawings are
// paired in file order, as the arc conversion keeps them, and an output vertex is found in its input
// polyline by its coordinates, which the conversion copies as read.
//
// `frame` picks the part of the fitted picture drawn on the same fixed size: at zoom 2 a quarter of it,
// twice as large. The thinning goes by the pixels of the frame drawn, so that a zoomed picture is drawn
// anew with the detail its zoom shows, and what lies outside the frame is left out: however large the
// drawing, the picture holds about as much as its pixels can show.
struct PictureFrame {
    double zoom = 1; // 1: the whole drawing fitted
    // The middle of the frame, in the pixels of the fitted picture.
    double centreX = picture::width / 2;
    double centreY = picture::height / 2;
    // Pieces smaller than a pixel (a dot, a run, a polyline) drawn once per pixel: a drawing of a million
    // polylines a pixel wide then has a picture no larger than the pixels they cover.
    bool onePerPixel = false;
    // The summary line as the picture's <title>. The window draws on threads of its own and shows the
    // summary beside the picture: it leaves the title out, so that those threads read nothing of the
    // translation table while the user may change the language.
    bool titled = true;
};
std::string drawChangePicture(std::string_view input,
                              std::string_view output,
                              std::string_view title,
                              const PictureFrame& frame = {});

// What the picture needs of an output that is handed over in pieces as it is written: its bytes from its
// ENTITIES section on, and of what lies before and between such sections nothing but the pairs that open
// one ("2", "ENTITIES"), which is all the picture's reading of it looks at there. A drawing whose header
// or leading comment holds 100 MB is then not held a second time while it is converted.
class PictureOutput {
  public:
    void add(std::string_view bytes);
    const std::string& bytes() const { return m_kept; }

  private:
    void endLine();

    std::string m_kept;
    bool m_inEntities = false; // as the readers' section walk stands before the pair being read
    bool m_valueLine = false;  // the line being read is a pair's value line
    bool m_pairKept = false;   // the pair being read is kept as it is
    enum class Code { Other, Entity, Name } m_code = Code::Other;
    // The line being read, trimmed as the readers trim it: its first characters from the first one above
    // 32 on, and whether another such follows beyond them (it is then none of the words looked for).
    char m_token[16] = {};
    std::size_t m_tokenLength = 0;
    bool m_tokenStarted = false;
    bool m_tokenOverflow = false;
};

// The text as XML character data: & < > " escaped, invalid UTF-8 and characters XML does not allow
// replaced by U+FFFD.
std::string xmlText(std::string_view text);

} // namespace ostrelo
