#include "SMP_Controls.h"

#include <QDirIterator>
#include <QIcon>
#include <QMessageBox>

#include <exception>

TSMP_RadioGroup::TSMP_RadioGroup(const QString& caption, const QStringList& items, int columns,
                                 int itemIndex, QWidget* parent)
    : QGroupBox(caption, parent), Group(new QButtonGroup(this)), ItemTexts(items),
      ColumnCount(columns) {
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

TSMP_Application::TSMP_Application(int& argc, char** argv) : QApplication(argc, argv) {
    // The desktop finds its entry for the window by this name. The icon is the
    // installed theme's, else the one built in.
    setDesktopFileName(Id);
    QIcon builtIn;
    for (QDirIterator png(QStringLiteral(":/icon"), QDir::Files, QDirIterator::Subdirectories);
         png.hasNext();)
        builtIn.addFile(png.next());
    setWindowIcon(QIcon::fromTheme(Id, builtIn));
}

void TSMP_Application::ChoosePlatform() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

bool TSMP_Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowException(QString::fromLocal8Bit(error.what()));
    }
    return false;
}

QString TSMP_Application::ExceptionText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void TSMP_Application::ShowException(const QString& message) {
    QMessageBox box(QMessageBox::Critical, Title, ExceptionText(message), QMessageBox::Ok);
    box.exec();
}
