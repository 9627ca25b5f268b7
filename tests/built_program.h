// A program of this build started as a child process: directly when the tests
// run on the processor they are built for, through the emulator (for instance
// qemu-aarch64) when a cross build's tests run under emulation.
#pragma once

#include <QProcess>
#include <QStringList>

#ifndef SMP_EMULATOR
#define SMP_EMULATOR ""
#endif

class TBuiltProgram {
public:
    // The emulator command, words separated by spaces; empty for a native build.
    static QStringList Emulator() { return QString(SMP_EMULATOR).split(' ', Qt::SkipEmptyParts); }

    static void Set(QProcess& process, const QString& program, const QStringList& arguments = {}) {
        QStringList command = Emulator() + QStringList{program} + arguments;
        process.setProgram(command.takeFirst());
        process.setArguments(command);
    }
};
