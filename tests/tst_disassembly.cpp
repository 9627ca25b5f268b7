// Reads the machine code of the built kernels (objdump) and checks that each
// byte kernel works one element at a time inside a loop: a byte load or store
// for every element, no packed (SIMD) instruction, no call such as memset.
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

// One disassembled instruction, AT&T syntax as objdump prints it.
struct Instruction {
    quint64 Address = 0;
    QString Mnemonic;
    QStringList Operands;
    QString Relocation; // symbol a call or jump is relocated to, if any
};

// What one function does with memory inside its loops.
class TKernelCode {
public:
    QString Name;
    QList<Instruction> Code;

    // Splits `objdump -dr --no-show-raw-insn -C` output into functions.
    static QList<TKernelCode> Parse(const QString& listing) {
        static const QRegularExpression header(R"(^[0-9a-f]+ <(.+)>:$)");
        static const QRegularExpression relocation(R"(^\s+[0-9a-f]+: R_X86_64_\w+\s+([\w.@]+))");
        static const QRegularExpression instruction(R"(^\s*([0-9a-f]+):\s+(\S+)\s*(.*)$)");
        QList<TKernelCode> functions;
        for (const QString& line : listing.split('\n')) {
            QRegularExpressionMatch m;
            if ((m = header.match(line)).hasMatch()) {
                functions.append({m.captured(1), {}});
            } else if (functions.isEmpty()) {
                continue;
            } else if ((m = relocation.match(line)).hasMatch()) {
                if (!functions.last().Code.isEmpty())
                    functions.last().Code.last().Relocation = m.captured(1);
            } else if ((m = instruction.match(line)).hasMatch()) {
                Instruction in;
                in.Address = m.captured(1).toULongLong(nullptr, 16);
                in.Mnemonic = m.captured(2);
                in.Operands = SplitOperands(m.captured(3));
                functions.last().Code.append(in);
            }
        }
        return functions;
    }

    // Faults: a packed instruction, a call or a jump out of the function.
    QStringList Faults(bool allowVectorRegisters) const {
        static const QRegularExpression vectorRegister(R"(%[xyz]?mm\d)");
        QStringList faults;
        for (const Instruction& in : Code) {
            const QString text = in.Mnemonic + ' ' + in.Operands.join(',');
            if (!allowVectorRegisters && text.contains(vectorRegister))
                faults << "packed instruction: " + text;
            if (in.Mnemonic.startsWith("call") ||
                (in.Mnemonic.startsWith("jmp") && !in.Relocation.isEmpty()))
                faults << "call out of the kernel: " + text + ' ' + in.Relocation;
        }
        return faults;
    }

    // Memory accesses inside a loop, as "load b", "store l", "rmw b", "call sin".
    QSet<QString> LoopAccesses() const {
        QSet<QString> found;
        for (const Instruction& in : Code) {
            if (!InLoop(in.Address))
                continue;
            if (in.Mnemonic.startsWith("call"))
                found << "call " + in.Relocation;
            const QString kind = AccessKind(in);
            if (!kind.isEmpty())
                found << kind;
        }
        return found;
    }

private:
    static QStringList SplitOperands(QString text) {
        text = text.section('#', 0, 0).section('<', 0, 0).trimmed();
        QStringList operands;
        int depth = 0, start = 0;
        for (int i = 0; i < text.size(); ++i) {
            depth += text[i] == '(' ? 1 : text[i] == ')' ? -1 : 0;
            if (text[i] == ',' && depth == 0) {
                operands << text.mid(start, i - start).trimmed();
                start = i + 1;
            }
        }
        if (!text.isEmpty())
            operands << text.mid(start).trimmed();
        return operands;
    }

    // Inside [target, branch] of some backward branch of this function.
    bool InLoop(quint64 address) const {
        for (const Instruction& in : Code) {
            if (!in.Mnemonic.startsWith('j') || in.Operands.isEmpty())
                continue;
            bool ok = false;
            const quint64 target = in.Operands.first().toULongLong(&ok, 16);
            if (ok && target <= in.Address && target <= address && address <= in.Address)
                return true;
        }
        return false;
    }

    static bool IsMemory(const QString& operand) { return operand.contains('('); }

    static QString Width(const Instruction& in, const QString& base) {
        static const QRegularExpression byteRegister(R"(^%([abcd]l|[sd]il|[sb]pl|r\d+b|[abcd]h)$)");
        static const QRegularExpression dwordRegister(R"(^%(e\w\w|r\d+d)$)");
        static const QRegularExpression quadRegister(R"(^%(r\w\w|r\d+|xmm\d+)$)");
        if (base == "movz" || base == "movs")
            return in.Mnemonic.mid(4, 1); // movzbl: the source is a byte
        const QString suffix = in.Mnemonic.mid(base.size());
        if (!suffix.isEmpty())
            return suffix == "sd" ? "q" : suffix;
        for (const QString& operand : in.Operands) {
            if (byteRegister.match(operand).hasMatch())
                return "b";
            if (dwordRegister.match(operand).hasMatch())
                return "l";
            if (quadRegister.match(operand).hasMatch())
                return "q";
        }
        return "?";
    }

    static QString AccessKind(const Instruction& in) {
        static const QRegularExpression form(
            R"(^(movz|movs(?=b)|mov|add|sub|inc|dec|neg|not|and|or|xor|cmp|test)(b|w|l|q|sd|bl|bw|bq|wl|wq)?$)");
        const QRegularExpressionMatch m = form.match(in.Mnemonic);
        if (!m.hasMatch() || in.Operands.isEmpty())
            return {};
        const QString base = m.captured(1);
        const bool memoryFirst = IsMemory(in.Operands.first());
        const bool memoryLast = IsMemory(in.Operands.last());
        if (!memoryFirst && !memoryLast)
            return {};
        const QString width = Width(in, base);
        if (base == "cmp" || base == "test")
            return "load " + width;
        if (base.startsWith("mov"))
            return (memoryFirst && in.Operands.size() == 2 && !memoryLast ? "load " : "store ") +
                   width;
        return "rmw " + width;
    }
};

struct Requirement {
    QString Function;
    QList<QStringList> AnyOf; // each alternative: accesses that must all be present
    bool Scalar;              // a byte kernel: no vector register at all
};

QString Check(const QList<TKernelCode>& functions, const Requirement& need) {
    const TKernelCode* found = nullptr;
    for (const TKernelCode& f : functions)
        if (f.Name.startsWith(need.Function + '('))
            found = &f;
    if (!found)
        return "not in the library: " + need.Function;
    QStringList faults = found->Faults(!need.Scalar);
    if (need.Scalar && !faults.isEmpty())
        return faults.join("; ");
    const QSet<QString> accesses = found->LoopAccesses();
    for (const QStringList& alternative : need.AnyOf) {
        bool all = true;
        for (const QString& access : alternative)
            all = all && accesses.contains(access);
        if (all)
            return {};
    }
    QStringList seen(accesses.begin(), accesses.end());
    seen.sort();
    return "missing per-element access in " + need.Function + " (loop has: " + seen.join(", ") +
           ")";
}

const QList<QStringList> ReadNeeds{{"load b"}};
const QList<QStringList> WriteNeeds{{"store b"}};
const QList<QStringList> ReadWriteNeeds{{"rmw b"}, {"load b", "store b"}};
const QList<QStringList> HistogramNeeds{{"store l", "load b", "rmw l"},
                                        {"store l", "load b", "load l", "store l"}};
const QList<QStringList> ThresholdNeeds{{"load b", "store b"}};

QList<Requirement> ByteKernels(const QString& workerClass) {
    return {{workerClass + "::ReadPass", ReadNeeds, true},
            {workerClass + "::WritePass", WriteNeeds, true},
            {workerClass + "::ReadWritePass", ReadWriteNeeds, true},
            {workerClass + "::HistogramPass", HistogramNeeds, true},
            {workerClass + "::ThresholdPass", ThresholdNeeds, true}};
}

} // namespace

class TestDisassembly : public QObject {
    Q_OBJECT
private slots:
    // The checker itself, on small listings of the faults it must catch.
    void checkerCatchesFaults_data() {
        QTest::addColumn<QString>("listing");
        QTest::addColumn<QString>("fault");
        QTest::newRow("vectorised read") << R"(0000000000000000 <K::ReadPass(TSMP_Work const&)>:
   0:	movdqu (%rax),%xmm0
   4:	add    $0x10,%rax
   8:	cmp    %rdx,%rax
   b:	jne    0 <K::ReadPass(TSMP_Work const&)>
   d:	ret
)"
                                         << "packed instruction";
        QTest::newRow("load removed from the read loop")
            << R"(0000000000000000 <K::ReadPass(TSMP_Work const&)>:
   0:	add    $0x1,%rax
   4:	cmp    %rdx,%rax
   7:	jne    0 <K::ReadPass(TSMP_Work const&)>
   9:	ret
)"
            << "missing per-element access";
        QTest::newRow("counters cleared by memset")
            << R"(0000000000000000 <K::HistogramPass(TSMP_Work const&)>:
   0:	mov    $0x400,%edx
   5:	xor    %esi,%esi
   7:	call   c <K::HistogramPass(TSMP_Work const&)+0xc>
			8: R_X86_64_PLT32	memset-0x4
   c:	movzbl (%rax),%edx
   f:	add    $0x1,%rax
  13:	addl   $0x1,(%rcx,%rdx,4)
  17:	cmp    %rax,%rsi
  1a:	jne    c <K::HistogramPass(TSMP_Work const&)+0xc>
  1c:	ret
)"
            << "call out of the kernel";
        QTest::newRow("byte store widened to 64 bits")
            << R"(0000000000000000 <K::WritePass(TSMP_Work const&)>:
   0:	mov    %rcx,(%rdx,%rax,1)
   4:	add    $0x8,%rax
   8:	cmp    %rax,%rsi
   b:	jne    0 <K::WritePass(TSMP_Work const&)>
   d:	ret
)"
            << "missing per-element access";
    }
    void checkerCatchesFaults() {
        QFETCH(QString, listing);
        QFETCH(QString, fault);
        const QList<TKernelCode> functions = TKernelCode::Parse(listing);
        QCOMPARE(functions.size(), 1);
        const QString name = functions.first().Name.section('(', 0, 0);
        const auto needs = name.endsWith("ReadPass")    ? ReadNeeds
                           : name.endsWith("WritePass") ? WriteNeeds
                                                        : HistogramNeeds;
        const QString result = Check(functions, {name, needs, true});
        QVERIFY2(result.contains(fault), qPrintable(result));
    }

    void builtKernelsWorkOneElementAtATime() {
        QProcess objdump;
        objdump.start("objdump", {"-dr", "--no-show-raw-insn", "-C", WORKERS_LIBRARY});
        QVERIFY2(objdump.waitForFinished(60000), "objdump did not run");
        QCOMPARE(objdump.exitCode(), 0);
        const QList<TKernelCode> functions =
            TKernelCode::Parse(QString::fromUtf8(objdump.readAllStandardOutput()));

        QList<Requirement> needs = ByteKernels("TSMP_CThread") + ByteKernels("TSMP_AThread");
        // The sine kernel: a call of sin() and a store of its result on every turn.
        needs.append({"TSMP_Thread::SinePass", {{"call sin", "store q"}}, false});
        for (const Requirement& need : needs) {
            const QString fault = Check(functions, need);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
    }
};

QTEST_APPLESS_MAIN(TestDisassembly)
#include "tst_disassembly.moc"
