// The exception box, seen from a test.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

// Reads and dismisses the exception box while the code under test waits in it.
class TBoxCatcher : public QObject {
public:
    TBoxCatcher() {
        connect(&Poll, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                Title = box->windowTitle();
                Text = box->text();
                Critical = box->icon() == QMessageBox::Critical;
                ++Boxes;
                box->accept();
            }
        });
        Poll.start(20);
    }
    QTimer Poll;
    QString Title, Text;
    bool Critical = false;
    int Boxes = 0;
};
