// The Close button's icon.
#pragma once

#include <QIcon>
#include <QPalette>

struct TSMP_QtIcon {
    // The icon theme's where it has one, otherwise a cross in the text colour
    // of a button of `colours` (the window's, which the button takes).
    static QIcon CloseIcon(const QPalette& colours);
};
