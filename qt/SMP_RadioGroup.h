// The window's own controls that Qt has no direct counterpart for.
#pragma once

#include "SMP_Form.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QStringList>

#include <cstdint>

// A framed group of radio buttons, the form's group `id`, its items where the
// form's rule puts them (TSMP_Form::ItemRect): in columns, filled column by
// column. Click() is raised only when the user selects an item that was not
// selected; clicking the selected item or the frame raises nothing.
class TSMP_RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TSMP_RadioGroup(TSMP_ControlId id, const QString& caption, const QStringList& items,
                    int columns, int itemIndex, QWidget* parent);

    // The height of the caption above the items, in the window's font.
    static constexpr int CaptionHeight = 14;

    int32_t ItemIndex() const { return Group->checkedId(); }
    // Selects an item without raising Click(), as a program puts a selection back.
    void SetItemIndex(int32_t index);
    QStringList Items() const { return FItems; }
    int Columns() const { return FColumns; }
    QRadioButton* Button(int index) const {
        return static_cast<QRadioButton*>(Group->button(index));
    }

signals:
    void Click();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FocusOnSelected();

    TSMP_ControlId Id;
    QButtonGroup* Group;
    QStringList FItems;
    int FColumns;
};
