// SPDX-License-Identifier: Apache-2.0
// A drawing large enough to be watched while it converts, for the window's tests and screenshots.
#pragma once

#include <QByteArray>

#include <cmath>

namespace ostrelo::test {

// `count` LWPOLYLINE circles of 200 segments each, side by side; with `millimetres` the header names
// the units ($INSUNITS 4), with `closed` the polylines are closed.
inline QByteArray circlesDrawing(int count, bool millimetres, bool closed) {
    QByteArray text;
    if (millimetres)
        text += "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$INSUNITS\r\n 70\r\n     4\r\n  0\r\nENDSEC\r\n";
    text += "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
    for (int circle = 0; circle < count; ++circle) {
        text += closed ? "  0\r\nLWPOLYLINE\r\n  8\r\n0\r\n 90\r\n200\r\n 70\r\n1\r\n"
                       : "  0\r\nLWPOLYLINE\r\n  8\r\n0\r\n 90\r\n200\r\n 70\r\n0\r\n";
        for (int k = 0; k < 200; ++k) {
            const double angle = 2 * M_PI * k / 200;
            text += " 10\r\n" + QByteArray::number(circle * 30 + 10 * std::cos(angle), 'f', 6) +
                    "\r\n 20\r\n" + QByteArray::number(10 * std::sin(angle), 'f', 6) + "\r\n";
        }
    }
    text += "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
    return text;
}

} // namespace ostrelo::test
