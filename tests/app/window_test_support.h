// What the window tests share: a working folder of their own, the real modal
// dialogs answered as a user would, and a look at the windows left open.
#pragma once

#include "app/main_window/message_list.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenuBar>
#include <QMimeData>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace test_support {

// A temporary folder that is the working directory while it lives.
class WorkingFolder {
public:
    WorkingFolder() : previous_(QDir::currentPath()) { QDir::setCurrent(dir_.path()); }
    ~WorkingFolder() { QDir::setCurrent(previous_); }
    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    // Writes a small G-code file at `name`, its folders made; returns its path.
    QString make_file(const QString& name) const
    {
        const QString path = file(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write("G0 X0\n") != 6)
            qFatal("Could not write %s", qPrintable(path));
        return path;
    }

private:
    QTemporaryDir dir_;
    QString previous_;
};

// Keeps what Qt's own dialogs remember between uses (QtProject.conf) in a
// temporary folder instead of the user's configuration, while it lives.
class QtSettingsFolder {
public:
    QtSettingsFolder()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    }

private:
    QTemporaryDir dir_;
};

inline QByteArray read_bytes(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<cannot open>");
}

inline bool write_bytes(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Text as the program writes it: with the platform's line ends.
inline QByteArray native(QByteArray text)
{
#ifdef Q_OS_WIN
    text.replace("\n", "\r\n");
#endif
    return text;
}

// Ketrun.ini without its Window section, where the preview and the Machine
// Profile dialog keep their places when they close: the settings alone.
inline QByteArray settings_bytes(const QString& name)
{
    QByteArray bytes = read_bytes(name);
    const qsizetype at = bytes.indexOf(native("[Window]\n"));
    if (at < 0)
        return bytes;
    const qsizetype next = bytes.indexOf("\n[", at);
    return bytes.remove(at, next < 0 ? bytes.size() - at : next + 1 - at);
}

// The size the main window opens at: 1250 × 540 where its screen has room for
// that and its frame, never less than its rows need (Wine's wide fonts need more).
inline QSize opening_size(const QWidget& window)
{
    const QSize frame = window.frameGeometry().size() - window.size();
    const QSize room = window.screen()->availableGeometry().size() - frame;
    return window.minimumSizeHint().expandedTo(QSize(1250, 540).boundedTo(room));
}

// The named child of `parent`; a missing one ends the test program, as the
// test can't go on without it.
template <class Widget>
Widget* child(const QObject& parent, const QString& name)
{
    auto* found = parent.findChild<Widget*>(name);
    if (!found)
        qFatal("No child named %s", qPrintable(name));
    return found;
}

inline QStringList entries(const QWidget& window)
{
    return child<ketrun::MessageList>(window, QStringLiteral("output"))->entries();
}

// The visible top-level windows titled `title`.
inline QWidgetList windows_titled(const QString& title)
{
    QWidgetList found;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowTitle() == title)
            found << window;
    return found;
}

// Deletes what is left of closed windows; returns the windows still open
// (by title or object name), then closes and deletes them.
inline QStringList close_leftover_windows()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList names;
    // A window may own another top-level one (the preview), which goes with it.
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        windows << window;
    for (const QPointer<QWidget>& window : windows) {
        if (!window)
            continue;
        names << (window->windowTitle().isEmpty() ? window->objectName() : window->windowTitle());
        delete window.data();
    }
    return names;
}

// The entry `text` of the menu `title` in `window`'s menu bar.
inline QAction* menu_entry(const QWidget& window, const QString& title, const QString& text)
{
    for (QAction* menu : child<QMenuBar>(window, QString())->actions())
        if (menu->text() == title && menu->menu())
            for (QAction* entry : menu->menu()->actions())
                if (entry->text() == text)
                    return entry;
    qFatal("No entry %s in menu %s", qPrintable(text), qPrintable(title));
}

// Drags `urls` over the middle of `target` and drops them there, as a file
// manager does. Returns whether the drag was accepted; only then is there a drop.
inline bool drop_urls(QWidget* target, const QList<QUrl>& urls)
{
    QMimeData data;
    data.setUrls(urls);
    const QPoint middle = target->rect().center();
    QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return true;
}

inline bool drop_files(QWidget* target, const QStringList& files)
{
    QList<QUrl> urls;
    for (const QString& file : files)
        urls << QUrl::fromLocalFile(file);
    return drop_urls(target, urls);
}

// Answers the modal dialog of type Dialog that opens next, as soon as it is
// the active modal widget, with `answer`.
template <class Dialog>
class DialogAnswer {
public:
    explicit DialogAnswer(std::function<void(Dialog*)> answer) : answer_(std::move(answer))
    {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
                poll_.stop();
                answered_ = true;
                answer_(dialog);
            }
        });
        poll_.start(0);
    }
    bool answered() const { return answered_; }

private:
    std::function<void(Dialog*)> answer_;
    QTimer poll_;
    bool answered_ = false;
};

// What the file dialog showed when it was answered.
struct FileDialogSeen {
    bool opened = false;
    QString folder;
    QStringList filters;
};

// Runs `open` (a click or a menu entry that opens the file dialog) and picks
// `file` in it, or cancels it when `file` is empty.
inline FileDialogSeen pick_file(const std::function<void()>& open, const std::optional<QString>& file)
{
    FileDialogSeen seen;
    DialogAnswer<QFileDialog> answer([&](QFileDialog* dialog) {
        seen.folder = dialog->directory().absolutePath();
        seen.filters = dialog->nameFilters();
        if (file) {
            dialog->selectFile(*file);
            static_cast<QDialog*>(dialog)->accept();
        } else {
            dialog->reject();
        }
    });
    open();
    seen.opened = answer.answered();
    return seen;
}

// Writes `content` to jobs/`name` in `folder` and picks it with the window's
// "Select..." `button`, through the real file dialog; returns its path.
inline QString choose_job_file(const QWidget& window, const WorkingFolder& folder, const QString& button,
                               const QString& name, const QByteArray& content)
{
    QDir().mkpath(folder.file("jobs"));
    const QString path = folder.file("jobs/" + name);
    write_bytes(path, content);
    auto* select = child<QAbstractButton>(window, button);
    if (!pick_file([select] { select->click(); }, path).opened)
        qFatal("The file dialog did not open");
    return path;
}

// What the text dialog showed when it was answered.
struct TextDialogSeen {
    bool opened = false;
    QString title;
    QString prompt;
    QString first_text;
};

// Runs `open` and enters `text` in the text dialog, or cancels it when there is no text.
inline TextDialogSeen enter_text(const std::function<void()>& open, const std::optional<QString>& text)
{
    TextDialogSeen seen;
    DialogAnswer<QInputDialog> answer([&](QInputDialog* dialog) {
        seen.title = dialog->windowTitle();
        seen.prompt = dialog->labelText();
        seen.first_text = dialog->textValue();
        if (text) {
            dialog->setTextValue(*text);
            static_cast<QDialog*>(dialog)->accept();
        } else {
            dialog->reject();
        }
    });
    open();
    seen.opened = answer.answered();
    return seen;
}

// What Grbl 1.1 answers to `$$` for an X-Carve (its factory settings), as a sender shows it.
inline const QString grbl_report = QStringLiteral(
    "$0=10\n$1=255\n$2=0\n$3=0\n$4=0\n$5=0\n$6=0\n$10=1\n$11=0.020\n$12=0.002\n$13=0\n$20=0\n$21=0\n$22=0\n"
    "$23=0\n$24=25.000\n$25=500.000\n$26=250\n$27=1.000\n$30=10000\n$31=0\n$32=0\n$100=40.000\n$101=40.000\n"
    "$102=188.947\n$110=8000.000\n$111=8000.000\n$112=500.000\n$120=500.000\n$121=500.000\n$122=50.000\n"
    "$130=200.000\n$131=200.000\n$132=200.000\nok\n");

}  // namespace test_support
