// SPDX-License-Identifier: Apache-2.0
// The application's title: the caption of message boxes that have none of their own.
#pragma once

#include <QString>

namespace ostrelo {

// "Ostrelo" until the first show puts it into the chosen language. It is kept here rather than as Qt's
// application display name, which the window system would append to every caption ("Ostrelo 1.0 —
// Ostrelo"), so that each window shows exactly its own caption.
QString applicationTitle();
void setApplicationTitle(const QString& title);

} // namespace ostrelo
