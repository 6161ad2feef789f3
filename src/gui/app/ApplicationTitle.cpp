// SPDX-License-Identifier: Apache-2.0
// The application's title, looked up once at the first show.
#include "ApplicationTitle.h"

namespace ostrelo {

namespace {

QString& title() {
    static QString theTitle = QStringLiteral("Ostrelo");
    return theTitle;
}

} // namespace

QString applicationTitle() {
    return title();
}

void setApplicationTitle(const QString& newTitle) {
    title() = newTitle;
}

} // namespace ostrelo
