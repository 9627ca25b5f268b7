// Reads this process's own figures from /proc/self/status.
#pragma once

#include <QByteArray>
#include <QFile>

class TProcessStatus {
public:
    // A field given in kB ("VmSize", "VmRSS"), or 0 when it cannot be read.
    static qulonglong KB(const QByteArray& field) {
        QFile status("/proc/self/status");
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray prefix = field + ':';
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith(prefix))
                return line.mid(prefix.size()).trimmed().split(' ').first().toULongLong();
        return 0;
    }
};
