#include "app/styledmessagebox.h"

#include "app/darktitlebar.h"
#include "support/usertext.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDebug>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

// The msgbox selector depends on the object name set in the constructor. Being nearer to the
// buttons than the window's sheet, this one wins where both set a text colour.
const char styledMessageBoxStyleSheet[] = "QWidget#msgbox {\n"
                                          "    background: #0f0f0f;\n"
                                          "}\n"
                                          "QWidget {\n"
                                          "    color: white;\n"
                                          "}\n";

namespace {

// A label reached by Tab enters its first link (by Backtab, its last), so that Return opens
// it at once; Qt's labels otherwise wait for a second Tab before a link is selected.
class LinkFocus : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
                const bool forward = reason == Qt::TabFocusReason;
                QMetaObject::invokeMethod(
                    watched,
                    [watched, forward] {
                        QKeyEvent key(QEvent::KeyPress, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                                      forward ? Qt::NoModifier : Qt::ShiftModifier);
                        QCoreApplication::sendEvent(watched, &key);
                    },
                    Qt::QueuedConnection);
            }
        }
        return false;
    }
};

} // namespace

QString spokenCaption(const QString &caption)
{
    if (caption.isEmpty() || caption != caption.toUpper())
        return caption;
    QString spoken = caption.toLower();
    spoken[0] = spoken[0].toUpper();
    return spoken;
}

MessageBoxButton closingButton()
{
    return {QMessageBox::Close,
            userText(QT_TRANSLATE_NOOP("Messages", "CLOSE")),
            {},
            userText(QT_TRANSLATE_NOOP("Messages", "Closes this message and the installer"))};
}

StyledMessageBox::StyledMessageBox(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                                   const QString &text, const MessageBoxButton &button1,
                                   const MessageBoxButton &button2, const MessageBoxButton &button3,
                                   QMessageBox::StandardButton defaultButton)
{
    // Texts and captions come in English and are shown in the user's language; the object
    // names, which pick the looks, and the log line stay English.
    box = new QMessageBox(icon, title, translatedText(text),
                          button1.button | button2.button | button3.button, parent,
                          Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->setObjectName("msgbox");
    for (const MessageBoxButton *described : {&button1, &button2, &button3}) {
        if (described->caption.isEmpty())
            continue;
        QAbstractButton *button = box->button(described->button);
        if (!button)
            continue;
        const QString shownCaption = translatedText(described->caption);
        button->setText(shownCaption);
        button->setObjectName(described->name.isEmpty() ? described->caption : described->name);
        button->setAccessibleName(spokenCaption(shownCaption));
        button->setAccessibleDescription(translatedText(described->description));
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
    // A link in the text (the support link) is a stop of the Tab chain and opens with Return,
    // as it does with a click; a box without one keeps its buttons as the only stops. Set
    // after the style sheets: a style change gives the box's label the style's flags again.
    if (box->text().contains(QLatin1String("<a "), Qt::CaseInsensitive)) {
        box->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
            label->setOpenExternalLinks(true);
            // QMessageBox keeps its label out of the Tab chain whatever the flags say. The
            // link comes after the buttons, so the box still opens with focus on a button.
            label->setFocusPolicy(Qt::TabFocus);
            label->installEventFilter(new LinkFocus(label));
            const QList<QAbstractButton *> buttons = box->buttons();
            if (!buttons.isEmpty()) {
                QWidget::setTabOrder(buttons.last(), label);
                QAbstractButton *first = box->defaultButton();
                (first ? first : buttons.first())->setFocus(Qt::OtherFocusReason);
            }
        }
    }

    qDebug() << "Message displayed, title: " << title << ", text: " << text;
}

StyledMessageBox::~StyledMessageBox()
{
    // Only a box that was never run is still ours to delete; exec() hands it to the event loop.
    delete box;
}

QMessageBox::StandardButton StyledMessageBox::exec()
{
    QWidget *parent = box->parentWidget();
    const auto chosen = QMessageBox::StandardButton(box->exec());
    // In a line of its own after the box's line: what the user chose, by the caption shown.
    const QAbstractButton *button = box->button(chosen);
    qDebug() << "Message answered:" << (button ? button->text() : QStringLiteral("no button"));
    box->deleteLater();
    box = nullptr;
    // Keyboard users go on where they were: the window's CANCEL, its only control.
    if (parent && parent->isVisible()) {
        if (auto *cancel = parent->findChild<QPushButton *>(QStringLiteral("buttonCancel"))) {
            parent->activateWindow();
            cancel->setFocus(Qt::OtherFocusReason);
        }
    }
    return chosen;
}

// The temporary lives until the end of the return expression, so the answer is already taken when
// its destructor runs. The warning and critical variants differ only in the icon.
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
