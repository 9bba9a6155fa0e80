// Every question and error the launcher shows: a QMessageBox with the launcher's captions,
// button looks picked by object name from the window's style sheet, and a dark frame.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>

// The title of every box the launcher shows.
inline constexpr char dialogTitle[] = "Orlumo Depot Launcher";

// One button of a box. An empty caption keeps the standard text and name; an empty name
// makes the caption the object name, which selects the look ("LOAD", "CLOSE": green filled;
// "NO", "CANCEL": outlined). A captioned button is named for screen readers by its caption
// in sentence case ("TRY AGAIN": "Try again"), and described by what it does.
struct MessageBoxButton
{
    MessageBoxButton() = default;
    MessageBoxButton(QMessageBox::StandardButton button, const QString &caption = {},
                     const QString &name = {}, const QString &description = {})
        : button(button), caption(caption), name(name), description(description)
    {
    }

    QMessageBox::StandardButton button = QMessageBox::NoButton;
    QString caption;
    QString name;
    QString description;
};

// A caption in capitals as a screen reader should say it, and as a text that names the button
// writes it: "TRY AGAIN" gives "Try again"; a caption in mixed case stays as it is.
QString spokenCaption(const QString &caption);

// The green CLOSE button of a box after which the launcher ends.
MessageBoxButton closingButton();

class StyledMessageBox
{
public:
    StyledMessageBox(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                     const QString &text, const MessageBoxButton &button1,
                     const MessageBoxButton &button2, const MessageBoxButton &button3,
                     QMessageBox::StandardButton defaultButton);
    StyledMessageBox(const StyledMessageBox &) = delete;
    StyledMessageBox &operator=(const StyledMessageBox &) = delete;
    ~StyledMessageBox();

    // Runs the box modally and returns the standard button that closed it. The box is
    // deleted by the event loop afterwards.
    QMessageBox::StandardButton exec();

    static QMessageBox::StandardButton
    showInformation(QWidget *parent, const QString &title, const QString &text,
                    const MessageBoxButton &button1 = {}, const MessageBoxButton &button2 = {},
                    const MessageBoxButton &button3 = {},
                    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton
    showWarning(QWidget *parent, const QString &title, const QString &text,
                const MessageBoxButton &button1 = {}, const MessageBoxButton &button2 = {},
                const MessageBoxButton &button3 = {},
                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton
    showCritical(QWidget *parent, const QString &title, const QString &text,
                 const MessageBoxButton &button1 = {}, const MessageBoxButton &button2 = {},
                 const MessageBoxButton &button3 = {},
                 QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

private:
    QPointer<QMessageBox> box;
};

// The box's own sheet: a slightly darker background than the window, all text white.
extern const char styledMessageBoxStyleSheet[];
