#include "SMP_RadioGroup.h"

TSMP_RadioGroup::TSMP_RadioGroup(const QString& caption, const QStringList& items, int columns,
                                 int itemIndex, QWidget* parent)
    : QGroupBox(caption, parent), Group(new QButtonGroup(this)), ItemTexts(items),
      ColumnCount(columns), Previous(itemIndex) {
    for (int i = 0; i < items.size(); ++i)
        Group->addButton(new QRadioButton(items[i], this), i);
    if (QAbstractButton* selected = Group->button(itemIndex))
        selected->setChecked(true);
    FocusOnSelected();
    // A change of selection, not a click: re-clicking the checked item changes nothing.
    connect(Group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (!checked) {
            Previous = id; // the item losing the selection
        } else {
            FocusOnSelected();
            emit Click();
        }
    });
}

void TSMP_RadioGroup::SetItemIndex(int32_t index) {
    const QSignalBlocker silent(Group);
    const int32_t current = ItemIndex();
    if (QAbstractButton* item = Group->button(index); item && index != current) {
        item->setChecked(true);
        Previous = current;
    }
    FocusOnSelected();
}

void TSMP_RadioGroup::FocusOnSelected() {
    // Tab stops at the selected item only; the arrow keys move between items.
    for (QAbstractButton* button : Group->buttons())
        button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

void TSMP_RadioGroup::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    // Below the caption, the items share the height evenly, column by column.
    const int captionHeight = 14;
    const int count = static_cast<int>(ItemTexts.size());
    const int rows = (count + ColumnCount - 1) / ColumnCount;
    const int rowHeight = (height() - captionHeight - 4) / rows;
    const int columnWidth = (width() - 10) / ColumnCount;
    for (int i = 0; i < count; ++i)
        Group->button(i)->setGeometry(8 + (i / rows) * columnWidth,
                                      captionHeight + (i % rows) * rowHeight, columnWidth - 4,
                                      rowHeight);
}
