// The message list: one entry per step or confirmation, appended at the end,
// never removed. Each entry keeps its text exactly as logged (a trailing line
// feed included, in Qt::UserRole) and is shown as one row.
#pragma once

#include <QListWidget>
#include <QString>
#include <QStringList>

namespace ketrun {

class MessageList : public QListWidget {
    Q_OBJECT

public:
    explicit MessageList(QWidget* parent = nullptr);

    // Appends `entry` and scrolls to it.
    void append(const QString& entry);
    // The entries as they were appended, line feeds included.
    QStringList entries() const;

    // 60 characters wide and 16 lines high.
    QSize sizeHint() const override;
};

}  // namespace ketrun
