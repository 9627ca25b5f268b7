// Reads the machine code of the kernels in the linked program (GNU objdump,
// whatever compiler built it) and checks that each one works one element per
// loop turn, as written: in every turn of a byte kernel's loop exactly the
// loads and stores of one element, no stack traffic, no packed (SIMD)
// instruction and no call such as memset; in the sine's loop one call of sin
// whose result is stored. Every fault of every kernel is reported in one run.
//
// It reads the program this build linked with this build's objdump, or
// another program named by the environment: the Windows build's ctest runs
// it on smptest.exe with
//   SMP_DISASSEMBLY_PROGRAM  the program to read
//   SMP_DISASSEMBLY_OBJDUMP  the GNU objdump of its format (x86_64-w64-mingw32-objdump)
//   SMP_DISASSEMBLY_ABI      sysv (Linux, the default on x86-64), win64 (Windows x64),
//                            aapcs64 (the default on AArch64) or winarm64 (Windows on
//                            Arm, read with llvm-objdump)
// Under the Windows x64 convention rsi, rdi, rbx, rbp, r12 to r15 and xmm6
// to xmm15 belong to the caller, so a kernel saves those it uses (the
// hand-written loops' rsi and rdi) with pushes around its loop, never inside
// it; and the sine kernel calls SMP_Sine (the system's sine, SMP_Sine.h)
// rather than sin.
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <functional>

namespace {

// The two instruction sets objdump prints for this program's processors.
enum class Isa { X86_64, AArch64 };

// The instruction set this test, and so the program it reads, is built for.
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
    // The function a call or jump goes to, from a relocation (an object file)
    // or objdump's <symbol> (a linked program: "sin" for <sin@plt>).
    QString Target;
};

// The function named by objdump's "<sin@plt>", "<f(int)+0x1c>" or a
// relocation's "memset-0x4".
QString SymbolName(QString symbol) {
    symbol = symbol.section('@', 0, 0);
    static const QRegularExpression offset(R"([+-]0x[0-9a-f]+$)");
    return symbol.remove(offset);
}

// One function's code and what it does with memory inside its loops.
class TKernelCode {
public:
    QString Name;
    Isa Set = Isa::X86_64;
    QList<Instruction> Code;

    // Splits `objdump -d[r] --no-show-raw-insn -C` output into functions.
    static QList<TKernelCode> Parse(const QString& listing, Isa set) {
        static const QRegularExpression header(R"(^[0-9a-f]+ <(.+)>:$)");
        static const QRegularExpression relocation(R"(^\s+[0-9a-f]+: R_[A-Z0-9_]+\s+(\S+))");
        static const QRegularExpression instruction(R"(^\s*([0-9a-f]+):\s+(\S+)\s*(.*)$)");
        static const QRegularExpression symbol(R"(<([^<>]+)>)");
        QList<TKernelCode> functions;
        for (const QString& line : listing.split('\n')) {
            QRegularExpressionMatch m;
            if ((m = header.match(line)).hasMatch()) {
                functions.append({m.captured(1), set, {}});
            } else if (functions.isEmpty()) {
                continue;
            } else if ((m = relocation.match(line)).hasMatch()) {
                if (!functions.last().Code.isEmpty())
                    functions.last().Code.last().Target = SymbolName(m.captured(1));
            } else if ((m = instruction.match(line)).hasMatch()) {
                Instruction in;
                in.Address = m.captured(1).toULongLong(nullptr, 16);
                in.Mnemonic = m.captured(2);
                in.Operands = SplitOperands(m.captured(3), set);
                // The last <symbol> on the line: the target, or after `#` the
                // slot an indirect call (-fno-plt) goes through.
                for (const QRegularExpressionMatch& target : symbol.globalMatch(m.captured(3)))
                    in.Target = SymbolName(target.captured(1));
                functions.last().Code.append(in);
            }
        }
        return functions;
    }

    QString ShortName() const { return Name.section('(', 0, 0); }

    // Faults anywhere in the function: a packed instruction (unless the
    // kernel computes in vector registers, as the sine does), a call or a
    // jump to another function than `allowedCall`.
    QStringList Faults(bool allowVectorRegisters, const QString& allowedCall) const {
        // x86-64: the SSE/AVX registers. AArch64: any SIMD and floating-point
        // register (v0.16b, q0, d0, s0, h0, b0); a byte kernel needs none.
        static const QRegularExpression x86Vector(R"(%[xyz]?mm\d)");
        static const QRegularExpression armVector(R"(\b(v\d+\.|[qdshb]\d+\b))");
        const QRegularExpression& vectorRegister = Set == Isa::AArch64 ? armVector : x86Vector;
        QStringList faults;
        for (const Instruction& in : Code) {
            const QString text = Text(in);
            // A branch's operand is an address (b8 is one, not a register).
            if (!allowVectorRegisters && !IsBranch(in) && text.contains(vectorRegister))
                faults << "packed instruction: " + text;
            if ((IsCall(in) || IsJumpOut(in)) && in.Target != allowedCall)
                faults << "call out of the kernel: " + text + ' ' + in.Target;
        }
        return faults;
    }

    struct Loop {
        quint64 Start = 0, End = 0; // first instruction, backward branch
        QList<QStringList> Turns;   // the accesses along each path of one turn
    };

    // Each loop (the span from a backward branch's target to the branch) with
    // the memory accesses of every path through one turn, as "load b",
    // "store l", "rmw b", "stack store q" or "call sin", in order.
    QList<Loop> Loops() const {
        QList<Loop> loops;
        for (const Instruction& in : Code) {
            bool ok = false;
            const quint64 target = BranchTarget(in, &ok);
            if (!ok || target > in.Address)
                continue;
            const auto same = std::find_if(loops.begin(), loops.end(),
                                           [&](const Loop& l) { return l.Start == target; });
            if (same != loops.end())
                same->End = std::max(same->End, in.Address);
            else
                loops.append({target, in.Address, {}});
        }
        std::sort(loops.begin(), loops.end(),
                  [](const Loop& a, const Loop& b) { return a.Start < b.Start; });
        for (Loop& loop : loops)
            Walk(loop, IndexOf(loop.Start), {});
        return loops;
    }

private:
    // Follows one path of a turn from instruction `at`: forward branches
    // inside the loop fork it, a branch back to the loop's start ends the
    // turn, and a path that leaves the loop is no turn.
    void Walk(Loop& loop, qsizetype at, QStringList accesses) const {
        constexpr qsizetype MaxPaths = 64;
        for (; at >= 0 && at < Code.size() && loop.Turns.size() < MaxPaths; ++at) {
            const Instruction& in = Code[at];
            if (in.Address < loop.Start || in.Address > loop.End)
                return;
            if (IsCall(in))
                accesses << "call " + in.Target;
            accesses << Accesses(in);
            bool ok = false;
            const quint64 target = BranchTarget(in, &ok);
            if (IsJumpOut(in) || IsReturn(in) || (IsBranch(in) && !ok))
                return;
            if (!ok)
                continue;
            if (target == loop.Start) {
                loop.Turns.append(accesses);
                if (!IsConditional(in))
                    return;
            } else if (target < loop.Start || target > loop.End || target < in.Address) {
                if (!IsConditional(in)) // out of the loop, or an inner loop
                    return;
            } else if (IsConditional(in)) {
                Walk(loop, IndexOf(target), accesses);
            } else {
                at = IndexOf(target) - 1;
            }
        }
    }

    qsizetype IndexOf(quint64 address) const {
        for (qsizetype i = 0; i < Code.size(); ++i)
            if (Code[i].Address == address)
                return i;
        return -1;
    }

    static QString Text(const Instruction& in) { return in.Mnemonic + ' ' + in.Operands.join(','); }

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

    bool IsReturn(const Instruction& in) const { return in.Mnemonic.startsWith("ret"); }

    // A jump to another function (a tail call), or through a register.
    bool IsJumpOut(const Instruction& in) const {
        const bool elsewhere = !in.Target.isEmpty() && in.Target != Name;
        if (Set == Isa::AArch64)
            return (in.Mnemonic == "b" && elsewhere) || in.Mnemonic == "br";
        return in.Mnemonic.startsWith("jmp") && (elsewhere || in.Operands.value(0).startsWith('*'));
    }

    // A branch within the function; its target is its last operand.
    bool IsBranch(const Instruction& in) const {
        static const QRegularExpression armBranch(R"(^(b|b\.\w+|cbn?z|tbn?z)$)");
        return Set == Isa::AArch64 ? armBranch.match(in.Mnemonic).hasMatch()
                                   : in.Mnemonic.startsWith('j');
    }

    bool IsConditional(const Instruction& in) const {
        return IsBranch(in) && in.Mnemonic != (Set == Isa::AArch64 ? "b" : "jmp");
    }

    quint64 BranchTarget(const Instruction& in, bool* ok) const {
        *ok = false;
        if (!IsBranch(in) || in.Operands.isEmpty() || IsJumpOut(in))
            return 0;
        return in.Operands.last().toULongLong(ok, 16);
    }

    // The registers that address the stack: the stack pointer, and the frame
    // pointer when the function sets one up (otherwise it may hold anything).
    QStringList StackRegisters() const {
        const bool frame = std::any_of(Code.begin(), Code.end(), [&](const Instruction& in) {
            return Set == Isa::AArch64
                       ? in.Mnemonic == "mov" && in.Operands == QStringList{"x29", "sp"}
                       : in.Mnemonic == "mov" && in.Operands == QStringList{"%rsp", "%rbp"};
        });
        if (Set == Isa::AArch64)
            return frame ? QStringList{"[sp", "[x29"} : QStringList{"[sp"};
        return frame ? QStringList{"(%rsp", "(%rbp"} : QStringList{"(%rsp"};
    }

    // The accesses of one instruction: none, one, or two for an AArch64 pair.
    QStringList Accesses(const Instruction& in) const {
        QString kind = Set == Isa::AArch64 ? ArmAccessKind(in) : X86AccessKind(in);
        if (kind.isEmpty())
            return {};
        for (const QString& operand : in.Operands)
            for (const QString& stack : StackRegisters())
                if (operand.contains(stack) && !kind.startsWith("stack "))
                    kind = "stack " + kind;
        const bool pair =
            Set == Isa::AArch64 && in.Mnemonic.size() == 3 && in.Mnemonic.endsWith('p');
        return pair ? QStringList{kind, kind} : QStringList{kind};
    }

    static bool IsMemory(const QString& operand) { return operand.contains('('); }

    // The width of an x86-64 access: the mnemonic's suffix, else a register
    // operand's size.
    static QString X86Width(const Instruction& in) {
        static const QRegularExpression extend(R"(^v?mov[sz]([bwl])[wlq]$)");
        static const QRegularExpression scalar(R"((sd|ss)$)");
        static const QRegularExpression suffix(
            R"(^(?:mov|add|sub|inc|dec|neg|not|and|or|xor|adc|sbb|cmp|test|shl|shr|sar|set\w+)([bwlq])$)");
        static const QRegularExpression byteRegister(R"(^%([abcd]l|[sd]il|[sb]pl|r\d+b|[abcd]h)$)");
        static const QRegularExpression wordRegister(R"(^%([abcd]x|[sd]i|[sb]p|r\d+w)$)");
        static const QRegularExpression dwordRegister(R"(^%(e\w\w|r\d+d)$)");
        static const QRegularExpression quadRegister(R"(^%(r\w\w|r\d+)$)");
        QRegularExpressionMatch m;
        if ((m = extend.match(in.Mnemonic)).hasMatch())
            return m.captured(1);
        if ((m = scalar.match(in.Mnemonic)).hasMatch())
            return m.captured(1) == "sd" ? "q" : "l";
        if ((m = suffix.match(in.Mnemonic)).hasMatch())
            return m.captured(1);
        for (const QString& operand : in.Operands) {
            if (byteRegister.match(operand).hasMatch())
                return "b";
            if (wordRegister.match(operand).hasMatch())
                return "w";
            if (dwordRegister.match(operand).hasMatch())
                return "l";
            if (quadRegister.match(operand).hasMatch())
                return "q";
        }
        return "?";
    }

    // Every x86-64 instruction with a memory operand is one access: the
    // destination (AT&T: last operand) is stored by moves and set*, read and
    // written by arithmetic; a source operand is loaded. lea and nop only
    // name an address.
    static QString X86AccessKind(const Instruction& in) {
        static const QRegularExpression noAccess(R"(^(lea|nop|endbr|prefetch|call|j))");
        static const QRegularExpression storeOnly(R"(^(v?mov|set))");
        static const QRegularExpression readOnly(R"(^(cmp|test|v?u?comis|bt$))");
        if (noAccess.match(in.Mnemonic).hasMatch() || in.Operands.isEmpty())
            return {};
        if (in.Mnemonic.startsWith("push") || in.Mnemonic.startsWith("pop"))
            return "stack " + QString(in.Mnemonic.startsWith("push") ? "store q" : "load q");
        const bool memoryFirst = IsMemory(in.Operands.first());
        const bool memoryLast = IsMemory(in.Operands.last());
        if (!memoryFirst && !memoryLast)
            return {};
        const QString width = X86Width(in);
        if (memoryLast && !readOnly.match(in.Mnemonic).hasMatch())
            return (storeOnly.match(in.Mnemonic).hasMatch() ? "store " : "rmw ") + width;
        return "load " + width;
    }

    // AArch64 loads and stores name their width by a suffix (ldrb, strh,
    // ldrsw) or by the register: w/s 32 bits, x/d 64, q 128. A pair (ldp,
    // stp) is two accesses.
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

// What one turn of a kernel's loop must do: empty when it does, else what it
// does instead.
using TurnRule = std::function<QString(QStringList turn)>;

// Exactly one of these sets of accesses in every turn: one element's, no more
// and no fewer (an unrolled loop's turn makes k elements' accesses).
TurnRule Exactly(QList<QStringList> alternatives) {
    for (QStringList& alternative : alternatives)
        alternative.sort();
    return [alternatives](QStringList turn) -> QString {
        turn.sort();
        if (alternatives.contains(turn))
            return {};
        QStringList expected;
        for (const QStringList& alternative : alternatives)
            expected << '[' + alternative.join(", ") + ']';
        return "wrong accesses per turn: [" + turn.join(", ") + "], one element makes " +
               expected.join(" or ");
    };
}

// The sine kernel: one call of its sine per turn, its result stored after it. The
// loop's loads of constants and the compiler's spills of its own values
// around the call (Clang keeps i as a double on the stack) do not matter
// beside a sine.
TurnRule SineTurn(const QString& sine) {
    return [sine](const QStringList& turn) -> QString {
        const QString call = "call " + sine;
        if (turn.count(call) != 1)
            return QString("%1 calls of %2 per turn, one element makes 1")
                .arg(turn.count(call))
                .arg(sine);
        const auto result =
            std::find_if(turn.begin() + turn.indexOf(call), turn.end(),
                         [](const QString& access) { return access.endsWith("store q"); });
        return result == turn.end() ? "the sine's result is not stored" : QString();
    };
}

struct Requirement {
    QString Function;
    QList<TurnRule> Loops; // one rule per loop, in address order
    bool Scalar = true;    // a byte kernel: no vector register, no stack traffic in a loop
    QString AllowedCall;   // the one function it may call
};

QList<Requirement> ByteKernels(const QString& workerClass) {
    const TurnRule read = Exactly({{"load b"}});
    const TurnRule write = Exactly({{"store b"}});
    // One read-modify-write instruction, or a load and a store.
    const TurnRule readWrite = Exactly({{"rmw b"}, {"load b", "store b"}});
    const TurnRule clear = Exactly({{"store l"}});
    const TurnRule count = Exactly({{"load b", "rmw l"}, {"load b", "load l", "store l"}});
    // Every path through the turn: the byte compared, then 0 or 255 stored.
    const TurnRule threshold = Exactly({{"load b", "store b"}});
    return {{workerClass + "::ReadPass", {read}, true, {}},
            {workerClass + "::WritePass", {write}, true, {}},
            {workerClass + "::ReadWritePass", {readWrite}, true, {}},
            {workerClass + "::HistogramPass", {clear, count}, true, {}},
            {workerClass + "::ThresholdPass", {threshold}, true, {}}};
}

// `sine`: the function the kernel calls for each sine ("sin", on Windows "SMP_Sine").
Requirement Sine(const QString& threadClass, const QString& sine = "sin") {
    return {threadClass + "::SinePass", {SineTurn(sine)}, false, sine};
}

// Every fault of one kernel, each line naming it.
QStringList Check(const QList<TKernelCode>& functions, const Requirement& need) {
    const auto found = std::find_if(functions.begin(), functions.end(), [&](const TKernelCode& f) {
        return f.ShortName() == need.Function;
    });
    if (found == functions.end())
        return {need.Function + ": not in the program"};
    QStringList faults = found->Faults(!need.Scalar, need.AllowedCall);
    const QList<TKernelCode::Loop> loops = found->Loops();
    if (loops.size() != need.Loops.size())
        faults << QString("%1 loops, the kernel has %2").arg(loops.size()).arg(need.Loops.size());
    for (qsizetype i = 0; i < loops.size(); ++i) {
        const QString where = QString("loop at 0x%1: ").arg(loops[i].Start, 0, 16);
        if (loops[i].Turns.isEmpty())
            faults << where + "no path through a turn";
        QStringList problems;
        for (const QStringList& turn : loops[i].Turns) {
            if (need.Scalar && !turn.filter("stack ").isEmpty())
                problems << "stack traffic in the loop: [" + turn.join(", ") + ']';
            // A loop more than the kernel has is held to its last loop's rule.
            problems << need.Loops[std::min(i, need.Loops.size() - 1)](turn);
        }
        problems.removeAll(QString());
        problems.removeDuplicates();
        for (const QString& problem : problems)
            faults << where + problem;
    }
    for (QString& fault : faults)
        fault.prepend(need.Function + ": ");
    return faults;
}

QStringList CheckAll(const QList<TKernelCode>& functions, const QList<Requirement>& needs) {
    QStringList faults;
    for (const Requirement& need : needs)
        faults << Check(functions, need);
    return faults;
}

// The program to read and how: this build's program, or the one the
// environment names (see the top of this file).
struct Subject {
    QString Program, Objdump;
    Isa Set = BuiltIsa;
    QString SineCall = "sin";
};

Subject SubjectFromEnvironment(QString* error) {
    Subject subject{qEnvironmentVariable("SMP_DISASSEMBLY_PROGRAM", SMPTEST_PROGRAM),
                    qEnvironmentVariable("SMP_DISASSEMBLY_OBJDUMP", OBJDUMP)};
    const QString abi =
        qEnvironmentVariable("SMP_DISASSEMBLY_ABI", BuiltIsa == Isa::AArch64 ? "aapcs64" : "sysv");
    if (abi == "sysv" || abi == "win64") {
        subject.Set = Isa::X86_64;
        if (abi == "win64")
            subject.SineCall = "SMP_Sine";
    } else if (abi == "aapcs64" || abi == "winarm64") {
        subject.Set = Isa::AArch64;
        if (abi == "winarm64")
            subject.SineCall = "SMP_Sine";
    } else {
        *error = "SMP_DISASSEMBLY_ABI is " + abi + ", not sysv, win64, aapcs64 or winarm64";
    }
    return subject;
}

// One function's listing against the rule of its kernel (named K::...):
// no fault, or a report that names `fault`.
void CheckListing(const QString& listing, Isa set, const QString& sine, const QString& fault) {
    const QList<TKernelCode> functions = TKernelCode::Parse(listing, set);
    QCOMPARE(functions.size(), 1);
    const QList<Requirement> kernels = ByteKernels("K") << Sine("K", sine);
    const auto need = std::find_if(kernels.begin(), kernels.end(), [&](const Requirement& r) {
        return r.Function == functions.first().ShortName();
    });
    QVERIFY(need != kernels.end());
    const QString result = Check(functions, *need).join('\n');
    if (fault.isEmpty())
        QVERIFY2(result.isEmpty(), qPrintable(result));
    else
        QVERIFY2(result.contains(fault), qPrintable(result));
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
            << "wrong accesses per turn";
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
            << "wrong accesses per turn";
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

        // What the compilers make of the kernels when their own options are lost:
        // GCC at -O0, Clang at -O2 and GCC with -funroll-loops.
        QTest::newRow("x86-64 Debug build: index and bound kept on the stack")
            << x86 << R"(0000000000000000 <K::ReadPass(TSMP_Work const&)>:
   0:	push   %rbp
   1:	mov    %rsp,%rbp
   4:	mov    %rdi,-0x28(%rbp)
   8:	mov    -0x28(%rbp),%rax
   c:	mov    (%rax),%rax
   f:	mov    %rax,-0x10(%rbp)
  13:	mov    -0x28(%rbp),%rax
  17:	mov    0x18(%rax),%rax
  1b:	mov    %rax,-0x18(%rbp)
  1f:	movq   $0x0,-0x8(%rbp)
  27:	jmp    3c <K::ReadPass(TSMP_Work const&)+0x3c>
  29:	mov    -0x10(%rbp),%rdx
  2d:	mov    -0x8(%rbp),%rax
  31:	add    %rdx,%rax
  34:	movzbl (%rax),%eax
  37:	addq   $0x1,-0x8(%rbp)
  3c:	mov    -0x8(%rbp),%rax
  40:	cmp    -0x18(%rbp),%rax
  44:	jb     29 <K::ReadPass(TSMP_Work const&)+0x29>
  48:	pop    %rbp
  49:	ret
)"
            << "stack traffic in the loop";
        QTest::newRow("x86-64 Clang vector loop")
            << x86 << R"(0000000000000080 <K::WritePass(TSMP_Work const&)>:
  80:	mov    0x18(%rdi),%rax
  84:	test   %rax,%rax
  87:	je     126 <K::WritePass(TSMP_Work const&)+0xa6>
  8d:	mov    (%rdi),%rcx
  90:	cmp    $0x8,%rax
  94:	jae    9d <K::WritePass(TSMP_Work const&)+0x1d>
  96:	xor    %edx,%edx
  98:	jmp    11b <K::WritePass(TSMP_Work const&)+0x9b>
  9d:	cmp    $0x10,%rax
  a1:	jae    e4 <K::WritePass(TSMP_Work const&)+0x64>
  a3:	xor    %edx,%edx
  a5:	mov    %rdx,%rsi
  a8:	mov    %rax,%rdx
  ab:	and    $0xfffffffffffffff8,%rdx
  af:	movd   %esi,%xmm0
  b3:	punpcklbw %xmm0,%xmm0
  b7:	pshuflw $0x0,%xmm0,%xmm0
  bc:	por    0x0(%rip),%xmm0        # c4 <K::WritePass(TSMP_Work const&)+0x44>
			c0: R_X86_64_PC32	.LCPI1_2-0x4
  c4:	movdqa 0x0(%rip),%xmm1        # cc <K::WritePass(TSMP_Work const&)+0x4c>
			c8: R_X86_64_PC32	.LCPI1_3-0x4
  d0:	movq   %xmm0,(%rcx,%rsi,1)
  d5:	add    $0x8,%rsi
  d9:	paddb  %xmm1,%xmm0
  dd:	cmp    %rsi,%rdx
  e0:	jne    d0 <K::WritePass(TSMP_Work const&)+0x50>
  e2:	jmp    121 <K::WritePass(TSMP_Work const&)+0xa1>
  e4:	mov    %rax,%rdx
  e7:	and    $0xfffffffffffffff0,%rdx
  eb:	movdqa 0x0(%rip),%xmm0        # f3 <K::WritePass(TSMP_Work const&)+0x73>
			ef: R_X86_64_PC32	.LCPI1_0-0x4
  f3:	xor    %esi,%esi
  f5:	movdqa 0x0(%rip),%xmm1        # fd <K::WritePass(TSMP_Work const&)+0x7d>
			f9: R_X86_64_PC32	.LCPI1_1-0x4
 100:	movdqu %xmm0,(%rcx,%rsi,1)
 105:	add    $0x10,%rsi
 109:	paddb  %xmm1,%xmm0
 10d:	cmp    %rsi,%rdx
 110:	jne    100 <K::WritePass(TSMP_Work const&)+0x80>
 112:	cmp    %rdx,%rax
 115:	je     126 <K::WritePass(TSMP_Work const&)+0xa6>
 117:	test   $0x8,%al
 119:	jne    a5 <K::WritePass(TSMP_Work const&)+0x25>
 11b:	mov    %dl,(%rcx,%rdx,1)
 11e:	inc    %rdx
 121:	cmp    %rdx,%rax
 124:	jne    11b <K::WritePass(TSMP_Work const&)+0x9b>
 126:	ret
)"
            << "packed instruction";
        QTest::newRow("x86-64 read loop unrolled by 8")
            << x86 << R"(0000000000000000 <K::ReadPass(TSMP_Work const&)>:
   0:	mov    0x18(%rdi),%rdx
   4:	mov    (%rdi),%rax
   7:	test   %rdx,%rdx
   a:	je     94 <K::ReadPass(TSMP_Work const&)+0x94>
  10:	lea    (%rax,%rdx,1),%rcx
  14:	and    $0x7,%edx
  17:	je     6c <K::ReadPass(TSMP_Work const&)+0x6c>
  19:	cmp    $0x1,%rdx
  1d:	je     60 <K::ReadPass(TSMP_Work const&)+0x60>
  1f:	cmp    $0x2,%rdx
  23:	je     59 <K::ReadPass(TSMP_Work const&)+0x59>
  25:	cmp    $0x3,%rdx
  29:	je     52 <K::ReadPass(TSMP_Work const&)+0x52>
  2b:	cmp    $0x4,%rdx
  2f:	je     4b <K::ReadPass(TSMP_Work const&)+0x4b>
  31:	cmp    $0x5,%rdx
  35:	je     44 <K::ReadPass(TSMP_Work const&)+0x44>
  37:	cmp    $0x6,%rdx
  3b:	jne    98 <K::ReadPass(TSMP_Work const&)+0x98>
  3d:	movzbl (%rax),%edx
  40:	add    $0x1,%rax
  44:	movzbl (%rax),%edx
  47:	add    $0x1,%rax
  4b:	movzbl (%rax),%edx
  4e:	add    $0x1,%rax
  52:	movzbl (%rax),%edx
  55:	add    $0x1,%rax
  59:	movzbl (%rax),%edx
  5c:	add    $0x1,%rax
  60:	movzbl (%rax),%edx
  63:	add    $0x1,%rax
  67:	cmp    %rcx,%rax
  6a:	je     a1 <K::ReadPass(TSMP_Work const&)+0xa1>
  6c:	movzbl (%rax),%edx
  6f:	movzbl 0x1(%rax),%edx
  73:	add    $0x8,%rax
  77:	movzbl -0x6(%rax),%edx
  7b:	movzbl -0x5(%rax),%edx
  7f:	movzbl -0x4(%rax),%edx
  83:	movzbl -0x3(%rax),%edx
  87:	movzbl -0x2(%rax),%edx
  8b:	movzbl -0x1(%rax),%edx
  8f:	cmp    %rcx,%rax
  92:	jne    6c <K::ReadPass(TSMP_Work const&)+0x6c>
  94:	ret
  98:	movzbl (%rax),%edx
  9b:	add    $0x1,%rax
  9f:	jmp    3d <K::ReadPass(TSMP_Work const&)+0x3d>
  a1:	ret
)"
            << "wrong accesses per turn";
        // Sound sines: GCC at -O3 -march=x86-64-v3 and Clang at -O2.
        QTest::newRow("x86-64 sine in VEX form (-march=x86-64-v3)")
            << x86 << R"(0000000000000240 <K::SinePass(TSMP_Work const&)>:
 240:	push   %rbp
 241:	push   %rbx
 242:	sub    $0x18,%rsp
 246:	mov    0x10(%rdi),%ebp
 249:	test   %ebp,%ebp
 24b:	jle    272 <K::SinePass(TSMP_Work const&)+0x32>
 24d:	xor    %ebx,%ebx
 250:	vxorpd %xmm1,%xmm1,%xmm1
 254:	vcvtsi2sd %ebx,%xmm1,%xmm0
 258:	vmulsd 0x0(%rip),%xmm0,%xmm0        # 260 <K::SinePass(TSMP_Work const&)+0x20>
			25c: R_X86_64_PC32	.LC5-0x4
 260:	add    $0x1,%ebx
 263:	call   268 <K::SinePass(TSMP_Work const&)+0x28>
			264: R_X86_64_PLT32	sin-0x4
 268:	vmovsd %xmm0,0x8(%rsp)
 26e:	cmp    %ebx,%ebp
 270:	jne    250 <K::SinePass(TSMP_Work const&)+0x10>
 272:	add    $0x18,%rsp
 276:	pop    %rbx
 277:	pop    %rbp
 278:	ret
)"
            << "";
        QTest::newRow("x86-64 Clang sine, its loop value spilled around the call")
            << x86 << R"(0000000000000270 <K::SinePass(TSMP_Work const&)>:
 270:	push   %rbx
 271:	sub    $0x10,%rsp
 275:	mov    0x10(%rdi),%ebx
 278:	test   %ebx,%ebx
 27a:	jle    2ae <K::SinePass(TSMP_Work const&)+0x3e>
 27c:	xorpd  %xmm0,%xmm0
 280:	movsd  %xmm0,(%rsp)
 285:	movsd  (%rsp),%xmm0
 28a:	mulsd  0x0(%rip),%xmm0        # 292 <K::SinePass(TSMP_Work const&)+0x22>
			28e: R_X86_64_PC32	.LCPI9_0-0x4
 292:	call   297 <K::SinePass(TSMP_Work const&)+0x27>
			293: R_X86_64_PLT32	sin-0x4
 297:	movsd  %xmm0,0x8(%rsp)
 29d:	movsd  (%rsp),%xmm0
 2a2:	addsd  0x0(%rip),%xmm0        # 2aa <K::SinePass(TSMP_Work const&)+0x3a>
			2a6: R_X86_64_PC32	.LCPI9_1-0x4
 2aa:	dec    %ebx
 2ac:	jne    280 <K::SinePass(TSMP_Work const&)+0x10>
 2ae:	add    $0x10,%rsp
 2b2:	pop    %rbx
 2b3:	ret
)"
            << "";
        // The hand-written threshold: two paths through a turn, one store on each.
        QTest::newRow("x86-64 threshold, a store on each path")
            << x86 << R"(00000000000001a0 <K::ThresholdPass(TSMP_Work const&)>:
 1a8:	mov    $0x80,%dl
 1aa:	cmp    %dl,(%rsi)
 1ac:	ja     1b3 <K::ThresholdPass(TSMP_Work const&)+0x13>
 1ae:	movb   $0x0,(%rsi)
 1b1:	jmp    1b6 <K::ThresholdPass(TSMP_Work const&)+0x16>
 1b3:	movb   $0xff,(%rsi)
 1b6:	inc    %rsi
 1b9:	dec    %rcx
 1bc:	jne    1aa <K::ThresholdPass(TSMP_Work const&)+0xa>
 1be:	ret
)"
            << "";
        QTest::newRow("x86-64 threshold, no store on one path")
            << x86 << R"(00000000000001a0 <K::ThresholdPass(TSMP_Work const&)>:
 1a8:	mov    $0x80,%dl
 1aa:	cmp    %dl,(%rsi)
 1ac:	jbe    1b1 <K::ThresholdPass(TSMP_Work const&)+0x11>
 1ae:	movb   $0xff,(%rsi)
 1b1:	inc    %rsi
 1b4:	dec    %rcx
 1b7:	jne    1aa <K::ThresholdPass(TSMP_Work const&)+0xa>
 1b9:	ret
)"
            << "wrong accesses per turn: [load b]";
        QTest::newRow("x86-64 sine call gone")
            << x86 << R"(0000000000000240 <K::SinePass(TSMP_Work const&)>:
 250:	vxorpd %xmm1,%xmm1,%xmm1
 254:	vcvtsi2sd %ebx,%xmm1,%xmm0
 258:	vmulsd 0x0(%rip),%xmm0,%xmm0        # 260 <K::SinePass(TSMP_Work const&)+0x20>
 260:	add    $0x1,%ebx
 268:	vmovsd %xmm0,0x8(%rsp)
 26e:	cmp    %ebx,%ebp
 270:	jne    250 <K::SinePass(TSMP_Work const&)+0x10>
 272:	ret
)"
            << "0 calls of sin per turn";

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
            << "wrong accesses per turn";
        QTest::newRow("AArch64 load removed from the read loop")
            << arm << R"(0000000000000000 <K::ReadPass(TSMP_Work const&)>:
   8:	add	x9, x9, #0x1
   c:	subs	x10, x10, #0x1
  10:	b.ne	8 <K::ReadPass(TSMP_Work const&)+0x8>  // b.any
  14:	ret
)"
            << "wrong accesses per turn";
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
            << "wrong accesses per turn";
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
        CheckListing(listing, Isa(set), "sin", fault);
    }

    // The checker on listings of the Windows build (mingw-w64, Windows x64
    // convention): rsi and rdi belong to the caller there, so the hand-written
    // loops save them, which is sound outside the loop and stack traffic
    // inside it; the sine kernel calls SMP_Sine, and a call of mingw-w64's
    // own sin (the x87 one) is a fault.
    void windowsCheckerCatchesFaults_data() {
        QTest::addColumn<QString>("listing");
        QTest::addColumn<QString>("fault"); // empty: the listing is sound
        QTest::newRow("Windows read, rsi saved around the loop")
            << R"(0000000140023310 <K::ReadPass(TSMP_Work const&)>:
   140023310:	push   %rsi
   140023311:	mov    (%rcx),%rsi
   140023314:	mov    0x18(%rcx),%rcx
   140023318:	mov    (%rsi),%al
   14002331a:	inc    %rsi
   14002331d:	dec    %rcx
   140023320:	jne    140023318 <K::ReadPass(TSMP_Work const&)+0x8>
   140023322:	pop    %rsi
   140023323:	ret
)"
            << "";
        QTest::newRow("Windows read, rsi saved and restored in every turn")
            << R"(0000000140023310 <K::ReadPass(TSMP_Work const&)>:
   140023311:	mov    (%rcx),%rax
   140023314:	mov    0x18(%rcx),%rcx
   140023318:	push   %rsi
   140023319:	mov    %rax,%rsi
   14002331c:	mov    (%rsi),%al
   14002331e:	pop    %rsi
   14002331f:	inc    %rax
   140023322:	dec    %rcx
   140023325:	jne    140023318 <K::ReadPass(TSMP_Work const&)+0x8>
   140023327:	ret
)"
            << "stack traffic in the loop";
        QTest::newRow("Windows sine through SMP_Sine, xmm6 saved around the loop")
            << R"(0000000140022f50 <K::SinePass(TSMP_Work const&)>:
   140022f50:	push   %rsi
   140022f51:	push   %rbx
   140022f52:	sub    $0x48,%rsp
   140022f56:	movups %xmm6,0x30(%rsp)
   140022f5b:	mov    0x10(%rcx),%esi
   140022f5e:	test   %esi,%esi
   140022f60:	jle    140022f8e <K::SinePass(TSMP_Work const&)+0x3e>
   140022f62:	movsd  0xd2dfe(%rip),%xmm6        # 1400f5d68 <.rdata+0x58>
   140022f6a:	xor    %ebx,%ebx
   140022f6c:	nopl   0x0(%rax)
   140022f70:	pxor   %xmm0,%xmm0
   140022f74:	cvtsi2sd %ebx,%xmm0
   140022f78:	add    $0x1,%ebx
   140022f7b:	mulsd  %xmm6,%xmm0
   140022f7f:	call   140022d90 <SMP_Sine>
   140022f84:	movsd  %xmm0,0x28(%rsp)
   140022f8a:	cmp    %ebx,%esi
   140022f8c:	jne    140022f70 <K::SinePass(TSMP_Work const&)+0x20>
   140022f8e:	movups 0x30(%rsp),%xmm6
   140022f93:	add    $0x48,%rsp
   140022f97:	pop    %rbx
   140022f98:	pop    %rsi
   140022f99:	ret
)"
            << "";
        QTest::newRow("Windows sine calling mingw-w64's x87 sin")
            << R"(0000000140022f50 <K::SinePass(TSMP_Work const&)>:
   140022f70:	pxor   %xmm0,%xmm0
   140022f74:	cvtsi2sd %ebx,%xmm0
   140022f78:	add    $0x1,%ebx
   140022f7b:	mulsd  %xmm6,%xmm0
   140022f7f:	call   14000c4a0 <sin>
   140022f84:	movsd  %xmm0,0x28(%rsp)
   140022f8a:	cmp    %ebx,%esi
   140022f8c:	jne    140022f70 <K::SinePass(TSMP_Work const&)+0x20>
   140022f99:	ret
)"
            << "call out of the kernel: call 14000c4a0 sin";
    }
    void windowsCheckerCatchesFaults() {
        QFETCH(QString, listing);
        QFETCH(QString, fault);
        CheckListing(listing, Isa::X86_64, "SMP_Sine", fault);
    }

    // One run names every fault of every kernel, and the kernels it cannot find.
    void checkerReportsEveryFault() {
        const QList<TKernelCode> functions =
            TKernelCode::Parse(R"(0000000000001130 <K::ReadPass(TSMP_Work const&)>:
    1130:	add    $0x1,%rax
    1134:	cmp    %rdx,%rax
    1137:	jne    1130 <K::ReadPass(TSMP_Work const&)+0x0>
    1139:	ret

0000000000001140 <K::WritePass(TSMP_Work const&)>:
    1140:	mov    %rcx,(%rdx,%rax,1)
    1144:	add    $0x8,%rax
    1148:	call   1030 <memset@plt>
    114d:	cmp    %rax,%rsi
    1150:	jne    1140 <K::WritePass(TSMP_Work const&)>
    1152:	ret
)",
                               Isa::X86_64);
        const QStringList faults = CheckAll(functions, ByteKernels("K"));
        const QStringList expected{
            "K::ReadPass: loop at 0x1130: wrong accesses per turn: []",
            "K::WritePass: call out of the kernel: call 1030 memset",
            "K::WritePass: loop at 0x1140: wrong accesses per turn: [call memset, store q]",
            "K::ReadWritePass: not in the program",
            "K::HistogramPass: not in the program",
            "K::ThresholdPass: not in the program"};
        QCOMPARE(faults.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i)
            QVERIFY2(faults[i].startsWith(expected[i]), qPrintable(faults[i]));
    }

    // The kernels of the program as it was linked: the code that runs, after
    // whatever the build type, the user's flags and link-time optimisation did.
    void builtKernelsWorkOneElementAtATime() {
        QString error;
        const Subject subject = SubjectFromEnvironment(&error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        qInfo("%s, read with %s", qPrintable(subject.Program), qPrintable(subject.Objdump));
        QProcess objdump;
        objdump.start(subject.Objdump, {"-d", "--no-show-raw-insn", "-C", subject.Program});
        QVERIFY2(objdump.waitForFinished(60000), "objdump did not run");
        QVERIFY2(objdump.exitStatus() == QProcess::NormalExit && objdump.exitCode() == 0,
                 objdump.readAllStandardError().constData());
        const QList<TKernelCode> functions =
            TKernelCode::Parse(QString::fromUtf8(objdump.readAllStandardOutput()), subject.Set);
        const QStringList faults = CheckAll(
            functions, ByteKernels("TSMP_CompiledKernels") + ByteKernels("TSMP_AssemblyKernels")
                           << Sine("TSMP_Kernels", subject.SineCall));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }
};

QTEST_APPLESS_MAIN(TestDisassembly)
#include "tst_disassembly.moc"
