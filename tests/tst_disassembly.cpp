// Reads the machine code of the kernels in the linked program (GNU objdump,
// whatever compiler built it) and checks that each one works one element per
// loop turn, as written: in every turn of a byte kernel's loop exactly the
// loads and stores of one element, no stack traffic, no packed (SIMD)
// instruction and no call such as memset; in the sine's loop one call of sin
// whose result is stored. Every fault of every kernel is reported in one run.
//
// Three layers, each knowing nothing of the one above it:
// - the listing: objdump's text split into functions and instructions
//   (address, mnemonic, operands, the symbol a call or branch names); the
//   same for every file format objdump reads (ELF, PE);
// - an instruction set (TInstructionSet): what an instruction of x86-64,
//   AArch64, A32/T32 (32-bit Arm) or RV64 (RISC-V 64) does: a call, a branch,
//   a return, a vector register, which memory it loads or stores, how wide;
// - the rules: what one turn of each kernel's loop must do, the same for
//   every processor.
// It needs no Qt, so it is built in every configuration, the core's (no Qt;
// it reads the worker's test child, which holds the same kernels) and every
// cross build's (run under qemu, it starts the host's objdump).
//
// It reads the program this build linked with this build's objdump, or
// another program named by the environment: the Windows build's ctest runs
// it on smptest.exe with
//   SMP_DISASSEMBLY_PROGRAM  the program to read
//   SMP_DISASSEMBLY_OBJDUMP  the GNU objdump of its format (x86_64-w64-mingw32-objdump)
//   SMP_DISASSEMBLY_ABI      sysv (Linux x86-64), win64 (Windows x64), aapcs64
//                            (AArch64), winarm64 (Windows on Arm, read with
//                            llvm-objdump), aapcs (32-bit Arm, hard float) or
//                            lp64d (RISC-V 64); the default is the one this test
//                            is built for
// Under the Windows x64 convention rsi, rdi, rbx, rbp, r12 to r15 and xmm6
// to xmm15 belong to the caller, so a kernel saves those it uses (the
// hand-written loops' rsi and rdi) with pushes around its loop, never inside
// it; and the sine kernel calls SMP_Sine (the system's sine, SMP_Sine.h)
// rather than sin.
#include <doctest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t\r") - first + 1));
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool Contains(const Strings& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

std::string Join(const Strings& parts, std::string_view separator) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i)
        text += (i ? std::string(separator) : std::string()) + parts[i];
    return text;
}

bool Matches(const std::string& text, const std::regex& pattern) {
    return std::regex_match(text, pattern);
}

// A hexadecimal number that is the whole of `text`.
bool ParseHex(std::string_view text, uint64_t* value) {
    if (StartsWith(text, "0x"))
        text.remove_prefix(2);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value, 16);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// ---------------------------------------------------------------- the listing

// One disassembled instruction as objdump prints it.
struct Instruction {
    uint64_t Address = 0;
    std::string Mnemonic;
    Strings Operands;
    // The function a call or jump goes to, from a relocation (an object file)
    // or objdump's <symbol> (a linked program: "sin" for <sin@plt>).
    std::string Target;
};

// The function named by objdump's "<sin@plt>", "<f(int)+0x1c>" or a
// relocation's "memset-0x4"; none for an assembler's local label (".L3" in an
// object file), which lies inside the function.
std::string SymbolName(std::string symbol) {
    symbol = symbol.substr(0, symbol.find('@'));
    static const std::regex offset(R"([+-]0x[0-9a-f]+$)");
    symbol = std::regex_replace(symbol, offset, "");
    return StartsWith(symbol, ".L") ? std::string() : symbol;
}

// Operands split at the commas outside brackets and braces.
Strings SplitOperands(const std::string& text) {
    Strings operands;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (std::string_view("([{").find(text[i]) != std::string_view::npos)
            ++depth;
        else if (std::string_view(")]}").find(text[i]) != std::string_view::npos)
            --depth;
        else if (text[i] == ',' && depth == 0) {
            operands.push_back(Trim(std::string_view(text).substr(start, i - start)));
            start = i + 1;
        }
    }
    if (!text.empty())
        operands.push_back(Trim(std::string_view(text).substr(start)));
    return operands;
}

// ------------------------------------------------------- the instruction sets

enum class Isa { X86_64, AArch64, Arm32, RiscV64 };

// What the instructions of one processor do, as far as the rules ask.
class TInstructionSet {
public:
    virtual ~TInstructionSet() = default;
    // The operand text without objdump's comment after it.
    virtual std::string WithoutComment(const std::string& text) const = 0;
    // A last look at a function's code, once it is read.
    virtual void Finish(std::vector<Instruction>&) const {}
    virtual bool IsCall(const Instruction& in) const = 0;
    virtual bool IsReturn(const Instruction& in) const = 0;
    // A jump to another function (a tail call), or through a register.
    virtual bool IsJumpOut(const Instruction& in, const std::string& function) const = 0;
    // A branch within the function; its target is its last operand.
    virtual bool IsBranch(const Instruction& in) const = 0;
    virtual bool IsConditional(const Instruction& in) const = 0;
    // An operand is a vector or floating-point register (a byte kernel needs none).
    virtual bool UsesVectorRegister(const Instruction& in) const = 0;
    // The text of an operand that addresses the stack: the stack pointer,
    // and the frame pointer when the function sets one up (otherwise it may
    // hold anything).
    virtual Strings StackBases(const std::vector<Instruction>& code) const = 0;
    // The memory accesses of one instruction, in order, as "load b",
    // "store l", "rmw b" (b, w, l, q, o: 8 to 128 bits); "stack ..." for the
    // pushes and pops that always reach the stack.
    virtual Strings Accesses(const Instruction& in) const = 0;
    // The instructions an instruction makes conditional, those that run when
    // its condition holds ('t') and those that run when it does not ('e'),
    // in order: T32's it, itt, ite ... ("tte" for itte); empty elsewhere.
    virtual std::string Predicated(const Instruction&) const { return {}; }
};

bool AnyOperand(const Instruction& in, const std::regex& pattern) {
    return std::any_of(in.Operands.begin(), in.Operands.end(), [&](const std::string& operand) {
        return std::regex_search(operand, pattern);
    });
}

// x86-64 in AT&T syntax: the destination last, `#` before a comment.
class TX86_64 : public TInstructionSet {
public:
    std::string WithoutComment(const std::string& text) const override {
        return text.substr(0, text.find('#'));
    }
    bool IsCall(const Instruction& in) const override { return StartsWith(in.Mnemonic, "call"); }
    bool IsReturn(const Instruction& in) const override { return StartsWith(in.Mnemonic, "ret"); }
    bool IsJumpOut(const Instruction& in, const std::string& function) const override {
        const bool elsewhere = !in.Target.empty() && in.Target != function;
        return StartsWith(in.Mnemonic, "jmp") &&
               (elsewhere || (!in.Operands.empty() && StartsWith(in.Operands[0], "*")));
    }
    bool IsBranch(const Instruction& in) const override { return StartsWith(in.Mnemonic, "j"); }
    bool IsConditional(const Instruction& in) const override {
        return IsBranch(in) && in.Mnemonic != "jmp";
    }
    bool UsesVectorRegister(const Instruction& in) const override {
        static const std::regex vector(R"(%[xyz]?mm\d)");
        return AnyOperand(in, vector);
    }
    Strings StackBases(const std::vector<Instruction>& code) const override {
        const bool frame = std::any_of(code.begin(), code.end(), [](const Instruction& in) {
            return in.Mnemonic == "mov" && in.Operands == Strings{"%rsp", "%rbp"};
        });
        return frame ? Strings{"(%rsp", "(%rbp"} : Strings{"(%rsp"};
    }
    // Every instruction with a memory operand is one access: the destination
    // is stored by moves and set*, read and written by arithmetic; a source
    // operand is loaded. lea and nop only name an address.
    Strings Accesses(const Instruction& in) const override {
        static const std::regex noAccess(R"(^(lea|nop|endbr|prefetch|call|j).*)");
        static const std::regex storeOnly(R"(^(v?mov|set).*)");
        static const std::regex readOnly(R"(^(cmp|test|v?u?comis|bt$).*)");
        if (Matches(in.Mnemonic, noAccess) || in.Operands.empty())
            return {};
        if (StartsWith(in.Mnemonic, "push"))
            return {"stack store q"};
        if (StartsWith(in.Mnemonic, "pop"))
            return {"stack load q"};
        const bool memoryFirst = IsMemory(in.Operands.front());
        const bool memoryLast = IsMemory(in.Operands.back());
        if (!memoryFirst && !memoryLast)
            return {};
        const std::string width = Width(in);
        if (memoryLast && !Matches(in.Mnemonic, readOnly))
            return {(Matches(in.Mnemonic, storeOnly) ? "store " : "rmw ") + width};
        return {"load " + width};
    }

private:
    static bool IsMemory(const std::string& operand) {
        return operand.find('(') != std::string::npos;
    }
    // The width of an access: the mnemonic's suffix, else a register operand's size.
    static std::string Width(const Instruction& in) {
        static const std::regex extend(R"(^v?mov[sz]([bwl])[wlq]$)");
        static const std::regex scalar(R"(.*(sd|ss)$)");
        static const std::regex suffix(
            R"(^(?:mov|add|sub|inc|dec|neg|not|and|or|xor|adc|sbb|cmp|test|shl|shr|sar|set\w+)([bwlq])$)");
        static const std::regex byteRegister(R"(^%([abcd]l|[sd]il|[sb]pl|r\d+b|[abcd]h)$)");
        static const std::regex wordRegister(R"(^%([abcd]x|[sd]i|[sb]p|r\d+w)$)");
        static const std::regex dwordRegister(R"(^%(e\w\w|r\d+d)$)");
        static const std::regex quadRegister(R"(^%(r\w\w|r\d+)$)");
        std::smatch m;
        if (std::regex_match(in.Mnemonic, m, extend))
            return m[1];
        if (std::regex_match(in.Mnemonic, m, scalar))
            return m[1] == "sd" ? "q" : "l";
        if (std::regex_match(in.Mnemonic, m, suffix))
            return m[1];
        for (const std::string& operand : in.Operands) {
            if (Matches(operand, byteRegister))
                return "b";
            if (Matches(operand, wordRegister))
                return "w";
            if (Matches(operand, dwordRegister))
                return "l";
            if (Matches(operand, quadRegister))
                return "q";
        }
        return "?";
    }
};

// AArch64: `//` before a comment (`#` marks an immediate).
class TAArch64 : public TInstructionSet {
public:
    std::string WithoutComment(const std::string& text) const override {
        return text.substr(0, text.find("//"));
    }
    bool IsCall(const Instruction& in) const override {
        return in.Mnemonic == "bl" || in.Mnemonic == "blr";
    }
    bool IsReturn(const Instruction& in) const override { return StartsWith(in.Mnemonic, "ret"); }
    bool IsJumpOut(const Instruction& in, const std::string& function) const override {
        const bool elsewhere = !in.Target.empty() && in.Target != function;
        return (in.Mnemonic == "b" && elsewhere) || in.Mnemonic == "br";
    }
    bool IsBranch(const Instruction& in) const override {
        static const std::regex branch(R"(^(b|b\.\w+|cbn?z|tbn?z)$)");
        return Matches(in.Mnemonic, branch);
    }
    bool IsConditional(const Instruction& in) const override {
        return IsBranch(in) && in.Mnemonic != "b";
    }
    // Any SIMD and floating-point register: v0.16b, q0, d0, s0, h0, b0.
    bool UsesVectorRegister(const Instruction& in) const override {
        static const std::regex vector(R"(\b(v\d+\.|[qdshb]\d+\b))");
        return AnyOperand(in, vector);
    }
    Strings StackBases(const std::vector<Instruction>& code) const override {
        const bool frame = std::any_of(code.begin(), code.end(), [](const Instruction& in) {
            return in.Mnemonic == "mov" && in.Operands == Strings{"x29", "sp"};
        });
        return frame ? Strings{"[sp", "[x29"} : Strings{"[sp"};
    }
    // Loads and stores name their width by a suffix (ldrb, strh, ldrsw) or by
    // the register: w/s 32 bits, x/d 64, q 128. A pair (ldp, stp) is two
    // accesses.
    Strings Accesses(const Instruction& in) const override {
        static const std::regex form(
            R"(^(ld|st)(r|ur|tr|xr|ar|lr|apr|lxr|p|add|clr|eor|set)(a|l|al)?(b|h|sb|sh|sw)?$)");
        std::smatch m;
        if (!std::regex_match(in.Mnemonic, m, form) || in.Operands.empty() ||
            in.Operands[0].empty())
            return {};
        const std::string operation = m[2], suffix = m[4];
        const char reg = in.Operands[0][0];
        std::string width = "?";
        if (suffix == "b" || suffix == "sb" || (suffix.empty() && reg == 'b'))
            width = "b";
        else if (suffix == "h" || suffix == "sh" || (suffix.empty() && reg == 'h'))
            width = "w";
        else if (suffix == "sw" || reg == 'w' || reg == 's')
            width = "l";
        else if (reg == 'x' || reg == 'd')
            width = "q";
        else if (reg == 'q')
            width = "o";
        if (Contains({"add", "clr", "eor", "set"}, operation))
            return {"rmw " + width};
        const std::string kind = (m[1] == "ld" ? "load " : "store ") + width;
        return operation == "p" ? Strings{kind, kind} : Strings{kind};
    }
};

// 32-bit Arm, A32 and T32 alike (objdump prints both in unified syntax): `@`
// before a comment; mnemonics carry a condition (strbhi) and T32 ones an
// encoding width (ldrb.w, bne.n).
class TArm32 : public TInstructionSet {
public:
    std::string WithoutComment(const std::string& text) const override {
        return text.substr(0, text.find('@'));
    }
    bool IsCall(const Instruction& in) const override {
        static const std::regex call("^blx?" + Condition + "?$");
        return Matches(Plain(in), call);
    }
    bool IsReturn(const Instruction& in) const override {
        const std::string op = Plain(in);
        const bool toPc = !in.Operands.empty() && in.Operands[0] == "pc";
        return (StartsWith(op, "bx") && in.Operands == Strings{"lr"}) ||
               ((StartsWith(op, "pop") || StartsWith(op, "ldm")) &&
                Joined(in).find("pc}") != std::string::npos) ||
               ((op == "ldr" || op == "mov") && toPc);
    }
    bool IsJumpOut(const Instruction& in, const std::string& function) const override {
        const bool elsewhere = !in.Target.empty() && in.Target != function;
        return (Plain(in) == "b" && elsewhere) || (StartsWith(Plain(in), "bx") && !IsReturn(in));
    }
    bool IsBranch(const Instruction& in) const override {
        static const std::regex branch("^(b" + Condition + "?|cbn?z)$");
        return Matches(Plain(in), branch);
    }
    bool IsConditional(const Instruction& in) const override {
        return IsBranch(in) && Plain(in) != "b" && Plain(in) != "bal";
    }
    // The VFP and NEON registers: s0 to s31, d0 to d31, q0 to q15.
    bool UsesVectorRegister(const Instruction& in) const override {
        static const std::regex vector(R"(\b[sdq]\d+\b)");
        return AnyOperand(in, vector);
    }
    // The stack pointer, and the frame pointer a function sets up: r7 in
    // T32 code, fp (r11) in A32 code.
    Strings StackBases(const std::vector<Instruction>& code) const override {
        Strings bases{"[sp"};
        for (const Instruction& in : code)
            if ((Plain(in) == "add" || Plain(in) == "mov") && in.Operands.size() >= 2 &&
                in.Operands[1] == "sp" && Contains({"r7", "fp", "r11"}, in.Operands[0]))
                bases.push_back('[' + in.Operands[0]);
        return bases;
    }
    // ldr/str with a suffix of their width (b, h, sb, sh; d a pair of
    // words), vldr/vstr by their register (s 32 bits, d 64), the multiple
    // forms (push, pop, ldm, stm, vpush, vpop) one access per register.
    Strings Accesses(const Instruction& in) const override {
        static const std::regex single("^(ld|st)r(ex|t)?(b|h|sb|sh|d)?" + Condition + "?$");
        static const std::regex floating("^v(ldr|str)" + Condition + "?$");
        static const std::regex multiple("^(v?push|v?pop|ldm|stm|vldm|vstm)(ia|ib|da|db|fd|ea)?" +
                                         Condition + "?$");
        const std::string op = Plain(in);
        std::smatch m;
        if (in.Operands.empty())
            return {};
        if (std::regex_match(op, m, single)) {
            const std::string kind = m[1] == "ld" ? "load " : "store ";
            const std::string size = m[3];
            if (size == "d")
                return {kind + "l", kind + "l"};
            return {kind + (size == "b" || size == "sb"   ? "b"
                            : size == "h" || size == "sh" ? "w"
                                                          : "l")};
        }
        if (std::regex_match(op, m, floating))
            return {(m[1] == "ldr" ? "load " : "store ") +
                    std::string(in.Operands[0][0] == 'd' ? "q" : "l")};
        if (std::regex_match(op, m, multiple)) {
            const std::string list = Joined(in);
            const size_t open = list.find('{');
            if (open == std::string::npos)
                return {};
            const size_t registers = 1 + std::count(list.begin() + open, list.end(), ',');
            const bool stack = StartsWith(op, "push") || StartsWith(op, "pop") ||
                               StartsWith(op, "vpush") || StartsWith(op, "vpop") ||
                               StartsWith(in.Operands[0], "sp");
            const bool load = StartsWith(op, "pop") || StartsWith(op, "vpop") ||
                              StartsWith(op, "ldm") || StartsWith(op, "vldm");
            const std::string width =
                op[0] == 'v' && list.find("{d") != std::string::npos ? "q" : "l";
            return Strings(registers, (stack ? "stack " : "") +
                                          std::string(load ? "load " : "store ") + width);
        }
        return {};
    }

    std::string Predicated(const Instruction& in) const override {
        static const std::regex it("^i(t[te]{0,3})$");
        std::smatch m;
        return std::regex_match(in.Mnemonic, m, it) ? std::string(m[1]) : std::string();
    }

private:
    inline static const std::string Condition =
        "(eq|ne|cs|hs|cc|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|al)";
    // The mnemonic without T32's encoding width.
    static std::string Plain(const Instruction& in) {
        const std::string& op = in.Mnemonic;
        return EndsWith(op, ".w") || EndsWith(op, ".n") ? op.substr(0, op.size() - 2) : op;
    }
    static std::string Joined(const Instruction& in) { return Join(in.Operands, ","); }
};

// RISC-V 64 (RV64GC, objdump's names: the compressed forms as the
// instructions they stand for): `#` before a comment; no flags, the branches
// compare registers; loads and stores name their width (lbu, sw, fld).
class TRiscV64 : public TInstructionSet {
public:
    std::string WithoutComment(const std::string& text) const override {
        return text.substr(0, text.find('#'));
    }
    // A call through `auipc ra` and `jalr ra` (an object file's call) goes
    // where the relocation on the auipc names.
    void Finish(std::vector<Instruction>& code) const override {
        for (size_t i = 1; i < code.size(); ++i)
            if (code[i].Mnemonic == "jalr" && code[i - 1].Mnemonic == "auipc" &&
                !code[i - 1].Target.empty())
                code[i].Target = code[i - 1].Target;
    }
    bool IsCall(const Instruction& in) const override {
        return in.Mnemonic == "jal" || (in.Mnemonic == "jalr" && !IsReturn(in));
    }
    bool IsReturn(const Instruction& in) const override {
        return in.Mnemonic == "ret" || (in.Mnemonic == "jr" && in.Operands == Strings{"ra"});
    }
    bool IsJumpOut(const Instruction& in, const std::string& function) const override {
        const bool elsewhere = !in.Target.empty() && in.Target != function;
        return (in.Mnemonic == "j" && elsewhere) || (in.Mnemonic == "jr" && !IsReturn(in));
    }
    bool IsBranch(const Instruction& in) const override {
        static const std::regex branch(
            R"(^(beq|bne|blt|bge|bltu|bgeu|bgt|ble|bgtu|bleu|beqz|bnez|blez|bgez|bltz|bgtz|j)$)");
        return Matches(in.Mnemonic, branch);
    }
    bool IsConditional(const Instruction& in) const override {
        return IsBranch(in) && in.Mnemonic != "j";
    }
    // The vector registers v0 to v31 and the floating-point ones (f0, ft0,
    // fs0, fa0).
    bool UsesVectorRegister(const Instruction& in) const override {
        static const std::regex vector(R"(^(v\d+|f[tsa]?\d+)(\.t)?$)");
        return StartsWith(in.Mnemonic, "v") || AnyOperand(in, vector);
    }
    Strings StackBases(const std::vector<Instruction>& code) const override {
        const bool frame = std::any_of(code.begin(), code.end(), [](const Instruction& in) {
            return (in.Mnemonic == "add" || in.Mnemonic == "addi") && in.Operands.size() == 3 &&
                   in.Operands[0] == "s0" && in.Operands[1] == "sp";
        });
        return frame ? Strings{"(sp)", "(s0)"} : Strings{"(sp)"};
    }
    Strings Accesses(const Instruction& in) const override {
        static const std::regex access(R"(^(f?)(l|s)([bhwd])u?$)");
        static const std::regex atomic(R"(^amo\w+\.([wd])(\.\w+)?$)");
        static const std::regex reserved(R"(^(lr|sc)\.([wd])(\.\w+)?$)");
        const auto width = [](const std::string& w) {
            return std::string(w == "b" ? "b" : w == "h" ? "w" : w == "w" ? "l" : "q");
        };
        std::smatch m;
        if (std::regex_match(in.Mnemonic, m, access))
            return {(m[2] == "l" ? "load " : "store ") + width(m[3])};
        if (std::regex_match(in.Mnemonic, m, atomic))
            return {"rmw " + width(m[1])};
        if (std::regex_match(in.Mnemonic, m, reserved))
            return {(m[1] == "lr" ? "load " : "store ") + width(m[2])};
        return {};
    }
};

const TInstructionSet& InstructionSet(Isa set) {
    static const TX86_64 x86;
    static const TAArch64 aarch64;
    static const TArm32 arm32;
    static const TRiscV64 riscv64;
    switch (set) {
    case Isa::AArch64:
        return aarch64;
    case Isa::Arm32:
        return arm32;
    case Isa::RiscV64:
        return riscv64;
    case Isa::X86_64:
        break;
    }
    return x86;
}

// The instruction set this test, and so the program it reads, is built for.
constexpr Isa BuiltIsa =
#if defined(__aarch64__)
    Isa::AArch64;
#elif defined(__arm__)
    Isa::Arm32;
#elif defined(__riscv)
    Isa::RiscV64;
#else
    Isa::X86_64;
#endif

// ------------------------------------------------------- one function's code

// One function's code and what it does with memory inside its loops.
class TKernelCode {
public:
    std::string Name;
    const TInstructionSet* Set = nullptr;
    std::vector<Instruction> Code;

    // Splits `objdump -d[r] --no-show-raw-insn -C` output into functions.
    static std::vector<TKernelCode> Parse(const std::string& listing, Isa isa) {
        const TInstructionSet& set = InstructionSet(isa);
        std::vector<TKernelCode> functions;
        size_t begin = 0;
        while (begin < listing.size()) {
            size_t end = listing.find('\n', begin);
            if (end == std::string::npos)
                end = listing.size();
            ReadLine(std::string_view(listing).substr(begin, end - begin), set, functions);
            begin = end + 1;
        }
        for (TKernelCode& function : functions)
            set.Finish(function.Code);
        return functions;
    }

    std::string ShortName() const { return Name.substr(0, Name.find('(')); }

    // Faults anywhere in the function: a packed instruction (unless the
    // kernel computes in vector registers, as the sine does), a call or a
    // jump to another function than `allowedCall`, or one whose target
    // cannot be read.
    Strings Faults(bool allowVectorRegisters, const std::string& allowedCall) const {
        Strings faults;
        for (const Instruction& in : Code) {
            // A branch's operand is an address (b8 is one, not a register).
            if (!allowVectorRegisters && !Set->IsBranch(in) && Set->UsesVectorRegister(in))
                faults.push_back("packed instruction: " + Text(in));
            if ((Set->IsCall(in) || Set->IsJumpOut(in, Name)) &&
                (in.Target.empty() || in.Target != allowedCall))
                faults.push_back("call out of the kernel: " + Text(in) + ' ' + in.Target);
        }
        return faults;
    }

    struct Loop {
        uint64_t Start = 0, End = 0; // first instruction, backward branch
        std::vector<Strings> Turns;  // the accesses along each path of one turn
    };

    // Each loop (the span from a backward branch's target to the branch) with
    // the memory accesses of every path through one turn, as "load b",
    // "store l", "rmw b", "stack store q" or "call sin", in order.
    std::vector<Loop> Loops() const {
        std::vector<Loop> loops;
        for (const Instruction& in : Code) {
            uint64_t target = 0;
            if (!BranchTarget(in, &target) || target > in.Address)
                continue;
            const auto same = std::find_if(loops.begin(), loops.end(),
                                           [&](const Loop& l) { return l.Start == target; });
            if (same != loops.end())
                same->End = std::max(same->End, in.Address);
            else
                loops.push_back({target, in.Address, {}});
        }
        std::sort(loops.begin(), loops.end(),
                  [](const Loop& a, const Loop& b) { return a.Start < b.Start; });
        const Strings stack = Set->StackBases(Code);
        for (Loop& loop : loops)
            Walk(loop, IndexOf(loop.Start), {}, stack, {});
        return loops;
    }

private:
    static void ReadLine(std::string_view line, const TInstructionSet& set,
                         std::vector<TKernelCode>& functions) {
        const std::string text = Trim(line);
        if (text.empty())
            return;
        // "0000000000001130 <name>:" opens a function; an object file's local
        // label (".L3", RISC-V keeps them) is a place inside one. GNU objdump
        // indents an instruction's address, llvm-objdump does not
        // ("140017c8c: \tldr x9, [x0]"): what is no heading is read as an
        // instruction below.
        if (line[0] != ' ' && line[0] != '\t' && EndsWith(text, ">:")) {
            const size_t open = text.find(" <");
            if (open != std::string::npos) {
                const std::string name = text.substr(open + 2, text.size() - open - 4);
                if (!StartsWith(name, ".L"))
                    functions.push_back({name, &set, {}});
            }
            return;
        }
        if (functions.empty())
            return;
        std::vector<Instruction>& code = functions.back().Code;
        const size_t colon = text.find(':');
        uint64_t address = 0;
        if (colon == std::string::npos || !ParseHex(text.substr(0, colon), &address))
            return;
        const std::string rest = Trim(std::string_view(text).substr(colon + 1));
        // "8: R_X86_64_PLT32 memset-0x4": a relocation of the instruction before.
        if (StartsWith(rest, "R_")) {
            const size_t gap = rest.find_first_of(" \t");
            if (!code.empty() && gap != std::string::npos &&
                rest.find("RELAX") == std::string::npos)
                code.back().Target = SymbolName(Trim(std::string_view(rest).substr(gap)));
            return;
        }
        Instruction in;
        in.Address = address;
        const size_t gap = rest.find_first_of(" \t");
        in.Mnemonic = rest.substr(0, gap);
        const std::string operands = gap == std::string::npos ? "" : rest.substr(gap);
        // The last <symbol> on the line: the target, or after the comment
        // mark the slot an indirect call (-fno-plt) goes through.
        for (size_t at = operands.find('<'); at != std::string::npos;
             at = operands.find('<', at + 1)) {
            const size_t close = operands.find('>', at);
            if (close != std::string::npos)
                in.Target = SymbolName(operands.substr(at + 1, close - at - 1));
        }
        std::string plain = set.WithoutComment(operands);
        plain = Trim(plain.substr(0, plain.find('<')));
        in.Operands = SplitOperands(plain);
        code.push_back(in);
    }

    // Follows one path of a turn from instruction `at`: forward branches
    // inside the loop fork it, and so does an instruction that makes the
    // next ones conditional (T32's it: one path where its condition holds,
    // one where it does not; `skipped` the instructions a path does not run);
    // a branch back to the loop's start ends the turn, and a path that leaves
    // the loop is no turn.
    void Walk(Loop& loop, std::ptrdiff_t at, Strings accesses, const Strings& stack,
              std::vector<std::ptrdiff_t> skipped) const {
        constexpr size_t MaxPaths = 64;
        for (; at >= 0 && at < std::ptrdiff_t(Code.size()) && loop.Turns.size() < MaxPaths; ++at) {
            const Instruction& in = Code[at];
            if (in.Address < loop.Start || in.Address > loop.End)
                return;
            if (std::find(skipped.begin(), skipped.end(), at) != skipped.end())
                continue;
            if (const std::string slots = Set->Predicated(in); !slots.empty()) {
                for (const char runs : {'t', 'e'}) {
                    std::vector<std::ptrdiff_t> notRun = skipped;
                    for (size_t k = 0; k < slots.size(); ++k)
                        if (slots[k] != runs)
                            notRun.push_back(at + 1 + std::ptrdiff_t(k));
                    Walk(loop, at + 1, accesses, stack, notRun);
                }
                return;
            }
            if (Set->IsCall(in))
                accesses.push_back("call " + in.Target);
            for (std::string kind : Set->Accesses(in)) {
                const bool onStack = std::any_of(
                    in.Operands.begin(), in.Operands.end(), [&](const std::string& operand) {
                        return std::any_of(stack.begin(), stack.end(), [&](const std::string& s) {
                            return operand.find(s) != std::string::npos;
                        });
                    });
                if (onStack && !StartsWith(kind, "stack "))
                    kind = "stack " + kind;
                accesses.push_back(kind);
            }
            uint64_t target = 0;
            const bool known = BranchTarget(in, &target);
            if (Set->IsJumpOut(in, Name) || Set->IsReturn(in) || (Set->IsBranch(in) && !known))
                return;
            if (!known)
                continue;
            if (target == loop.Start) {
                loop.Turns.push_back(accesses);
                if (!Set->IsConditional(in))
                    return;
            } else if (target < loop.Start || target > loop.End || target < in.Address) {
                if (!Set->IsConditional(in)) // out of the loop, or an inner loop
                    return;
            } else if (Set->IsConditional(in)) {
                Walk(loop, IndexOf(target), accesses, stack, skipped);
            } else {
                at = IndexOf(target) - 1;
            }
        }
    }

    std::ptrdiff_t IndexOf(uint64_t address) const {
        for (size_t i = 0; i < Code.size(); ++i)
            if (Code[i].Address == address)
                return std::ptrdiff_t(i);
        return -1;
    }

    bool BranchTarget(const Instruction& in, uint64_t* target) const {
        if (!Set->IsBranch(in) || in.Operands.empty() || Set->IsJumpOut(in, Name))
            return false;
        return ParseHex(in.Operands.back(), target);
    }

    static std::string Text(const Instruction& in) {
        return in.Mnemonic + ' ' + Join(in.Operands, ",");
    }
};

// ------------------------------------------------------------------ the rules

// What one turn of a kernel's loop must do: empty when it does, else what it
// does instead.
using TurnRule = std::function<std::string(Strings turn)>;

std::string Bracketed(const Strings& accesses) {
    return '[' + Join(accesses, ", ") + ']';
}

// Exactly one of these sets of accesses in every turn: one element's, no more
// and no fewer (an unrolled loop's turn makes k elements' accesses).
TurnRule Exactly(std::vector<Strings> alternatives) {
    for (Strings& alternative : alternatives)
        std::sort(alternative.begin(), alternative.end());
    return [alternatives](Strings turn) -> std::string {
        std::sort(turn.begin(), turn.end());
        if (std::find(alternatives.begin(), alternatives.end(), turn) != alternatives.end())
            return {};
        Strings expected;
        for (const Strings& alternative : alternatives)
            expected.push_back(Bracketed(alternative));
        return "wrong accesses per turn: " + Bracketed(turn) + ", one element makes " +
               Join(expected, " or ");
    };
}

// The sine kernel: one call of its sine per turn, its result stored after it. The
// loop's loads of constants and the compiler's spills of its own values
// around the call (Clang keeps i as a double on the stack) do not matter
// beside a sine.
TurnRule SineTurn(const std::string& sine) {
    return [sine](const Strings& turn) -> std::string {
        const std::string call = "call " + sine;
        const auto calls = std::count(turn.begin(), turn.end(), call);
        if (calls != 1)
            return std::to_string(calls) + " calls of " + sine + " per turn, one element makes 1";
        const auto result =
            std::find_if(std::find(turn.begin(), turn.end(), call), turn.end(),
                         [](const std::string& access) { return EndsWith(access, "store q"); });
        return result == turn.end() ? "the sine's result is not stored" : std::string();
    };
}

struct Requirement {
    std::string Function;
    std::vector<TurnRule> Loops; // one rule per loop, in address order
    bool Scalar = true;          // a byte kernel: no vector register, no stack traffic in a loop
    std::string AllowedCall;     // the one function it may call
};

std::vector<Requirement> ByteKernels(const std::string& workerClass) {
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
Requirement Sine(const std::string& threadClass, const std::string& sine = "sin") {
    return {threadClass + "::SinePass", {SineTurn(sine)}, false, sine};
}

std::string Hex(uint64_t value) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value, 16).ptr;
    return std::string(text, end);
}

// Every fault of one kernel, each line naming it.
Strings Check(const std::vector<TKernelCode>& functions, const Requirement& need) {
    const auto found = std::find_if(functions.begin(), functions.end(), [&](const TKernelCode& f) {
        return f.ShortName() == need.Function;
    });
    if (found == functions.end())
        return {need.Function + ": not in the program"};
    Strings faults = found->Faults(!need.Scalar, need.AllowedCall);
    const std::vector<TKernelCode::Loop> loops = found->Loops();
    if (loops.size() != need.Loops.size())
        faults.push_back(std::to_string(loops.size()) + " loops, the kernel has " +
                         std::to_string(need.Loops.size()));
    for (size_t i = 0; i < loops.size(); ++i) {
        const std::string where = "loop at 0x" + Hex(loops[i].Start) + ": ";
        if (loops[i].Turns.empty())
            faults.push_back(where + "no path through a turn");
        Strings problems;
        for (const Strings& turn : loops[i].Turns) {
            const bool stack = std::any_of(turn.begin(), turn.end(), [](const std::string& a) {
                return StartsWith(a, "stack ");
            });
            if (need.Scalar && stack)
                problems.push_back("stack traffic in the loop: " + Bracketed(turn));
            // A loop more than the kernel has is held to its last loop's rule.
            problems.push_back(need.Loops[std::min(i, need.Loops.size() - 1)](turn));
        }
        for (const std::string& problem : problems)
            if (!problem.empty() && !Contains(faults, where + problem))
                faults.push_back(where + problem);
    }
    for (std::string& fault : faults)
        fault = need.Function + ": " + fault;
    return faults;
}

Strings CheckAll(const std::vector<TKernelCode>& functions, const std::vector<Requirement>& needs) {
    Strings faults;
    for (const Requirement& need : needs)
        for (std::string& fault : Check(functions, need))
            faults.push_back(std::move(fault));
    return faults;
}

// ------------------------------------------------------- the program to read

std::string Environment(const char* name, const std::string& otherwise) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : otherwise;
}

// The program to read and how: this build's program, or the one the
// environment names (see the top of this file).
struct Subject {
    std::string Program, Objdump;
    Isa Set = BuiltIsa;
    std::string SineCall = "sin";
};

std::string DefaultAbi() {
    switch (BuiltIsa) {
    case Isa::AArch64:
        return "aapcs64";
    case Isa::Arm32:
        return "aapcs";
    case Isa::RiscV64:
        return "lp64d";
    case Isa::X86_64:
        break;
    }
    return "sysv";
}

Subject SubjectFromEnvironment(std::string* error) {
    Subject subject{Environment("SMP_DISASSEMBLY_PROGRAM", SMPTEST_PROGRAM),
                    Environment("SMP_DISASSEMBLY_OBJDUMP", OBJDUMP)};
    const std::string abi = Environment("SMP_DISASSEMBLY_ABI", DefaultAbi());
    if (abi == "sysv" || abi == "win64") {
        subject.Set = Isa::X86_64;
        if (abi == "win64")
            subject.SineCall = "SMP_Sine";
    } else if (abi == "aapcs64" || abi == "winarm64") {
        subject.Set = Isa::AArch64;
        if (abi == "winarm64")
            subject.SineCall = "SMP_Sine";
    } else if (abi == "aapcs") {
        subject.Set = Isa::Arm32;
    } else if (abi == "lp64d") {
        subject.Set = Isa::RiscV64;
    } else {
        *error = "SMP_DISASSEMBLY_ABI is " + abi +
                 ", not sysv, win64, aapcs64, winarm64, aapcs or lp64d";
    }
    return subject;
}

// A word for the shell, in single quotes.
std::string Quoted(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The standard output of `command` (through the shell; its errors go to this
// test's) and its exit status, -1 when it could not be started.
std::string Output(const std::string& command, int* status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        *status = -1;
        return output;
    }
    char chunk[1 << 16];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        output.append(chunk, n);
    const int result = pclose(pipe);
    *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return output;
}

// One function's listing against the rule of its kernel (named K::...): no
// fault, or a report that names `fault`.
void CheckListing(const std::string& listing, Isa set, const std::string& sine,
                  const std::string& fault) {
    const std::vector<TKernelCode> functions = TKernelCode::Parse(listing, set);
    REQUIRE(functions.size() == 1);
    std::vector<Requirement> kernels = ByteKernels("K");
    kernels.push_back(Sine("K", sine));
    const auto need = std::find_if(kernels.begin(), kernels.end(), [&](const Requirement& r) {
        return r.Function == functions.front().ShortName();
    });
    REQUIRE(need != kernels.end());
    const std::string result = Join(Check(functions, *need), "\n");
    INFO("faults found: " << result);
    if (fault.empty())
        CHECK(result.empty());
    else
        CHECK(result.find(fault) != std::string::npos);
}

struct ListingCase {
    const char* Name;
    Isa Set;
    const char* Listing;
    const char* Fault; // empty: the listing is sound
};

// Sound and faulty loops of each processor, as GCC and Clang make them (or
// as the hand-written ones are), each under its kernel's rule.
const ListingCase ListingCases[] = {
    {"x86-64 vectorised read", Isa::X86_64, R"(0000000000000000 <K::ReadPass(TSMP_Work const&)>:
   0:	movdqu (%rax),%xmm0
   4:	add    $0x10,%rax
   8:	cmp    %rdx,%rax
   b:	jne    0 <K::ReadPass(TSMP_Work const&)>
   d:	ret
)",
     "packed instruction"},
    {"x86-64 load removed from the read loop", Isa::X86_64,
     R"(0000000000000000 <K::ReadPass(TSMP_Work const&)>:
   0:	add    $0x1,%rax
   4:	cmp    %rdx,%rax
   7:	jne    0 <K::ReadPass(TSMP_Work const&)>
   9:	ret
)",
     "wrong accesses per turn"},
    {"x86-64 counters cleared by memset", Isa::X86_64,
     R"(0000000000000000 <K::HistogramPass(TSMP_Work const&)>:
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
)",
     "call out of the kernel"},
    {"x86-64 byte store widened to 64 bits", Isa::X86_64,
     R"(0000000000000000 <K::WritePass(TSMP_Work const&)>:
   0:	mov    %rcx,(%rdx,%rax,1)
   4:	add    $0x8,%rax
   8:	cmp    %rax,%rsi
   b:	jne    0 <K::WritePass(TSMP_Work const&)>
   d:	ret
)",
     "wrong accesses per turn"},
    {"x86-64 sound histogram", Isa::X86_64,
     R"(0000000000000060 <K::HistogramPass(TSMP_Work const&)>:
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
)",
     ""},
    {"x86-64 Debug build: index and bound kept on the stack", Isa::X86_64,
     R"(0000000000000000 <K::ReadPass(TSMP_Work const&)>:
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
)",
     "stack traffic in the loop"},
    {"x86-64 Clang vector loop", Isa::X86_64, R"(0000000000000080 <K::WritePass(TSMP_Work const&)>:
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
)",
     "packed instruction"},
    {"x86-64 read loop unrolled by 8", Isa::X86_64,
     R"(0000000000000000 <K::ReadPass(TSMP_Work const&)>:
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
)",
     "wrong accesses per turn"},
    {"x86-64 sine in VEX form (-march=x86-64-v3)", Isa::X86_64,
     R"(0000000000000240 <K::SinePass(TSMP_Work const&)>:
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
)",
     ""},
    {"x86-64 Clang sine, its loop value spilled around the call", Isa::X86_64,
     R"(0000000000000270 <K::SinePass(TSMP_Work const&)>:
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
)",
     ""},
    {"x86-64 threshold, a store on each path", Isa::X86_64,
     R"(00000000000001a0 <K::ThresholdPass(TSMP_Work const&)>:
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
)",
     ""},
    {"x86-64 threshold, no store on one path", Isa::X86_64,
     R"(00000000000001a0 <K::ThresholdPass(TSMP_Work const&)>:
 1a8:	mov    $0x80,%dl
 1aa:	cmp    %dl,(%rsi)
 1ac:	jbe    1b1 <K::ThresholdPass(TSMP_Work const&)+0x11>
 1ae:	movb   $0xff,(%rsi)
 1b1:	inc    %rsi
 1b4:	dec    %rcx
 1b7:	jne    1aa <K::ThresholdPass(TSMP_Work const&)+0xa>
 1b9:	ret
)",
     "wrong accesses per turn: [load b]"},
    {"x86-64 sine call gone", Isa::X86_64, R"(0000000000000240 <K::SinePass(TSMP_Work const&)>:
 250:	vxorpd %xmm1,%xmm1,%xmm1
 254:	vcvtsi2sd %ebx,%xmm1,%xmm0
 258:	vmulsd 0x0(%rip),%xmm0,%xmm0        # 260 <K::SinePass(TSMP_Work const&)+0x20>
 260:	add    $0x1,%ebx
 268:	vmovsd %xmm0,0x8(%rsp)
 26e:	cmp    %ebx,%ebp
 270:	jne    250 <K::SinePass(TSMP_Work const&)+0x10>
 272:	ret
)",
     "0 calls of sin per turn"},
    {"AArch64 vectorised read/write", Isa::AArch64,
     R"(00000000000001e0 <K::ReadWritePass(TSMP_Work const&)>:
 200:	movi	v1.16b, #0x1
 204:	add	x3, x3, x1
 208:	ldr	q0, [x0]
 20c:	add	v0.16b, v0.16b, v1.16b
 210:	str	q0, [x0], #16
 214:	cmp	x0, x3
 218:	b.ne	208 <K::ReadWritePass(TSMP_Work const&)+0x28>  // b.any
 21c:	ret
)",
     "packed instruction"},
    {"AArch64 counters cleared by vector stores", Isa::AArch64,
     R"(0000000000000070 <K::HistogramPass(TSMP_Work const&)>:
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
)",
     "packed instruction"},
    {"AArch64 counters cleared 64 bits at a time", Isa::AArch64,
     R"(0000000000000070 <K::HistogramPass(TSMP_Work const&)>:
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
)",
     "wrong accesses per turn"},
    {"AArch64 load removed from the read loop", Isa::AArch64,
     R"(0000000000000000 <K::ReadPass(TSMP_Work const&)>:
   8:	add	x9, x9, #0x1
   c:	subs	x10, x10, #0x1
  10:	b.ne	8 <K::ReadPass(TSMP_Work const&)+0x8>  // b.any
  14:	ret
)",
     "wrong accesses per turn"},
    {"AArch64 counters cleared by memset", Isa::AArch64,
     R"(0000000000000070 <K::HistogramPass(TSMP_Work const&)>:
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
)",
     "call out of the kernel"},
    {"AArch64 byte store widened to 64 bits", Isa::AArch64,
     R"(0000000000000020 <K::WritePass(TSMP_Work const&)>:
  30:	str	x3, [x2, x0]
  34:	add	x0, x0, #0x8
  38:	cmp	x1, x0
  3c:	b.ne	30 <K::WritePass(TSMP_Work const&)+0x10>  // b.any
  40:	ret
)",
     "wrong accesses per turn"},
    {"AArch64 sound histogram", Isa::AArch64,
     R"(0000000000000060 <K::HistogramPass(TSMP_Work const&)>:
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
)",
     ""},
    // What GCC 12 makes for 32-bit Arm: the "C++" set is T32 code (ldrb.w,
    // bne.n), the hand-written "Assembly" set A32.
    {"A32 sound histogram", Isa::Arm32, R"(00001b10 <K::HistogramPass(TSMP_Work const&)>:
    1b10:	ldr	r3, [r0, #4]
    1b14:	mov	r2, #256	@ 0x100
    1b18:	mov	r1, #0
    1b1c:	str	r1, [r3], #4
    1b20:	subs	r2, r2, #1
    1b24:	bne	1b1c <K::HistogramPass(TSMP_Work const&)+0xc>
    1b28:	ldr	r3, [r0]
    1b2c:	ldr	r2, [r0, #12]
    1b30:	ldr	r1, [r0, #4]
    1b34:	ldrb	r0, [r3], #1
    1b38:	ldr	ip, [r1, r0, lsl #2]
    1b3c:	add	ip, ip, #1
    1b40:	str	ip, [r1, r0, lsl #2]
    1b44:	subs	r2, r2, #1
    1b48:	bne	1b34 <K::HistogramPass(TSMP_Work const&)+0x24>
    1b4c:	bx	lr
)",
     ""},
    {"A32 threshold, a store on each path", Isa::Arm32,
     R"(00001b50 <K::ThresholdPass(TSMP_Work const&)>:
    1b50:	ldr	r3, [r0]
    1b54:	ldr	r2, [r0, #12]
    1b58:	push	{lr}		@ (str lr, [sp, #-4]!)
    1b5c:	mov	r0, #128	@ 0x80
    1b60:	mov	ip, #255	@ 0xff
    1b64:	mov	lr, #0
    1b68:	ldrb	r1, [r3]
    1b6c:	cmp	r1, r0
    1b70:	bhi	1b7c <K::ThresholdPass(TSMP_Work const&)+0x2c>
    1b74:	strb	lr, [r3], #1
    1b78:	b	1b80 <K::ThresholdPass(TSMP_Work const&)+0x30>
    1b7c:	strb	ip, [r3], #1
    1b80:	subs	r2, r2, #1
    1b84:	bne	1b68 <K::ThresholdPass(TSMP_Work const&)+0x18>
    1b88:	pop	{pc}		@ (ldr pc, [sp], #4)
Disassembly of section .fini:
)",
     ""},
    {"T32 sound threshold, a conditional move", Isa::Arm32,
     R"(00001a98 <K::ThresholdPass(TSMP_Work const&)>:
    1a98:	ldr	r2, [r0, #12]
    1a9a:	ldr	r1, [r0, #0]
    1a9c:	cbz	r2, 1ab8 <K::ThresholdPass(TSMP_Work const&)+0x20>
    1a9e:	subs	r2, #1
    1aa0:	subs	r3, r1, #1
    1aa2:	add	r1, r2
    1aa4:	ldrb.w	r2, [r3, #1]!
    1aa8:	cmp	r2, #128	@ 0x80
    1aaa:	mov.w	r2, #4294967295	@ 0xffffffff
    1aae:	it	ls
    1ab0:	movls	r2, #0
    1ab2:	cmp	r3, r1
    1ab4:	strb	r2, [r3, #0]
    1ab6:	bne.n	1aa4 <K::ThresholdPass(TSMP_Work const&)+0xc>
    1ab8:	bx	lr
    1aba:	nop
)",
     ""},
    // A threshold as a compiler may make it in T32: the two stores in an
    // if-then-else block (ite), one on each path; and one that stores twice
    // when the byte is above and never otherwise.
    {"T32 threshold, an it block with a store on each path", Isa::Arm32,
     R"(00001a98 <K::ThresholdPass(TSMP_Work const&)>:
    1aa4:	ldrb.w	r2, [r3, #1]!
    1aa8:	cmp	r2, #128	@ 0x80
    1aaa:	ite	hi
    1aac:	strbhi	r0, [r3]
    1aae:	strbls	r1, [r3]
    1ab0:	cmp	r3, ip
    1ab2:	bne.n	1aa4 <K::ThresholdPass(TSMP_Work const&)+0xc>
    1ab4:	bx	lr
)",
     ""},
    {"T32 threshold, an it block with both stores on one path", Isa::Arm32,
     R"(00001a98 <K::ThresholdPass(TSMP_Work const&)>:
    1aa4:	ldrb.w	r2, [r3, #1]!
    1aa8:	cmp	r2, #128	@ 0x80
    1aaa:	itt	hi
    1aac:	strbhi	r0, [r3]
    1aae:	strbhi	r1, [r3]
    1ab0:	cmp	r3, ip
    1ab2:	bne.n	1aa4 <K::ThresholdPass(TSMP_Work const&)+0xc>
    1ab4:	bx	lr
)",
     "wrong accesses per turn: [load b]"},
    {"T32 sine, its result stored on the stack", Isa::Arm32,
     R"(000019ac <K::SinePass(TSMP_Work const&)>:
    19ac:	push	{r4, r5, lr}
    19ae:	mov.w	ip, #4096	@ 0x1000
    19b2:	vpush	{d8}
    19b6:	sub.w	ip, sp, ip
    19ba:	str.w	r0, [ip, #4064]	@ 0xfe0
    19be:	ldr	r5, [r0, #8]
    19c0:	sub	sp, #12
    19c2:	cmp	r5, #0
    19c4:	ble.n	19e6 <K::SinePass(TSMP_Work const&)+0x3a>
    19c6:	movs	r4, #0
    19c8:	vldr	d8, [pc, #36]	@ 19f0 <K::SinePass(TSMP_Work const&)+0x44>
    19cc:	vmov	s15, r4
    19d0:	adds	r4, #1
    19d2:	vcvt.f64.s32	d0, s15
    19d6:	vmul.f64	d0, d0, d8
    19da:	blx	ed8 <sin@plt>
    19de:	cmp	r5, r4
    19e0:	vstr	d0, [sp]
    19e4:	bne.n	19cc <K::SinePass(TSMP_Work const&)+0x20>
    19e6:	add	sp, #12
    19e8:	vpop	{d8}
    19ec:	pop	{r4, r5, pc}
    19ee:	nop
    19f0:	.word	0x9999999a
    19f4:	.word	0x3f999999
)",
     ""},
    {"T32 vectorised read/write (-O3 -mfpu=neon)", Isa::Arm32,
     R"(00000120 <K::ReadWritePass(TSMP_Work const&)>:
 120:	ldr	r1, [r0, #12]
 122:	ldr	r2, [r0, #0]
 124:	cmp	r1, #0
 126:	beq.n	1f4 <K::ReadWritePass(TSMP_Work const&)+0xd4>
 128:	subs	r3, r1, #1
 12a:	cmp	r3, #14
 12c:	bls.n	1f0 <K::ReadWritePass(TSMP_Work const&)+0xd0>
 12e:	bic.w	r0, r1, #15
 132:	mov	r3, r2
 134:	vmov.i8	q9, #1	@ 0x01
 138:	add	r0, r2
 13a:	vld1.8	{d16-d17}, [r3]
 13e:	vadd.i8	q8, q8, q9
 142:	vst1.8	{d16-d17}, [r3]!
 146:	cmp	r3, r0
 148:	bne.n	13a <K::ReadWritePass(TSMP_Work const&)+0x1a>
 14a:	bic.w	r3, r1, #15
 14e:	lsls	r0, r1, #28
 150:	beq.n	1f6 <K::ReadWritePass(TSMP_Work const&)+0xd6>
)",
     "packed instruction"},
    {"T32 read loop unrolled by 8", Isa::Arm32, R"(00000000 <K::ReadPass(TSMP_Work const&)>:
   0:	ldr	r2, [r0, #12]
   2:	ldr	r3, [r0, #0]
   4:	cbz	r2, 6a <K::ReadPass(TSMP_Work const&)+0x6a>
   6:	adds	r1, r3, r2
   8:	ands.w	r0, r2, #7
   c:	beq.n	42 <K::ReadPass(TSMP_Work const&)+0x42>
   e:	cmp	r0, #1
  10:	beq.n	3a <K::ReadPass(TSMP_Work const&)+0x3a>
  12:	cmp	r0, #2
  14:	beq.n	36 <K::ReadPass(TSMP_Work const&)+0x36>
  16:	cmp	r0, #3
  18:	beq.n	32 <K::ReadPass(TSMP_Work const&)+0x32>
  1a:	cmp	r0, #4
  1c:	beq.n	2e <K::ReadPass(TSMP_Work const&)+0x2e>
  1e:	cmp	r0, #5
  20:	beq.n	2a <K::ReadPass(TSMP_Work const&)+0x2a>
  22:	cmp	r0, #6
  24:	bne.n	6c <K::ReadPass(TSMP_Work const&)+0x6c>
  26:	ldrb.w	r2, [r3], #1
  2a:	ldrb.w	r2, [r3], #1
  2e:	ldrb.w	r2, [r3], #1
  32:	ldrb.w	r2, [r3], #1
  36:	ldrb.w	r2, [r3], #1
  3a:	ldrb.w	r2, [r3], #1
  3e:	cmp	r3, r1
  40:	beq.n	72 <K::ReadPass(TSMP_Work const&)+0x72>
  42:	mov	ip, r3
  44:	adds	r3, #8
  46:	cmp	r3, r1
  48:	ldrb.w	r0, [ip], #1
  4c:	ldrb.w	r0, [r3, #-7]
  50:	ldrb.w	r2, [ip, #1]
  54:	ldrb.w	r2, [r3, #-5]
  58:	ldrb.w	r2, [r3, #-4]
  5c:	ldrb.w	r2, [r3, #-3]
  60:	ldrb.w	r2, [r3, #-2]
  64:	ldrb.w	r2, [r3, #-1]
  68:	bne.n	42 <K::ReadPass(TSMP_Work const&)+0x42>
  6a:	bx	lr
  6c:	ldrb.w	r2, [r3], #1
  70:	b.n	26 <K::ReadPass(TSMP_Work const&)+0x26>
  72:	bx	lr
)",
     "wrong accesses per turn"},
    {"T32 Debug build: index and bound kept on the stack", Isa::Arm32,
     R"(00000000 <K::ReadPass(TSMP_Work const&)>:
   0:	push	{r7}
   2:	sub	sp, #28
   4:	add	r7, sp, #0
   6:	str	r0, [r7, #4]
   8:	ldr	r3, [r7, #4]
   a:	ldr	r3, [r3, #0]
   c:	str	r3, [r7, #16]
   e:	ldr	r3, [r7, #4]
  10:	ldr	r3, [r3, #12]
  12:	str	r3, [r7, #12]
  14:	movs	r3, #0
  16:	str	r3, [r7, #20]
  18:	b.n	28 <K::ReadPass(TSMP_Work const&)+0x28>
  1a:	ldr	r2, [r7, #16]
  1c:	ldr	r3, [r7, #20]
  1e:	add	r3, r2
  20:	ldrb	r3, [r3, #0]
  22:	ldr	r3, [r7, #20]
  24:	adds	r3, #1
  26:	str	r3, [r7, #20]
  28:	ldr	r2, [r7, #20]
  2a:	ldr	r3, [r7, #12]
  2c:	cmp	r2, r3
  2e:	bcc.n	1a <K::ReadPass(TSMP_Work const&)+0x1a>
  30:	nop
  32:	nop
  34:	adds	r7, #28
  36:	mov	sp, r7
  38:	ldr.w	r7, [sp], #4
  3c:	bx	lr
)",
     "stack traffic in the loop"},
    {"T32 counters cleared by memset", Isa::Arm32, R"(00000048 <K::HistogramPass(TSMP_Work const&)>:
  48:	push	{r3, r4, r5, lr}
  4a:	mov	r5, r0
  4c:	ldr	r4, [r0, #4]
  4e:	mov.w	r2, #1024	@ 0x400
  52:	movs	r1, #0
  54:	mov	r0, r4
  56:	bl	0 <memset>
			56: R_ARM_THM_CALL	memset
  5a:	ldr	r3, [r5, #12]
  5c:	ldr	r0, [r5, #0]
  5e:	cbz	r3, 7a <K::HistogramPass(TSMP_Work const&)+0x32>
  60:	subs	r3, #1
  62:	subs	r2, r0, #1
  64:	add	r0, r3
  66:	ldrb.w	r1, [r2, #1]!
  6a:	cmp	r0, r2
  6c:	ldr.w	r3, [r4, r1, lsl #2]
  70:	add.w	r3, r3, #1
  74:	str.w	r3, [r4, r1, lsl #2]
  78:	bne.n	66 <K::HistogramPass(TSMP_Work const&)+0x1e>
  7a:	pop	{r3, r4, r5, pc}
)",
     "call out of the kernel"},
    {"A32 load removed from the read loop", Isa::Arm32, R"(00001abc <K::ReadPass(TSMP_Work const&)>:
    1abc:	ldr	r3, [r0]
    1ac0:	ldr	r2, [r0, #12]
    1ac4:	add	r3, r3, #1
    1ac8:	subs	r2, r2, #1
    1acc:	bne	1ac4 <K::ReadPass(TSMP_Work const&)+0x8>
    1ad0:	bx	lr
)",
     "wrong accesses per turn"},
    {"A32 byte store widened to 32 bits", Isa::Arm32, R"(00001ad4 <K::WritePass(TSMP_Work const&)>:
    1ad4:	ldr	r3, [r0]
    1ad8:	ldr	r2, [r0, #12]
    1adc:	mov	r1, #0
    1ae0:	str	r1, [r3], #1
    1ae4:	subs	r2, r2, #1
    1ae8:	bne	1ae0 <K::WritePass(TSMP_Work const&)+0xc>
    1aec:	bx	lr
)",
     "wrong accesses per turn: [store l]"},
    // What GCC 12 makes for RISC-V 64 (RV64GC); object files keep their local
    // labels (.L3), which lie inside the function.
    {"RV64 sound histogram", Isa::RiscV64, R"(00000000000023bc <K::HistogramPass(TSMP_Work const&)>:
    23bc:	ld	a5,8(a0)
    23be:	li	a4,256
    23c2:	sw	zero,0(a5)
    23c6:	add	a5,a5,4
    23c8:	add	a4,a4,-1
    23ca:	bnez	a4,23c2 <K::HistogramPass(TSMP_Work const&)+0x6>
    23cc:	ld	a5,0(a0)
    23ce:	ld	a4,24(a0)
    23d0:	ld	a3,8(a0)
    23d2:	lbu	a2,0(a5)
    23d6:	sll	a2,a2,0x2
    23d8:	add	a2,a2,a3
    23da:	lw	a1,0(a2)
    23dc:	add	a1,a1,1
    23de:	sw	a1,0(a2)
    23e0:	add	a5,a5,1
    23e2:	add	a4,a4,-1
    23e4:	bnez	a4,23d2 <K::HistogramPass(TSMP_Work const&)+0x16>
    23e6:	ret
)",
     ""},
    {"RV64 threshold, a store on each path", Isa::RiscV64,
     R"(00000000000023e8 <K::ThresholdPass(TSMP_Work const&)>:
    23e8:	ld	a5,0(a0)
    23ea:	ld	a4,24(a0)
    23ec:	li	a2,128
    23f0:	li	a1,255
    23f4:	lbu	a3,0(a5)
    23f8:	bltu	a2,a3,2402 <K::ThresholdPass(TSMP_Work const&)+0x1a>
    23fc:	sb	zero,0(a5)
    2400:	j	2406 <K::ThresholdPass(TSMP_Work const&)+0x1e>
    2402:	sb	a1,0(a5)
    2406:	add	a5,a5,1
    2408:	add	a4,a4,-1
    240a:	bnez	a4,23f4 <K::ThresholdPass(TSMP_Work const&)+0xc>
    240c:	ret
)",
     ""},
    {"RV64 sound threshold, without a branch", Isa::RiscV64,
     R"(0000000000002362 <K::ThresholdPass(TSMP_Work const&)>:
    2362:	ld	a3,24(a0)
    2364:	ld	a4,0(a0)
    2366:	beqz	a3,2384 <K::ThresholdPass(TSMP_Work const&)+0x22>
    2368:	add	a3,a3,a4
    236a:	li	a2,128
    236e:	lbu	a5,0(a4)
    2372:	add	a4,a4,1
    2374:	sltu	a5,a2,a5
    2378:	negw	a5,a5
    237c:	sb	a5,-1(a4)
    2380:	bne	a3,a4,236e <K::ThresholdPass(TSMP_Work const&)+0xc>
    2384:	ret
)",
     ""},
    {"RV64 sine, its result stored on the stack", Isa::RiscV64,
     R"(000000000000229a <K::SinePass(TSMP_Work const&)>:
    229a:	add	sp,sp,-64
    229c:	sd	s1,40(sp)
    229e:	lw	s1,16(a0)
    22a0:	sd	ra,56(sp)
    22a2:	sd	s0,48(sp)
    22a4:	fsd	fs0,24(sp)
    22a6:	blez	s1,22c8 <K::SinePass(TSMP_Work const&)+0x2e>
    22aa:	li	s0,0
    22ac:	auipc	a5,0x0
    22b0:	fld	fs0,564(a5) # 24e0 <typeinfo name for TSMP_ThreadError+0x68>
    22b4:	fcvt.d.w	fa0,s0
    22b8:	addw	s0,s0,1
    22ba:	fmul.d	fa0,fa0,fs0
    22be:	jal	1780 <sin@plt>
    22c2:	fsd	fa0,8(sp)
    22c4:	bne	s1,s0,22b4 <K::SinePass(TSMP_Work const&)+0x1a>
    22c8:	ld	ra,56(sp)
    22ca:	ld	s0,48(sp)
    22cc:	ld	s1,40(sp)
    22ce:	fld	fs0,24(sp)
    22d0:	add	sp,sp,64
    22d2:	ret
)",
     ""},
    {"RV64 read loop unrolled by 8", Isa::RiscV64,
     R"(0000000000000000 <K::ReadPass(TSMP_Work const&)>:
   0:	ld	a4,24(a0)
   2:	ld	a5,0(a0)
   4:	beqz	a4,82 <.L1>
			4: R_RISCV_RVC_BRANCH	.L1
   6:	and	a3,a4,7
   a:	add	t0,a5,a4
   e:	beqz	a3,5c <.L3>
			e: R_RISCV_RVC_BRANCH	.L3
  10:	li	a2,1
  12:	beq	a3,a2,52 <.L28>
			12: R_RISCV_BRANCH	.L28
  16:	li	t1,2
  18:	beq	a3,t1,4c <.L29>
			18: R_RISCV_BRANCH	.L29
  1c:	li	t2,3
  1e:	beq	a3,t2,46 <.L30>
			1e: R_RISCV_BRANCH	.L30
  22:	li	a0,4
  24:	beq	a3,a0,40 <.L31>
			24: R_RISCV_BRANCH	.L31
  28:	li	a1,5
  2a:	beq	a3,a1,3a <.L32>
			2a: R_RISCV_BRANCH	.L32
  2e:	li	a6,6
  30:	bne	a3,a6,84 <.L38>
			30: R_RISCV_BRANCH	.L38
0000000000000034 <.L33>:
  34:	lbu	a3,0(a5)
  38:	add	a5,a5,1
000000000000003a <.L32>:
  3a:	lbu	a3,0(a5)
  3e:	add	a5,a5,1
0000000000000040 <.L31>:
  40:	lbu	a3,0(a5)
  44:	add	a5,a5,1
0000000000000046 <.L30>:
  46:	lbu	a3,0(a5)
  4a:	add	a5,a5,1
000000000000004c <.L29>:
  4c:	lbu	a3,0(a5)
  50:	add	a5,a5,1
0000000000000052 <.L28>:
  52:	lbu	a3,0(a5)
  56:	add	a5,a5,1
  58:	beq	a5,t0,8c <.L39>
			58: R_RISCV_BRANCH	.L39
000000000000005c <.L3>:
  5c:	lbu	a3,0(a5)
  60:	lbu	a3,1(a5)
  64:	lbu	a3,2(a5)
  68:	lbu	a3,3(a5)
  6c:	lbu	a3,4(a5)
  70:	lbu	a3,5(a5)
  74:	lbu	a3,6(a5)
  78:	lbu	a3,7(a5)
  7c:	add	a5,a5,8
  7e:	bne	a5,t0,5c <.L3>
			7e: R_RISCV_BRANCH	.L3
0000000000000082 <.L1>:
  82:	ret
0000000000000084 <.L38>:
  84:	lbu	a3,0(a5)
  88:	add	a5,a5,1
  8a:	j	34 <.L33>
			8a: R_RISCV_RVC_JUMP	.L33
000000000000008c <.L39>:
  8c:	ret
)",
     "wrong accesses per turn"},
    {"RV64 Debug build: index kept on the stack", Isa::RiscV64,
     R"(0000000000000000 <K::ReadPass(TSMP_Work const&)>:
   0:	add	sp,sp,-64
   2:	sd	s0,56(sp)
   4:	add	s0,sp,64
   6:	sd	a0,-56(s0)
   a:	ld	a5,-56(s0)
   e:	ld	a5,0(a5)
  10:	sd	a5,-32(s0)
  14:	ld	a5,-56(s0)
  18:	ld	a5,24(a5)
  1a:	sd	a5,-40(s0)
  1e:	sd	zero,-24(s0)
  22:	j	3c <.L2>
			22: R_RISCV_RVC_JUMP	.L2
0000000000000024 <.L3>:
  24:	ld	a4,-32(s0)
  28:	ld	a5,-24(s0)
  2c:	add	a5,a5,a4
  2e:	lbu	a5,0(a5)
  32:	ld	a5,-24(s0)
  36:	add	a5,a5,1
  38:	sd	a5,-24(s0)
000000000000003c <.L2>:
  3c:	ld	a4,-24(s0)
  40:	ld	a5,-40(s0)
  44:	bltu	a4,a5,24 <.L3>
			44: R_RISCV_BRANCH	.L3
  48:	nop
  4a:	nop
  4c:	ld	s0,56(sp)
  4e:	add	sp,sp,64
  50:	ret
)",
     "stack traffic in the loop"},
    {"RV64 counters cleared by memset", Isa::RiscV64,
     R"(0000000000000046 <K::HistogramPass(TSMP_Work const&)>:
  46:	ld	a6,8(a0)
  4a:	add	sp,sp,-16
  4c:	sd	s0,0(sp)
  4e:	li	a2,1024
  52:	mv	s0,a0
  54:	li	a1,0
  56:	mv	a0,a6
  58:	sd	ra,8(sp)
  5a:	auipc	ra,0x0
			5a: R_RISCV_CALL_PLT	memset
  5e:	jalr	ra # 5a <K::HistogramPass(TSMP_Work const&)+0x14>
  62:	ld	a2,24(s0)
  64:	ld	a4,0(s0)
  66:	beqz	a2,80 <.L23>
			66: R_RISCV_RVC_BRANCH	.L23
  68:	mv	a6,a0
  6a:	add	a2,a2,a4
000000000000006c <.L25>:
  6c:	lbu	a5,0(a4)
  70:	add	a4,a4,1
  72:	sll	a5,a5,0x2
  74:	add	a5,a5,a6
  76:	lw	a3,0(a5)
  78:	addw	a3,a3,1
  7a:	sw	a3,0(a5)
  7c:	bne	a2,a4,6c <.L25>
			7c: R_RISCV_BRANCH	.L25
0000000000000080 <.L23>:
  80:	ld	ra,8(sp)
  82:	ld	s0,0(sp)
  84:	add	sp,sp,16
  86:	ret
)",
     "call out of the kernel: jalr ra memset"},
    {"RV64 load removed from the read loop", Isa::RiscV64,
     R"(0000000000002386 <K::ReadPass(TSMP_Work const&)>:
    2386:	ld	a5,0(a0)
    2388:	ld	a4,24(a0)
    238a:	nop
    238e:	add	a5,a5,1
    2390:	add	a4,a4,-1
    2392:	bnez	a4,238a <K::ReadPass(TSMP_Work const&)+0x4>
    2394:	ret
)",
     "wrong accesses per turn: []"},
    {"RV64 byte store widened to 64 bits", Isa::RiscV64,
     R"(0000000000002396 <K::WritePass(TSMP_Work const&)>:
    2396:	ld	a5,0(a0)
    2398:	ld	a4,24(a0)
    239a:	sd	zero,0(a5)
    239e:	add	a5,a5,1
    23a0:	add	a4,a4,-1
    23a2:	bnez	a4,239a <K::WritePass(TSMP_Work const&)+0x4>
    23a4:	ret
)",
     "wrong accesses per turn: [store q]"},
    // A loop of the vector extension (RVV), as a compiler for rv64gcv makes it.
    {"RV64 vectorised write", Isa::RiscV64, R"(0000000000000000 <K::WritePass(TSMP_Work const&)>:
   0:	ld	a5,0(a0)
   2:	ld	a4,24(a0)
   4:	vsetvli	a3,a4,e8,m1,ta,ma
   8:	vmv.v.i	v1,0
   c:	vsetvli	a3,a4,e8,m1,ta,ma
  10:	vse8.v	v1,(a5)
  14:	sub	a4,a4,a3
  16:	add	a5,a5,a3
  18:	bnez	a4,c <K::WritePass(TSMP_Work const&)+0xc>
  1a:	ret
)",
     "packed instruction"},
};

// The Windows build's listings (mingw-w64, Windows x64 convention): rsi and rdi
// belong to the caller there, so the hand-written loops save them, which is
// sound outside the loop and stack traffic inside it; the sine kernel calls
// SMP_Sine, and a call of mingw-w64's own sin (the x87 one) is a fault.
const ListingCase WindowsCases[] = {
    {"Windows read, rsi saved around the loop", Isa::X86_64,
     R"(0000000140023310 <K::ReadPass(TSMP_Work const&)>:
   140023310:	push   %rsi
   140023311:	mov    (%rcx),%rsi
   140023314:	mov    0x18(%rcx),%rcx
   140023318:	mov    (%rsi),%al
   14002331a:	inc    %rsi
   14002331d:	dec    %rcx
   140023320:	jne    140023318 <K::ReadPass(TSMP_Work const&)+0x8>
   140023322:	pop    %rsi
   140023323:	ret
)",
     ""},
    {"Windows read, rsi saved and restored in every turn", Isa::X86_64,
     R"(0000000140023310 <K::ReadPass(TSMP_Work const&)>:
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
)",
     "stack traffic in the loop"},
    {"Windows sine through SMP_Sine, xmm6 saved around the loop", Isa::X86_64,
     R"(0000000140022f50 <K::SinePass(TSMP_Work const&)>:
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
)",
     ""},
    {"Windows sine calling mingw-w64's x87 sin", Isa::X86_64,
     R"(0000000140022f50 <K::SinePass(TSMP_Work const&)>:
   140022f70:	pxor   %xmm0,%xmm0
   140022f74:	cvtsi2sd %ebx,%xmm0
   140022f78:	add    $0x1,%ebx
   140022f7b:	mulsd  %xmm6,%xmm0
   140022f7f:	call   14000c4a0 <sin>
   140022f84:	movsd  %xmm0,0x28(%rsp)
   140022f8a:	cmp    %ebx,%esi
   140022f8c:	jne    140022f70 <K::SinePass(TSMP_Work const&)+0x20>
   140022f99:	ret
)",
     "call out of the kernel: call 14000c4a0 sin"},
    // llvm-objdump, which reads the Windows on Arm program, does not indent
    // an instruction's address and writes a branch's target with 0x.
    {"Windows on Arm read loop, llvm-objdump's listing", Isa::AArch64,
     R"(0000000140017c8c <K::ReadPass(TSMP_Work const&)>:
140017c8c:     	ldr	x9, [x0]
140017c90:     	ldr	x10, [x0, #0x18]
140017c94:     	ldrb	w11, [x9], #0x1
140017c98:     	subs	x10, x10, #0x1
140017c9c:     	b.ne	0x140017c94 <K::ReadPass(TSMP_Work const&)+0x8>
140017ca0:     	ret
)",
     ""},
    {"Windows on Arm read loop without its load, llvm-objdump's listing", Isa::AArch64,
     R"(0000000140017c8c <K::ReadPass(TSMP_Work const&)>:
140017c8c:     	ldr	x9, [x0]
140017c90:     	ldr	x10, [x0, #0x18]
140017c94:     	add	x9, x9, #0x1
140017c98:     	subs	x10, x10, #0x1
140017c9c:     	b.ne	0x140017c94 <K::ReadPass(TSMP_Work const&)+0x8>
140017ca0:     	ret
)",
     "wrong accesses per turn"},
};

} // namespace

// The checker itself, on small listings of each fault it must catch for every
// processor, and on a sound loop of each that it must pass.
TEST_CASE("the checker catches each fault of a loop and passes a sound one") {
    for (const ListingCase& c : ListingCases) {
        INFO("listing: " << c.Name);
        CheckListing(c.Listing, c.Set, "sin", c.Fault);
    }
}

TEST_CASE("the checker holds the Windows program to its own convention and its own sine") {
    for (const ListingCase& c : WindowsCases) {
        INFO("listing: " << c.Name);
        CheckListing(c.Listing, c.Set, "SMP_Sine", c.Fault);
    }
}

// A call or jump whose target objdump cannot name (through a register) is a
// fault too: it could be memset.
TEST_CASE("an indirect call in a byte kernel is a fault on every processor") {
    const struct {
        Isa Set;
        const char* Listing;
    } cases[] = {
        {Isa::X86_64, "0000000000000000 <K::WritePass(TSMP_Work const&)>:\n"
                      "   0:\tcall   *%rax\n   2:\tmovb   $0x0,(%rdi)\n   5:\tinc    %rdi\n"
                      "   8:\tdec    %rcx\n   b:\tjne    2 <K::WritePass(TSMP_Work const&)+0x2>\n"
                      "   d:\tret\n"},
        {Isa::AArch64,
         "0000000000000000 <K::WritePass(TSMP_Work const&)>:\n"
         "   0:\tblr\tx3\n   4:\tstrb\twzr, [x9], #1\n   8:\tsubs\tx10, x10, #0x1\n"
         "   c:\tb.ne\t4 <K::WritePass(TSMP_Work const&)+0x4>  // b.any\n  10:\tret\n"},
        {Isa::Arm32, "00000000 <K::WritePass(TSMP_Work const&)>:\n"
                     "   0:\tblx\tr3\n   4:\tstrb\tr1, [r3], #1\n   8:\tsubs\tr2, r2, #1\n"
                     "   c:\tbne\t4 <K::WritePass(TSMP_Work const&)+0x4>\n  10:\tbx\tlr\n"},
        {Isa::RiscV64,
         "0000000000000000 <K::WritePass(TSMP_Work const&)>:\n"
         "   0:\tjalr\ta3\n   2:\tsb\tzero,0(a5)\n   6:\tadd\ta5,a5,1\n"
         "   8:\tadd\ta4,a4,-1\n   a:\tbnez\ta4,2 <K::WritePass(TSMP_Work const&)+0x2>\n"
         "   c:\tret\n"},
    };
    for (const auto& c : cases) {
        INFO("listing:\n" << c.Listing);
        CheckListing(c.Listing, c.Set, "sin", "call out of the kernel");
    }
}

// One run names every fault of every kernel, and the kernels it cannot find.
TEST_CASE("one run reports every fault of every kernel") {
    const std::vector<TKernelCode> functions =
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
    const Strings faults = CheckAll(functions, ByteKernels("K"));
    const Strings expected{
        "K::ReadPass: loop at 0x1130: wrong accesses per turn: []",
        "K::WritePass: call out of the kernel: call 1030 memset",
        "K::WritePass: loop at 0x1140: wrong accesses per turn: [call memset, store q]",
        "K::ReadWritePass: not in the program",
        "K::HistogramPass: not in the program",
        "K::ThresholdPass: not in the program"};
    REQUIRE(faults.size() == expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        INFO(faults[i]);
        CHECK(StartsWith(faults[i], expected[i]));
    }
}

// The kernels of the program as it was linked: the code that runs, after
// whatever the build type, the user's flags and link-time optimisation did.
TEST_CASE("the built kernels work one element at a time") {
    std::string error;
    const Subject subject = SubjectFromEnvironment(&error);
    INFO(error);
    REQUIRE(error.empty());
    MESSAGE(subject.Program << ", read with " << subject.Objdump);
    int status = 0;
    const std::string listing = Output(
        Quoted(subject.Objdump) + " -d --no-show-raw-insn -C " + Quoted(subject.Program), &status);
    INFO("objdump's exit status " << status << " (its errors above)");
    REQUIRE(status == 0);
    const std::vector<TKernelCode> functions = TKernelCode::Parse(listing, subject.Set);
    std::vector<Requirement> needs = ByteKernels("TSMP_CompiledKernels");
    for (Requirement& need : ByteKernels("TSMP_AssemblyKernels"))
        needs.push_back(std::move(need));
    needs.push_back(Sine("TSMP_Kernels", subject.SineCall));
    const std::string faults = Join(CheckAll(functions, needs), "\n");
    INFO(faults);
    CHECK(faults.empty());
}
