#include "SMP_Controls.h"

#include "SMP_Thread.h"

#include <QDirIterator>
#include <QIcon>
#include <QMessageBox>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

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

namespace {
// Qt's own handler, which prints the messages the program lets through.
QtMessageHandler QtHandler = nullptr;

// While the display is being opened Qt's messages are held back: if the
// display cannot be opened the program ends with one line of its own instead.
struct THeldMessage {
    QtMsgType Type;
    QByteArray Category;
    QString Text;
};
bool Opening = false;
QList<THeldMessage> Held;

// Libraries below Qt (the Wayland client, for one) write to stderr directly;
// that is held back in a memory file while the display is being opened.
int SavedStderr = -1;
int HeldStderr = -1;

void HoldStderr() {
    std::fflush(stderr);
    HeldStderr = memfd_create("smptest-start-up", 0);
    SavedStderr = HeldStderr >= 0 ? dup(STDERR_FILENO) : -1;
    if (SavedStderr < 0 || dup2(HeldStderr, STDERR_FILENO) < 0) {
        if (HeldStderr >= 0)
            close(HeldStderr);
        if (SavedStderr >= 0)
            close(SavedStderr);
        HeldStderr = SavedStderr = -1;
    }
}

// Puts stderr back; `replay` writes out what was held.
void EndHolding(bool replay) {
    if (HeldStderr < 0)
        return;
    std::fflush(stderr);
    dup2(SavedStderr, STDERR_FILENO);
    close(SavedStderr);
    if (replay) {
        char block[4096];
        for (off_t at = 0;;) {
            const ssize_t got = pread(HeldStderr, block, sizeof block, at);
            if (got <= 0 || write(STDERR_FILENO, block, static_cast<size_t>(got)) != got)
                break;
            at += got;
        }
    }
    close(HeldStderr);
    HeldStderr = SavedStderr = -1;
}
} // namespace

int& TSMP_Application::WatchMessages(int& argc) {
    Opening = true;
    HoldStderr();
    QtHandler = qInstallMessageHandler(&TSMP_Application::Message);
    return argc;
}

TSMP_Application::TSMP_Application(int& argc, char** argv)
    : QApplication(WatchMessages(argc), argv) {
    // The display is open: what was said meanwhile goes out as usual.
    Opening = false;
    EndHolding(true);
    for (const THeldMessage& message : std::exchange(Held, {}))
        QtHandler(message.Type,
                  QMessageLogContext(nullptr, 0, nullptr, message.Category.constData()),
                  message.Text);
    // The desktop finds its entry for the window by this name. The icon is the
    // installed theme's, else the one built in.
    setDesktopFileName(Id);
    QIcon builtIn;
    for (QDirIterator png(QStringLiteral(":/icon"), QDir::Files, QDirIterator::Subdirectories);
         png.hasNext();)
        builtIn.addFile(png.next());
    setWindowIcon(QIcon::fromTheme(Id, builtIn));
}

QString TSMP_Application::DisplayFailure(const QStringList& plugins, const char* display,
                                         const char* waylandDisplay) {
    QStringList displays;
    for (const QString& plugin : plugins) {
        const bool wayland = plugin.startsWith(QLatin1String("wayland"));
        if (!wayland && plugin != QLatin1String("xcb")) {
            displays << QStringLiteral("platform \"%1\"").arg(plugin);
            continue;
        }
        const QString variable = QLatin1String(wayland ? "WAYLAND_DISPLAY" : "DISPLAY");
        const char* name = wayland ? waylandDisplay : display;
        const QString shown = !name    ? variable + QStringLiteral(" is not set")
                              : !*name ? variable + QStringLiteral(" is empty")
                                       : QStringLiteral("%1=\"%2\"").arg(variable, name);
        if (!displays.contains(shown))
            displays << shown;
    }
    return QStringLiteral("smptest: could not open a display (%1)").arg(displays.join(", "));
}

void TSMP_Application::Message(QtMsgType type, const QMessageLogContext& context,
                               const QString& text) {
    if (Opening) {
        if (type != QtFatalMsg) {
            Held.append({type, QByteArray(context.category), text});
            return;
        }
        // Qt could not open a display and would abort: the platforms it
        // tried are named in what it said, else it is the one asked for.
        QStringList plugins;
        static const QRegularExpression named(QStringLiteral("platform plugin \"([^\"]+)\""));
        for (const THeldMessage& message : Held)
            if (const QRegularExpressionMatch match = named.match(message.Text); match.hasMatch())
                plugins << match.captured(1);
        if (plugins.isEmpty())
            plugins << qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("xcb"))
                           .section(QLatin1Char(':'), 0, 0);
        const QString line =
            DisplayFailure(plugins, std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
        EndHolding(false);
        std::fprintf(stderr, "%s\n", qPrintable(line));
        std::fflush(stderr);
        _exit(1);
    }
    if (type == QtCriticalMsg && text.startsWith(QLatin1String("QThread::start: ")) &&
        !TSMP_Thread::StartingWorker()) {
        // A thread of Qt's own (one that paints, for instance) could not be
        // made, and Qt would wait for its work for ever: end instead.
        std::fputs("smptest: out of memory: the system could not create a thread for the window\n",
                   stderr);
        std::fflush(stderr);
        _exit(1);
    }
    QtHandler(type, context, text);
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
