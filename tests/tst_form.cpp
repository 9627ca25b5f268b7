// The form's rule for a radio group's items, which both windows place their
// items by: the first and last item of each column of each group, for the
// caption heights of both windows' fonts, and every item of every group
// inside its box below the caption, apart from the others, column by column.
#include "SMP_Form.h"

#include <doctest.h>

#include <cstdio>
#include <string>

namespace {

struct TItemCase {
    TSMP_ControlId Group;
    int32_t Item;
    int32_t CaptionHeight;
    TSMP_Rect Want;
};

std::string Describe(const TSMP_Rect& rect) {
    char text[64];
    std::snprintf(text, sizeof text, "(%d,%d %dx%d)", rect.Left, rect.Top, rect.Width, rect.Height);
    return text;
}

} // namespace

TEST_CASE("a radio group's items fill its box below the caption, column by column") {
    using C = TSMP_ControlId;
    // Operation: 169 x 161, one column of six; MemorySize: 169 x 105, two
    // columns of three; CodeType: 169 x 41, two columns of one.
    const TItemCase cases[] = {
        // 161 - 13 - 5 = 143 for six rows of 23, 5 left over: 2 above.
        {C::Operation, 0, 13, {8, 16, 153, 23}},
        {C::Operation, 5, 13, {8, 131, 153, 23}},
        // 142 for six rows of 23, 4 left over: 2 above.
        {C::Operation, 0, 14, {8, 17, 153, 23}},
        {C::Operation, 5, 14, {8, 132, 153, 23}},
        // 87 for three rows of 29, none left over; columns of (169 - 10) / 2 = 79.
        {C::MemorySize, 0, 13, {8, 14, 73, 29}},
        {C::MemorySize, 2, 13, {8, 72, 73, 29}},
        {C::MemorySize, 3, 13, {87, 14, 73, 29}},
        {C::MemorySize, 5, 13, {87, 72, 73, 29}},
        // 86 for three rows of 28, 2 left over: 1 above.
        {C::MemorySize, 0, 14, {8, 16, 73, 28}},
        {C::MemorySize, 5, 14, {87, 72, 73, 28}},
        {C::CodeType, 0, 13, {8, 14, 73, 23}},
        {C::CodeType, 1, 13, {87, 14, 73, 23}},
        {C::CodeType, 0, 14, {8, 15, 73, 22}},
        {C::CodeType, 1, 14, {87, 15, 73, 22}},
    };
    for (const TItemCase& each : cases) {
        const TSMP_Rect got = TSMP_Form::ItemRect(each.Group, each.Item, each.CaptionHeight);
        INFO(TSMP_Form::Of(each.Group).Name, " item ", each.Item, " below a caption of ",
             each.CaptionHeight, ": ", Describe(got));
        CHECK(got.Left == each.Want.Left);
        CHECK(got.Top == each.Want.Top);
        CHECK(got.Width == each.Want.Width);
        CHECK(got.Height == each.Want.Height);
    }

    for (const TSMP_ControlSpec& spec : TSMP_Form::Controls) {
        if (spec.Kind != TSMP_ControlKind::RadioGroup)
            continue;
        const int32_t rows = (spec.ItemCount + spec.Columns - 1) / spec.Columns;
        for (const int32_t caption : {11, 13, 14, 16}) {
            for (int32_t item = 0; item < spec.ItemCount; ++item) {
                const TSMP_Rect rect = TSMP_Form::ItemRect(spec.Id, item, caption);
                INFO(spec.Name, " item ", item, " below a caption of ", caption, ": ",
                     Describe(rect));
                CHECK(rect.Left >= 8);
                CHECK(rect.Top > caption);
                CHECK(rect.Right() <= spec.Rect.Width - 8);
                CHECK(rect.Bottom() <= spec.Rect.Height - 4);
                if (item % rows != 0) {
                    // Right below the item above it, in the same column.
                    const TSMP_Rect above = TSMP_Form::ItemRect(spec.Id, item - 1, caption);
                    CHECK(rect.Left == above.Left);
                    CHECK(rect.Top == above.Bottom());
                } else if (item > 0) {
                    // At the top of the next column, right of the one before.
                    const TSMP_Rect previous = TSMP_Form::ItemRect(spec.Id, item - rows, caption);
                    CHECK(rect.Top == previous.Top);
                    CHECK(rect.Left > previous.Right());
                }
                const TSMP_Rect inWindow = TSMP_Form::ItemInWindow(spec.Id, item, caption);
                CHECK(inWindow.Left == spec.Rect.Left + rect.Left);
                CHECK(inWindow.Top == spec.Rect.Top + rect.Top);
            }
        }
    }
}
