/*
 * Turns a caught exception into closed-off box text, unless memory ran out.
 */
#include "SMP_Failure.h"

#include "SMP_System.h"

#include <new>

std::string TSMP_Failure::BoxText(const std::string& message) {
    // Without the cast, UTF-8 bytes would be negative where char is signed, and get no period.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + ".";
    return message;
}

std::string TSMP_Failure::ExceptionBox(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error))
        TSMP_System::Fail(OutOfMemory);
    return BoxText(error.what());
}
