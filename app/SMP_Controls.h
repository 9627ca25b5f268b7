// The window's own controls that Qt has no direct counterpart for.
#pragma once

#include <QApplication>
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

// The application object: its title, its desktop identity and icon, and the
// box that shows an exception escaping an event handler, after which the
// program goes on.
class TSMP_Application : public QApplication {
    Q_OBJECT
public:
    TSMP_Application(int& argc, char** argv);

    // The name on the task bar and the caption of message boxes.
    static inline const QString Title = QStringLiteral("Symetrical Multi-Processor Test");
    // The name of its desktop entry and icon.
    static inline const QString Id = QStringLiteral(SMPTEST_ID);

    bool notify(QObject* receiver, QEvent* event) override;

    // Called before the application object exists. On a Wayland desktop Qt
    // draws the title bar itself, cuts the title short and offers a maximise
    // button for the fixed-size window; through XWayland the desktop draws the
    // frame as it does for every X program. So where an X display is at hand
    // and the user has chosen no platform, the program uses it.
    static void ChoosePlatform();

    // The box: the application title as caption, a stop icon and an OK button.
    static void ShowException(const QString& message);
    // The message with "." appended when its last character sorts after ".".
    static QString ExceptionText(const QString& message);

    // The one line the program ends with when Qt cannot open a display:
    // `plugins` are the platforms Qt tried, the variables name the displays.
    static QString DisplayFailure(const QStringList& plugins, const char* display,
                                  const char* waylandDisplay);

private:
    // Watches Qt's messages from before the display is opened to the end.
    static int& WatchMessages(int& argc);
    static void Message(QtMsgType type, const QMessageLogContext& context, const QString& text);
};
