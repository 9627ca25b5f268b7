// Meets out of memory where a window would catch it, chosen by the argument:
// an exception caught around an event ("bad_alloc", "bad_array_new_length"),
// or a worker the run controller cannot make ("run change"). The core's
// failure policy must end this process with its one line and status 1;
// returning from here is a fault.
#include "SMP_Failure.h"
#include "SMP_RunController.h"

#include <cstring>
#include <new>

namespace {
// A window that shows nothing and has no events.
class TBlindView : public TSMP_View {
public:
    void StartTimer() override {}
    void StopTimer() override {}
    void Reveal() override {}
    void ShowBusy(bool) override {}
    void EnableControls(bool) override {}
    void ShowRunCaption(const std::string&) override {}
    void ShowReadings(const std::string&, const std::string&) override {}
    void ShowProgress(int32_t, int32_t) override {}
    void ShowChoice(TSMP_Choice, int32_t) override {}
    void ShowFailure(const std::string&) override {}
};
} // namespace

int main(int argc, char** argv) {
    const char* failure = argc > 1 ? argv[1] : "";
    if (std::strcmp(failure, "run change") == 0) {
        TBlindView view;
        TSMP_RunController controller(
            view, [](const TSMP_Selection&, int32_t) -> std::unique_ptr<TSMP_Worker> {
                throw std::bad_alloc();
            });
        controller.FormShow();
        return 0;
    }
    try {
        if (std::strcmp(failure, "bad_array_new_length") == 0)
            throw std::bad_array_new_length();
        throw std::bad_alloc();
    } catch (const std::exception& error) {
        (void)TSMP_Failure::ExceptionBox(error);
    }
    return 0;
}
