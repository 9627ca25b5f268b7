// The window's own controls that Qt has no direct counterpart for.
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QStringList>

#include <cstdint>

// A framed group of radio buttons laid out in columns, filled column by
// column. Click() is raised only when the user selects an item that was not
// selected; clicking the selected item or the frame raises nothing.
class TSMP_RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TSMP_RadioGroup(const QString& caption, const QStringList& items, int columns, int itemIndex,
                    QWidget* parent);

    int32_t ItemIndex() const { return Group->checkedId(); }
    // The item that was selected before the latest change of selection.
    int32_t PreviousIndex() const { return Previous; }
    // Selects an item without raising Click(), as a program puts a selection back.
    void SetItemIndex(int32_t index);
    QStringList Items() const { return ItemTexts; }
    int Columns() const { return ColumnCount; }
    QRadioButton* Button(int index) const {
        return static_cast<QRadioButton*>(Group->button(index));
    }

signals:
    void Click();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FocusOnSelected();

    QButtonGroup* Group;
    QStringList ItemTexts;
    int ColumnCount;
    int32_t Previous;
};
