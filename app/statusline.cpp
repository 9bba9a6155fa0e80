/*
 * Looks up the label by object name on every call, so a null window simply yields no label.
 */
#include "app/statusline.h"

#include "platform/announcement.h"

#include <QLabel>
#include <QWidget>

void setStatusText(QWidget *window, const QString &text)
{
    auto *label = window ? window->findChild<QLabel *>(QStringLiteral("labelStatus")) : nullptr;
    if (!label || label->text() == text)
        return;
    label->setText(text);
    announce(text, label);
}
