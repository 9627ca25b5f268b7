// The keyboard focus through a run change, the same in both windows: the
// controls go off while the focus may be in one of them, and come back on.
// The rule is written here once; each window gives it its own controls.
#pragma once

// TControl is the window's handle of a control (null: none). TWindow gives:
//   TControl Focused()                   where the focus is now
//   TControl OwnFocused()                the same, null unless it is in the window
//   bool GoesOff(TControl)               whether it is, or is in, a control the change disables
//   void HoldFocus()                     the focus to the window itself
//   TControl ReturnTo(TControl)          where focus once in the control returns
//                                        (an item of a radio group: the selected one)
//   bool Exists(TControl), void GiveFocus(TControl)
template <typename TControl> class TSMP_FocusRule {
public:
    // Busy on: disabling the control that has the focus would hand the focus
    // elsewhere (to a control that takes no keys, or to the next one in tab
    // order, where a screen reader would announce it), so the window itself
    // holds it while the controls are off.
    template <typename TWindow> void ChangeBegins(TWindow& window) {
        Before = window.OwnFocused();
        if (Before && window.GoesOff(Before))
            window.HoldFocus();
        AfterDisabling = window.Focused();
    }
    // Busy off, the controls on again: the focus goes back where it was
    // (from within a radio group to its selected item, put back if the change
    // failed, where the arrow key that selected it moves it anyway), unless
    // the user has put it somewhere else meanwhile.
    template <typename TWindow> void ChangeEnds(TWindow& window) {
        if (Before)
            Before = window.ReturnTo(Before);
        if (Before && window.Exists(Before) && window.Focused() == AfterDisabling)
            window.GiveFocus(Before);
        Before = TControl{};
        AfterDisabling = TControl{};
    }

private:
    TControl Before{};         // the focus when the change began
    TControl AfterDisabling{}; // and once the controls were off
};
