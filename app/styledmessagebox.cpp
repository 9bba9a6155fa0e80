#include "app/styledmessagebox.h"

#include "app/darktitlebar.h"

#include <QAbstractButton>
#include <QDebug>

const char styledMessageBoxStyleSheet[] = "QWidget#msgbox {\n"
                                          "    background: #0f0f0f;\n"
                                          "}\n"
                                          "QWidget {\n"
                                          "    color: white;\n"
                                          "}\n";

namespace {

// "TRY AGAIN" as a screen reader should say it; a caption in mixed case stays as it is.
QString spokenCaption(const QString &caption)
{
    if (caption != caption.toUpper())
        return caption;
    QString spoken = caption.toLower();
    spoken[0] = spoken[0].toUpper();
    return spoken;
}

} // namespace

MessageBoxButton closingButton()
{
    return {QMessageBox::Close,
            QStringLiteral("CLOSE"),
            {},
            QStringLiteral("Closes this message and the installer")};
}

StyledMessageBox::StyledMessageBox(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                                   const QString &text, const MessageBoxButton &button1,
                                   const MessageBoxButton &button2, const MessageBoxButton &button3,
                                   QMessageBox::StandardButton defaultButton)
{
    box = new QMessageBox(icon, title, text, button1.button | button2.button | button3.button,
                          parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->setObjectName("msgbox");

    for (const MessageBoxButton *described : {&button1, &button2, &button3}) {
        if (described->caption.isEmpty())
            continue;
        QAbstractButton *button = box->button(described->button);
        if (!button)
            continue;
        button->setText(described->caption);
        button->setObjectName(described->name.isEmpty() ? described->caption : described->name);
        button->setAccessibleName(spokenCaption(described->caption));
        button->setAccessibleDescription(described->description);
    }

    if (parent) {
        // Setting the parent's sheet again re-polishes its children, the new box among them,
        // so the named button rules of the window reach the box's buttons.
        parent->setStyleSheet(parent->styleSheet());
        box->setStyleSheet(QString::fromLatin1(styledMessageBoxStyleSheet));
    }
    applyDarkTitleBar(box, false);
    if (defaultButton != QMessageBox::NoButton)
        box->setDefaultButton(defaultButton);

    qDebug() << "Message displayed, title: " << title << ", text: " << text;
}

StyledMessageBox::~StyledMessageBox()
{
    // Only a box that was never run is still ours to delete; exec() hands it to the event loop.
    delete box;
}

QMessageBox::StandardButton StyledMessageBox::exec()
{
    const auto chosen = QMessageBox::StandardButton(box->exec());
    // In a line of its own after the box's line: what the user chose, by the caption shown.
    const QAbstractButton *button = box->button(chosen);
    qDebug() << "Message answered:" << (button ? button->text() : QStringLiteral("no button"));
    box->deleteLater();
    box = nullptr;
    return chosen;
}

QMessageBox::StandardButton
StyledMessageBox::showInformation(QWidget *parent, const QString &title, const QString &text,
                                  const MessageBoxButton &button1, const MessageBoxButton &button2,
                                  const MessageBoxButton &button3,
                                  QMessageBox::StandardButton defaultButton)
{
    return StyledMessageBox(QMessageBox::Information, parent, title, text, button1, button2,
                            button3, defaultButton)
        .exec();
}

QMessageBox::StandardButton StyledMessageBox::showWarning(QWidget *parent, const QString &title,
                                                          const QString &text,
                                                          const MessageBoxButton &button1,
                                                          const MessageBoxButton &button2,
                                                          const MessageBoxButton &button3,
                                                          QMessageBox::StandardButton defaultButton)
{
    return StyledMessageBox(QMessageBox::Warning, parent, title, text, button1, button2, button3,
                            defaultButton)
        .exec();
}

QMessageBox::StandardButton
StyledMessageBox::showCritical(QWidget *parent, const QString &title, const QString &text,
                               const MessageBoxButton &button1, const MessageBoxButton &button2,
                               const MessageBoxButton &button3,
                               QMessageBox::StandardButton defaultButton)
{
    return StyledMessageBox(QMessageBox::Critical, parent, title, text, button1, button2, button3,
                            defaultButton)
        .exec();
}
