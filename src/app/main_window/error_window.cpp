/*
 * Runs a command behind one handler, so a failure ends as text on standard error and in a small
 * window instead of leaving through the caller. The command runs first; only when it throws is its
 * text converted, its folders rewritten and the window built. Showing that window does not block,
 * so control returns to the caller while it is still open.
 */
#include "app/main_window/error_window.h"

#include "app/main_window/widget_looks.h"
#include "widgets/shown_paths.h"
#include "widgets/window_place.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <iostream>

namespace ketrun {

QWidget* popup(const QString& msg)
{
    auto* window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QStringLiteral("popup"));
    window->setWindowTitle(QStringLiteral("Error!"));

    auto* message = new QLabel(msg);
    message->setAlignment(Qt::AlignCenter);
    // Failure texts may hold characters such as < or &, which the label's automatic format could
    // take for markup.
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);  // only where the screen is narrower than the message
    auto* ok = new QPushButton(QStringLiteral("OK"));
    set_width_in_characters(ok, 9);
    QObject::connect(ok, &QPushButton::clicked, window, &QWidget::close);

    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(message);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    layout->addStretch();

    // 350 by 100, wider for a longer message, as wide as the screen at most.
    fit_width_to_screen(*window, std::max(350, one_line_width(*message)), 100);
    window->show();
    return window;
}

void run_command(const std::function<void()>& command, const QStringList& files)
{
    // An exception not derived from std::exception passes through to the caller.
    try {
        command();
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << std::endl;
        popup(with_shown_folders(QString::fromLocal8Bit(failure.what()), files));
    }
}

}  // namespace ketrun
