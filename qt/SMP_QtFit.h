// The rate fields' texts fitted to their fields: the number font and, where
// a text needs it, a narrower or smaller one, so that every digit is in view.
#pragma once

#include <QFont>
#include <QLineEdit>
#include <QString>

struct TSMP_QtFit {
    // The font of the two rate fields: the window's, condensed.
    static QFont NumberFont(const QFont& font);
    // Shows `text` in a field unless it shows it already, in the field's
    // number font (made of the window's `windowFont`) or, when the text
    // needs it, a narrower or smaller one, with its first character at the
    // left edge.
    static void ShowText(QLineEdit* field, const QString& text, const QFont& windowFont);
    // The width a field has for its text without scrolling it.
    static int TextRoom(const QLineEdit* field);
};
