// SPDX-License-Identifier: Apache-2.0
// The arc conversion's forms for readers without bulges: a changed polyline as LINE and ARC entities, one
// per segment, and a closed polyline on one circle as a CIRCLE.
#pragma once

#include "basics/ConversionSettings.h"

#include "drawing/Model.h"
#include "output/OutputText.h"
#include "output/myfloattostr.h"

#include <cstdint>
#include <vector>

namespace ostrelo {

struct EntityFormSettings {
    bool entities = false; // --arcs-as=entities
    bool circles = false;  // --circles
    double maxDeviation = 0;
    DecimalLimit limit;

    bool any() const { return entities || circles; }
};

EntityFormSettings entityFormSettings(const ConversionSettings& settings);

// The handles that the new entities take, in file order: after the highest handle of the input.
struct EntityHandles {
    bool withHandles = false; // a drawing without any handle gets none
    std::uint64_t last = 0;   // the last handle given out, or the input's highest
};

// Writes `poly` (held whole, its runs marked) in an entity form where the settings ask for one and the
// polyline can take it, and returns true; false when it is to be written as a polyline.
// - With `circles`: a closed 2D polyline (closed flag, or ends at one point) that lies within
//   maxDeviation of one circle, and the circle within maxDeviation of it, both ways by exact distances,
//   becomes one CIRCLE; judged on the polyline as read, with the centre and radius as written.
// - With `entities`, a polyline the conversion changed (`changed`) becomes one LINE or ARC per segment
//   between the vertices it keeps, in order, the closing one last.
// Each entity carries the polyline's layer, colour, line type, line weight and thickness as read; the
// first keeps the polyline's handle, its reactors and its extended data, the others take new handles.
// Polylines with widths, another extrusion direction, curve or spline fitting, or a bulge that does not
// read keep the polyline form.
bool writeEntityForms(OutputText& out,
                      const DxfText& text,
                      const std::vector<GroupPair>& vertexPairs,
                      const tpoly& poly,
                      bool changed,
                      const EntityFormSettings& settings,
                      EntityHandles& handles);

} // namespace ostrelo
