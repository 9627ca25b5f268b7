// The failure policy every window asks: the exception box's text, and the end
// of the program when memory runs out.
#include "SMP_Failure.h"
#include "SMP_System.h"
#include "built_program.h"

#include <doctest.h>

#include <stdexcept>
#include <string>

TEST_CASE("the exception box's text: \".\" appended when the last character sorts after it") {
    const struct {
        const char* Message;
        const char* Text;
    } rows[] = {
        {"", ""},
        {"Out of range", "Out of range."},
        {"Done.", "Done."},
        {"Why?", "Why?."}, // '?' sorts after '.'
        {"a/b", "a/b."},   // '/' is the first character after '.'
        {"version 1", "version 1."},
        {"a-", "a-"}, // '-' is the last before '.'
        {"list,", "list,"},
        {"(done)", "(done)"},
        {"trailing ", "trailing "},
        {"Fu\xc3\x9f", "Fu\xc3\x9f."},             // a UTF-8 letter sorts after '.'
        {"wait\xe2\x80\xa6", "wait\xe2\x80\xa6."}, // a UTF-8 ellipsis sorts after '.'
    };
    for (const auto& row : rows) {
        INFO("\"", std::string(row.Message), "\"");
        CHECK(TSMP_Failure::BoxText(row.Message) == row.Text);
    }
}

TEST_CASE("an exception other than out of memory gets the box") {
    CHECK(TSMP_Failure::ExceptionBox(std::runtime_error("Disk full")) == "Disk full.");
    CHECK(TSMP_Failure::ExceptionBox(TSMP_ThreadError()) ==
          "The system could not create a worker thread.");
    CHECK(TSMP_Failure::ExceptionBox(std::logic_error("")) == "");
}

#ifndef _WIN32
// On Windows the line also comes in a message box, which no test here can
// dismiss (win_worker_oom does that for the same Fail).
TEST_CASE("out of memory caught around an event or a run change ends the program: one line, "
          "status 1") {
    for (const char* failure : {"bad_alloc", "bad_array_new_length", "run change"}) {
        INFO(std::string(failure));
        const TChildResult child = TBuiltProgram::Run(FAILURE_CHILD, {failure});
        REQUIRE(child.Started);
        CHECK(child.Exited);
        CHECK(child.Status == 1);
        CHECK(child.Error == std::string(TSMP_Failure::OutOfMemory) + "\n");
    }
    CHECK(std::string(TSMP_Failure::OutOfMemory) ==
          "smptest: out of memory: the window could not allocate what it needed");
}
#endif
