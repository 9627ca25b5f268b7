/*
 * Words failure messages from exceptions or memory limits, except that allocation failures go to
 * TSMP_System::Fail.
 */
#include "SMP_Failure.h"

#include "SMP_Form.h"
#include "SMP_System.h"

#include <new>

std::string TSMP_Failure::BoxText(const std::string& message) {
    // Without the cast, bytes from 0x80 up could be negative and miss the period; "failed" gains
    // one, "failed." and "failed)" stay.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + ".";
    return message;
}

std::string TSMP_Failure::ExceptionBox(const std::exception& error) {
    // Matches classes derived from bad_alloc too.
    if (dynamic_cast<const std::bad_alloc*>(&error))
        TSMP_System::Fail(OutOfMemory);
    return BoxText(error.what());
}

std::string TSMP_Failure::AddressSpaceTooSmall(uint64_t limitKB, uint64_t needKB) {
    return SMP_APP_NAME ": out of memory: the address-space limit is " + std::to_string(limitKB) +
           " KB, and the window with " + std::to_string(TSMP_Workload::MaxWorkers) +
           " workers at " + TSMP_Form::MemorySizeItems[std::size(TSMP_Form::MemorySizeItems) - 1] +
           " needs " + std::to_string(needKB) + " KB";
}
