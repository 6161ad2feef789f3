// SPDX-License-Identifier: Apache-2.0
// Keeps captions within the places the window designs give them, whatever the font and the language.
#pragma once

class QWidget;

namespace ostrelo {

// The designs place their controls in pixels for an 8 point Tahoma. Where a caption needs more room
// than its control has (a wider font on this system, a longer translation), its font gets smaller,
// half a point at a time, down to 6 points; a shorter caption gets the window's font back.
void fitCaptions(QWidget* window);

} // namespace ostrelo
