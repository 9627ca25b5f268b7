// Runs a Qt test object's functions as ctest's entries ask: those named on
// the command line, as QTest::qExec does, and with "-except <function>" every
// test function but the ones named so, which run as entries of their own
// (tests/CMakeLists.txt, smp_add_tests).
#pragma once

#include <QMetaMethod>
#include <QObject>
#include <QStringList>
#include <QTest>

#include <cstdio>

inline int SMP_RunTests(QObject& test, int argc, char** argv) {
    QStringList arguments;
    QStringList except;
    for (int i = 0; i < argc; ++i) {
        if (QByteArrayView(argv[i]) == "-except" && i + 1 < argc)
            except << QString::fromLocal8Bit(argv[++i]);
        else
            arguments << QString::fromLocal8Bit(argv[i]);
    }
    if (except.isEmpty())
        return QTest::qExec(&test, arguments);
    // QtTest's own rule for a test function: a private slot without
    // parameters that is neither a data function nor one of the four around
    // the tests.
    const QStringList around{"initTestCase", "cleanupTestCase", "init", "cleanup"};
    const QMetaObject* meta = test.metaObject();
    QStringList functions;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        const QString name = QString::fromLatin1(method.name());
        if (method.methodType() == QMetaMethod::Slot && method.access() == QMetaMethod::Private &&
            method.parameterCount() == 0 && !name.endsWith("_data") && !around.contains(name))
            functions << name;
    }
    for (const QString& name : except) {
        if (!functions.contains(name)) {
            std::fprintf(stderr, "-except %s: no such test function\n", qPrintable(name));
            return 1;
        }
        functions.removeAll(name);
    }
    return QTest::qExec(&test, arguments + functions);
}
