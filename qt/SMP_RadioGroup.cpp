#include "SMP_RadioGroup.h"

TSMP_RadioGroup::TSMP_RadioGroup(TSMP_ControlId id, const QString& caption,
                                 const QStringList& items, int columns, int itemIndex,
                                 QWidget* parent)
    : QGroupBox(caption, parent), Id(id), Group(new QButtonGroup(this)), FItems(items),
      FColumns(columns) {
    for (int i = 0; i < items.size(); ++i)
        Group->addButton(new QRadioButton(items[i], this), i);
    if (QAbstractButton* selected = Group->button(itemIndex))
        selected->setChecked(true);
    FocusOnSelected();
    // A change of selection, not a click: re-clicking the checked item changes nothing.
    connect(Group, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) {
            FocusOnSelected();
            emit Click();
        }
    });
}

void TSMP_RadioGroup::SetItemIndex(int32_t index) {
    const QSignalBlocker silent(Group);
    if (QAbstractButton* item = Group->button(index))
        item->setChecked(true);
    FocusOnSelected();
}

void TSMP_RadioGroup::FocusOnSelected() {
    // Tab stops at the selected item only; the arrow keys move between items.
    for (QAbstractButton* button : Group->buttons())
        button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

void TSMP_RadioGroup::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    // Where the form's rule puts the items.
    for (int i = 0; i < static_cast<int>(FItems.size()); ++i) {
        const TSMP_Rect at = TSMP_Form::ItemRect(Id, i, CaptionHeight);
        Group->button(i)->setGeometry(at.Left, at.Top, at.Width, at.Height);
    }
}
