// Reads the machine code of the built kernels (objdump) and checks that each
// byte kernel works one element at a time inside a loop: a byte load or store
// for every element, no packed (SIMD) instruction, no call such as memset.
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

namespace {

// The two instruction sets objdump prints for this program's processors.
enum class Isa { X86_64, AArch64 };

// The instruction set this test, and so the library it reads, is built for.
constexpr Isa BuiltIsa =
#if defined(__aarch64__)
    Isa::AArch64;
#else
    Isa::X86_64;
#endif

// One disassembled instruction as objdump prints it (AT&T syntax on x86-64).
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
    Isa Set = Isa::X86_64;
    QList<Instruction> Code;

    // Splits `objdump -dr --no-show-raw-insn -C` output into functions.
    static QList<TKernelCode> Parse(const QString& listing, Isa set) {
        static const QRegularExpression header(R"(^[0-9a-f]+ <(.+)>:$)");
        static const QRegularExpression relocation(R"(^\s+[0-9a-f]+: R_[A-Z0-9_]+\s+([\w.@]+))");
        static const QRegularExpression instruction(R"(^\s*([0-9a-f]+):\s+(\S+)\s*(.*)$)");
        QList<TKernelCode> functions;
        for (const QString& line : listing.split('\n')) {
            QRegularExpressionMatch m;
            if ((m = header.match(line)).hasMatch()) {
                functions.append({m.captured(1), set, {}});
            } else if (functions.isEmpty()) {
                continue;
            } else if ((m = relocation.match(line)).hasMatch()) {
                if (!functions.last().Code.isEmpty())
                    functions.last().Code.last().Relocation = m.captured(1);
            } else if ((m = instruction.match(line)).hasMatch()) {
                Instruction in;
                in.Address = m.captured(1).toULongLong(nullptr, 16);
                in.Mnemonic = m.captured(2);
                in.Operands = SplitOperands(m.captured(3), set);
                functions.last().Code.append(in);
            }
        }
        return functions;
    }

    // Faults: a packed instruction, a call or a jump out of the function.
    QStringList Faults(bool allowVectorRegisters) const {
        // x86-64: the SSE/AVX registers. AArch64: any SIMD and floating-point
        // register (v0.16b, q0, d0, s0, h0, b0); a byte kernel needs none.
        static const QRegularExpression x86Vector(R"(%[xyz]?mm\d)");
        static const QRegularExpression armVector(R"(\b(v\d+\.|[qdshb]\d+\b))");
        const QRegularExpression& vectorRegister = Set == Isa::AArch64 ? armVector : x86Vector;
        QStringList faults;
        for (const Instruction& in : Code) {
            const QString text = in.Mnemonic + ' ' + in.Operands.join(',');
            // A branch's operand is an address (b8 is one, not a register).
            if (!allowVectorRegisters && !IsBranch(in) && text.contains(vectorRegister))
                faults << "packed instruction: " + text;
            if (IsCall(in) || IsJumpOut(in))
                faults << "call out of the kernel: " + text + ' ' + in.Relocation;
        }
        return faults;
    }

    // Memory accesses inside a loop, as "load b", "store l", "rmw b", "call
    // sin", one entry per instruction.
    QStringList LoopAccesses() const {
        QStringList found;
        for (const Instruction& in : Code) {
            if (!InLoop(in.Address))
                continue;
            if (IsCall(in))
                found << "call " + in.Relocation;
            const QString kind = Set == Isa::AArch64 ? ArmAccessKind(in) : X86AccessKind(in);
            if (!kind.isEmpty())
                found << kind;
        }
        return found;
    }

private:
    // Operands split at the commas outside brackets, without objdump's
    // comments (`#` on x86-64, `//` on AArch64, where `#` marks an immediate)
    // and without the symbolic `<function+0x10>` of a branch target.
    static QStringList SplitOperands(QString text, Isa set) {
        text = set == Isa::AArch64 ? text.section("//", 0, 0) : text.section('#', 0, 0);
        text = text.section('<', 0, 0).trimmed();
        QStringList operands;
        int depth = 0, start = 0;
        for (int i = 0; i < text.size(); ++i) {
            depth += QStringLiteral("([{").contains(text[i])   ? 1
                     : QStringLiteral(")]}").contains(text[i]) ? -1
                                                               : 0;
            if (text[i] == ',' && depth == 0) {
                operands << text.mid(start, i - start).trimmed();
                start = i + 1;
            }
        }
        if (!text.isEmpty())
            operands << text.mid(start).trimmed();
        return operands;
    }

    bool IsCall(const Instruction& in) const {
        return Set == Isa::AArch64 ? in.Mnemonic == "bl" || in.Mnemonic == "blr"
                                   : in.Mnemonic.startsWith("call");
    }

    // A jump to another function (a tail call), or through a register.
    bool IsJumpOut(const Instruction& in) const {
        if (Set == Isa::AArch64)
            return (in.Mnemonic == "b" && !in.Relocation.isEmpty()) || in.Mnemonic == "br";
        return in.Mnemonic.startsWith("jmp") && !in.Relocation.isEmpty();
    }

    // A branch within the function; its target is its last operand.
    bool IsBranch(const Instruction& in) const {
        static const QRegularExpression armBranch(R"(^(b|b\.\w+|cbn?z|tbn?z)$)");
        return Set == Isa::AArch64 ? armBranch.match(in.Mnemonic).hasMatch()
                                   : in.Mnemonic.startsWith('j');
    }

    // Inside [target, branch] of some backward branch of this function.
    bool InLoop(quint64 address) const {
        for (const Instruction& in : Code) {
            if (!IsBranch(in) || in.Operands.isEmpty())
                continue;
            bool ok = false;
            const quint64 target = in.Operands.last().toULongLong(&ok, 16);
            if (ok && target <= in.Address && target <= address && address <= in.Address)
                return true;
        }
        return false;
    }

    static bool IsMemory(const QString& operand) { return operand.contains('('); }

    static QString X86Width(const Instruction& in, const QString& base) {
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

    static QString X86AccessKind(const Instruction& in) {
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
        const QString width = X86Width(in, base);
        if (base == "cmp" || base == "test")
            return "load " + width;
        if (base.startsWith("mov"))
            return (memoryFirst && in.Operands.size() == 2 && !memoryLast ? "load " : "store ") +
                   width;
        return "rmw " + width;
    }

    // AArch64 loads and stores name their width by a suffix (ldrb, strh,
    // ldrsw) or by the register: w/s 32 bits, x/d 64, q 128.
    static QString ArmAccessKind(const Instruction& in) {
        static const QRegularExpression form(
            R"(^(ld|st)(r|ur|tr|xr|ar|lr|apr|lxr|p|add|clr|eor|set)(a|l|al)?(b|h|sb|sh|sw)?$)");
        const QRegularExpressionMatch m = form.match(in.Mnemonic);
        if (!m.hasMatch() || in.Operands.isEmpty())
            return {};
        const QString operation = m.captured(2);
        const QString suffix = m.captured(4);
        QString width = "?";
        const QChar reg = in.Operands.first().at(0);
        if (suffix == "b" || suffix == "sb" || (suffix.isEmpty() && reg == 'b'))
            width = "b";
        else if (suffix == "h" || suffix == "sh" || (suffix.isEmpty() && reg == 'h'))
            width = "w";
        else if (suffix == "sw" || reg == 'w' || reg == 's')
            width = "l";
        else if (reg == 'x' || reg == 'd')
            width = "q";
        else if (reg == 'q')
            width = "o";
        if (QStringList{"add", "clr", "eor", "set"}.contains(operation))
            return "rmw " + width;
        return (m.captured(1) == "ld" ? "load " : "store ") + width;
    }
};

struct Requirement {
    QString Function;
    // Each alternative: accesses that must all be present, a repeated one as
    // often as it is listed (the histogram's clearing store and counter store).
    QList<QStringList> AnyOf;
    bool Scalar; // a byte kernel: no vector register at all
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
    QStringList accesses = found->LoopAccesses();
    for (const QStringList& alternative : need.AnyOf) {
        bool all = true;
        for (const QString& access : alternative)
            all = all && alternative.count(access) <= accesses.count(access);
        if (all)
            return {};
    }
    accesses.removeDuplicates();
    accesses.sort();
    return "missing per-element access in " + need.Function + " (loop has: " + accesses.join(", ") +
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
    // The checker itself, on small listings of each fault it must catch for
    // both processors, and on a sound loop of each that it must pass.
    void checkerCatchesFaults_data() {
        QTest::addColumn<int>("set");
        QTest::addColumn<QString>("listing");
        QTest::addColumn<QString>("fault"); // empty: the listing is sound
        const int x86 = int(Isa::X86_64), arm = int(Isa::AArch64);

        QTest::newRow("x86-64 vectorised read")
            << x86 << R"(0000000000000000 <K::ReadPass(TSMP_Work const&)>:
   0:	movdqu (%rax),%xmm0
   4:	add    $0x10,%rax
   8:	cmp    %rdx,%rax
   b:	jne    0 <K::ReadPass(TSMP_Work const&)>
   d:	ret
)"
            << "packed instruction";
        QTest::newRow("x86-64 load removed from the read loop")
            << x86 << R"(0000000000000000 <K::ReadPass(TSMP_Work const&)>:
   0:	add    $0x1,%rax
   4:	cmp    %rdx,%rax
   7:	jne    0 <K::ReadPass(TSMP_Work const&)>
   9:	ret
)"
            << "missing per-element access";
        QTest::newRow("x86-64 counters cleared by memset")
            << x86 << R"(0000000000000000 <K::HistogramPass(TSMP_Work const&)>:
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
        QTest::newRow("x86-64 byte store widened to 64 bits")
            << x86 << R"(0000000000000000 <K::WritePass(TSMP_Work const&)>:
   0:	mov    %rcx,(%rdx,%rax,1)
   4:	add    $0x8,%rax
   8:	cmp    %rax,%rsi
   b:	jne    0 <K::WritePass(TSMP_Work const&)>
   d:	ret
)"
            << "missing per-element access";
        QTest::newRow("x86-64 sound histogram")
            << x86 << R"(0000000000000060 <K::HistogramPass(TSMP_Work const&)>:
  63:	mov    $0x100,%ecx
  68:	mov    0x8(%rdi),%rdi
  6c:	movl   $0x0,(%rdi)
  72:	add    $0x4,%rdi
  76:	dec    %rcx
  79:	jne    6c <K::HistogramPass(TSMP_Work const&)+0xc>
  86:	xor    %eax,%eax
  88:	mov    (%rsi),%al
  8a:	shl    $0x2,%eax
  8d:	incl   (%rdx,%rax,1)
  90:	inc    %rsi
  93:	dec    %rcx
  96:	jne    86 <K::HistogramPass(TSMP_Work const&)+0x26>
  98:	ret
)"
            << "";

        // What GCC 12 makes of the compiled kernels for AArch64 when it may
        // vectorise (-O3) or turn the clearing into memset (-O2).
        QTest::newRow("AArch64 vectorised read/write")
            << arm << R"(00000000000001e0 <K::ReadWritePass(TSMP_Work const&)>:
 200:	movi	v1.16b, #0x1
 204:	add	x3, x3, x1
 208:	ldr	q0, [x0]
 20c:	add	v0.16b, v0.16b, v1.16b
 210:	str	q0, [x0], #16
 214:	cmp	x0, x3
 218:	b.ne	208 <K::ReadWritePass(TSMP_Work const&)+0x28>  // b.any
 21c:	ret
)"
            << "packed instruction";
        QTest::newRow("AArch64 counters cleared by vector stores")
            << arm << R"(0000000000000070 <K::HistogramPass(TSMP_Work const&)>:
  70:	ldr	x3, [x0, #8]
  74:	movi	v0.4s, #0x0
  78:	mov	x1, x3
  7c:	add	x2, x3, #0x400
  80:	str	q0, [x1], #16
  84:	cmp	x2, x1
  88:	b.ne	80 <K::HistogramPass(TSMP_Work const&)+0x10>  // b.any
  8c:	ldr	x4, [x0, #24]
  90:	ldr	x1, [x0]
  a0:	ldrb	w2, [x1], #1
  a4:	ldr	w0, [x3, x2, lsl #2]
  a8:	add	w0, w0, #0x1
  ac:	str	w0, [x3, x2, lsl #2]
  b0:	cmp	x4, x1
  b4:	b.ne	a0 <K::HistogramPass(TSMP_Work const&)+0x30>  // b.any
  b8:	ret
)"
            << "packed instruction";
        QTest::newRow("AArch64 counters cleared 64 bits at a time")
            << arm << R"(0000000000000070 <K::HistogramPass(TSMP_Work const&)>:
  70:	ldr	x3, [x0, #8]
  78:	mov	x1, x3
  7c:	add	x2, x3, #0x400
  80:	stp	xzr, xzr, [x1], #16
  84:	cmp	x2, x1
  88:	b.ne	80 <K::HistogramPass(TSMP_Work const&)+0x10>  // b.any
  a0:	ldrb	w2, [x1], #1
  a4:	ldr	w0, [x3, x2, lsl #2]
  a8:	add	w0, w0, #0x1
  ac:	str	w0, [x3, x2, lsl #2]
  b0:	cmp	x4, x1
  b4:	b.ne	a0 <K::HistogramPass(TSMP_Work const&)+0x30>  // b.any
  b8:	ret
)"
            << "missing per-element access";
        QTest::newRow("AArch64 load removed from the read loop")
            << arm << R"(0000000000000000 <K::ReadPass(TSMP_Work const&)>:
   8:	add	x9, x9, #0x1
   c:	subs	x10, x10, #0x1
  10:	b.ne	8 <K::ReadPass(TSMP_Work const&)+0x8>  // b.any
  14:	ret
)"
            << "missing per-element access";
        QTest::newRow("AArch64 counters cleared by memset")
            << arm << R"(0000000000000070 <K::HistogramPass(TSMP_Work const&)>:
  74:	mov	w1, #0x0                   	// #0
  78:	mov	x2, #0x400                 	// #1024
  8c:	mov	x0, x3
  90:	bl	0 <memset>
			90: R_AARCH64_CALL26	memset
  a0:	ldrb	w2, [x1], #1
  a4:	ldr	w0, [x3, x2, lsl #2]
  a8:	add	w0, w0, #0x1
  ac:	str	w0, [x3, x2, lsl #2]
  b0:	cmp	x4, x1
  b4:	b.ne	a0 <K::HistogramPass(TSMP_Work const&)+0x30>  // b.any
  b8:	ret
)"
            << "call out of the kernel";
        QTest::newRow("AArch64 byte store widened to 64 bits")
            << arm << R"(0000000000000020 <K::WritePass(TSMP_Work const&)>:
  30:	str	x3, [x2, x0]
  34:	add	x0, x0, #0x8
  38:	cmp	x1, x0
  3c:	b.ne	30 <K::WritePass(TSMP_Work const&)+0x10>  // b.any
  40:	ret
)"
            << "missing per-element access";
        QTest::newRow("AArch64 sound histogram")
            << arm << R"(0000000000000060 <K::HistogramPass(TSMP_Work const&)>:
  60:	ldr	x9, [x0, #8]
  64:	mov	x10, #0x100                 	// #256
  68:	str	wzr, [x9], #4
  6c:	subs	x10, x10, #0x1
  70:	b.ne	68 <K::HistogramPass(TSMP_Work const&)+0x8>  // b.any
  74:	ldp	x9, x12, [x0]
  78:	ldr	x10, [x0, #24]
  7c:	ldrb	w11, [x9], #1
  80:	ldr	w13, [x12, x11, lsl #2]
  84:	add	w13, w13, #0x1
  88:	str	w13, [x12, x11, lsl #2]
  8c:	subs	x10, x10, #0x1
  90:	b.ne	7c <K::HistogramPass(TSMP_Work const&)+0x1c>  // b.any
  94:	ret
)"
            << "";
    }
    void checkerCatchesFaults() {
        QFETCH(int, set);
        QFETCH(QString, listing);
        QFETCH(QString, fault);
        const QList<TKernelCode> functions = TKernelCode::Parse(listing, Isa(set));
        QCOMPARE(functions.size(), 1);
        const QString name = functions.first().Name.section('(', 0, 0);
        const QList<Requirement> kernels = ByteKernels("K");
        const auto need = std::find_if(kernels.begin(), kernels.end(),
                                       [&](const Requirement& r) { return r.Function == name; });
        QVERIFY(need != kernels.end());
        const QString result = Check(functions, *need);
        if (fault.isEmpty())
            QVERIFY2(result.isEmpty(), qPrintable(result));
        else
            QVERIFY2(result.contains(fault), qPrintable(result));
    }

    void builtKernelsWorkOneElementAtATime() {
        QProcess objdump;
        objdump.start(OBJDUMP, {"-dr", "--no-show-raw-insn", "-C", WORKERS_LIBRARY});
        QVERIFY2(objdump.waitForFinished(60000), "objdump did not run");
        QCOMPARE(objdump.exitCode(), 0);
        const QList<TKernelCode> functions =
            TKernelCode::Parse(QString::fromUtf8(objdump.readAllStandardOutput()), BuiltIsa);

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
