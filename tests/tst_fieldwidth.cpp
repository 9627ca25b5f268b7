// The rates as the two fields show them, in the fonts a desktop gives the
// window, at the screen scale the test runs at (QT_SCALE_FACTOR): each one
// whole, in a narrower or smaller font only where the usual one cannot hold
// it, and never scrolled so that its leading digits leave the field.
#include "SMP_QtFit.h"
#include "SMP_QtWindow.h"
#include "window_controls.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStyle>
#include <QTest>

namespace {

// Whether the field shows its whole text: painted with the cursor at the
// start and at the end, it looks the same, so it has not had to scroll.
// An unfocused field draws no cursor.
bool ShowsWhole(QLineEdit* field) {
    const int cursor = field->cursorPosition();
    field->setCursorPosition(0);
    const QImage start = field->grab().toImage();
    field->setCursorPosition(static_cast<int>(field->text().size()));
    const QImage end = field->grab().toImage();
    field->setCursorPosition(cursor);
    return start == end;
}

// Whether the character at the field's left edge is the text's first.
bool ShowsFirstCharacter(QLineEdit* field) {
    field->grab(); // lays the text out where it is painted
    const int left = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field) + 2;
    return field->cursorPositionAt(QPoint(left, field->height() / 2)) == 0;
}

// The texts the run controller gives the fields for a pass count against a
// base of one pass, and for a byte rate.
QString PassesText(int32_t count, const TSMP_Separators& separators) {
    return QString::fromStdString(
        TSMP_Text::IntToStr(count) + " = " +
        TSMP_Text::FloatToStrF(count * 100.0, TSMP_Text::ffFixed, 3, 0, separators) + "%");
}
QString BytesText(double bytes, const TSMP_Separators& separators) {
    return QString::fromStdString(
        TSMP_Text::FloatToStrF(bytes, TSMP_Text::ffNumber, 12, 0, separators) + " = " +
        TSMP_Text::FloatToStrF(bytes / 1048576, TSMP_Text::ffNumber, 12, 1, separators) + " MB/S");
}

// One rate of each length of its byte count, from one to fifteen digits.
QList<double> Rates() {
    QList<double> rates;
    double eights = 0;
    for (int digits = 1; digits <= 15; ++digits) {
        eights = eights * 10 + 8;
        rates << eights;
    }
    return rates;
}

} // namespace

class TestFieldWidth : public QObject {
    Q_OBJECT

private slots:
    void ratesAreWhole_data() {
        QTest::addColumn<QString>("family");
        for (const char* family : {"DejaVu Sans", "Noto Sans", "Liberation Sans", "Cantarell"})
            QTest::newRow(family) << family;
    }
    void ratesAreWhole() {
        QFETCH(QString, family);
        QVERIFY2(QFontDatabase::hasFamily(family), qPrintable(family + " is not installed"));
        TTestWindow window;
        QFont font(family);
        font.setPixelSize(11);
        window.setFont(font);
        QCOMPARE(QFontInfo(window.font()).family(), family);
        const QFont number = TSMP_QtFit::NumberFont(window.font());

        QStringList failures;
        const TSMP_Separators point{".", ","}, comma{",", "."};
        for (const TSMP_Separators& separators : {point, comma}) {
            for (const double rate : Rates()) {
                window.ShowReadings("0 = 0%", BytesText(rate, separators).toStdString());
                QLineEdit* field = window.Form.Edit2;
                const QString text = field->text();
                const bool whole = ShowsWhole(field);
                const QFont used = field->font();
                // The same text in the usual font of the field.
                field->setFont(number);
                const bool wholeInNumberFont = ShowsWhole(field);
                field->setFont(used);
                qInfo("%-40s %s at %d px, stretch %d: %s", qPrintable(text), qPrintable(family),
                      used.pixelSize(), used.stretch(), whole ? "whole" : "CUT");
                if (!whole)
                    failures << text + " is cut";
                if (!ShowsFirstCharacter(field))
                    failures << text + " has scrolled";
                if (wholeInNumberFont && used != number)
                    failures << text + " fits the usual font but is shown in another";
            }
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join("; ")));
    }

    // Whatever the length, the first digit stays at the field's left edge;
    // a short text goes back to the usual font after a long one.
    void longerTextsKeepTheirStart_data() {
        QTest::addColumn<int>("totalCount");
        QTest::addColumn<double>("totalBytes");
        QTest::newRow("highest pass count") << 2147483647 << 0.0;
        QTest::newRow("eighteen digits of bytes") << 1 << 888888888888888888.0;
    }
    void longerTextsKeepTheirStart() {
        QFETCH(int, totalCount);
        QFETCH(double, totalBytes);
        TTestWindow window;
        window.ShowReadings(PassesText(totalCount, {}).toStdString(),
                            BytesText(totalBytes, {}).toStdString());
        for (QLineEdit* field : {window.Form.Edit1, window.Form.Edit2}) {
            QCOMPARE(field->cursorPosition(), 0);
            QVERIFY2(ShowsFirstCharacter(field), qPrintable(field->text()));
        }
        window.ShowReadings(PassesText(1, {}).toStdString(), BytesText(1, {}).toStdString());
        QCOMPARE(window.Form.Edit2->text(), QString("1 = 0.0 MB/S"));
        QCOMPARE(window.Form.Edit2->font(), TSMP_QtFit::NumberFont(window.font()));
        QCOMPARE(window.Form.Edit1->font(), TSMP_QtFit::NumberFont(window.font()));
    }
};

QTEST_MAIN(TestFieldWidth)
#include "tst_fieldwidth.moc"
