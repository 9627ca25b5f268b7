#include "SMP_QtFit.h"

#include <QFontMetricsF>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QtMath>

QFont TSMP_QtFit::NumberFont(const QFont& font) {
    // The longest rates ("42,949,672,960 = 40,960.0 MB/S") are wider than the
    // fields in the usual desktop fonts; a condensed face, or Qt's synthetic
    // condensing where the family has none, keeps every digit in view.
    QFont condensed(font);
    condensed.setStretch(QFont::Condensed);
    return condensed;
}

void TSMP_QtFit::ShowText(QLineEdit* field, const QString& text, const QFont& windowFont) {
    // An unchanged text is not set again: every setText is a text change that
    // a screen reader may speak.
    if (field->text() == text)
        return;
    field->setText(text);
    // Measured in the font the field now uses; where the text needs more room
    // than the number font gives, the first of the narrower face and then
    // smaller sizes of it that holds it whole, down to 8 pixels.
    const int room = TextRoom(field);
    const auto fits = [&](const QFont& candidate) {
        return qCeil(QFontMetricsF(candidate, field).horizontalAdvance(text)) + 1 <= room;
    };
    const QFont number = NumberFont(windowFont);
    QFont chosen = field->font();
    if (chosen != number || !fits(chosen)) {
        chosen = number;
        if (!fits(chosen)) {
            chosen.setStretch(QFont::ExtraCondensed);
            const int size = number.pixelSize() > 0 ? number.pixelSize() : 11;
            for (int pixels = size; pixels > 8 && !fits(chosen); --pixels)
                chosen.setPixelSize(pixels - 1);
        }
    }
    if (field->font() != chosen)
        field->setFont(chosen);
    // setText leaves the cursor at the end, which scrolls a text wider than
    // the field to its end: the leading digits, not the unit, stay in view.
    field->setCursorPosition(0);
}

int TSMP_QtFit::TextRoom(const QLineEdit* field) {
    // The field's contents inside its frame, less its text margins and the
    // 2 pixels the line edit keeps on either side.
    QStyleOptionFrame frame;
    frame.initFrom(field);
    frame.rect = field->rect();
    frame.lineWidth = field->hasFrame()
                          ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, field)
                          : 0;
    frame.midLineWidth = 0;
    frame.state |= QStyle::State_Sunken;
    if (field->isReadOnly())
        frame.state |= QStyle::State_ReadOnly;
    const QRect contents = field->style()
                               ->subElementRect(QStyle::SE_LineEditContents, &frame, field)
                               .marginsRemoved(field->textMargins());
    return contents.width() - 2 * 2;
}
