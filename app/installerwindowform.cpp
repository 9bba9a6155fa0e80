#include "app/installerwindowform.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QVariant>
#include <QWidget>

// The message boxes' buttons share one shape; the green ones are filled, the others outlined.
#define ORLUMO_BUTTON_SHAPE(name, borderColor, backgroundColor)                                    \
    "QPushButton#" name " {\n"                                                                     \
    "    border-width: 1px;\n"                                                                     \
    "    border-radius: 14px;\n"                                                                   \
    "    border-style: inset;\n"                                                                   \
    "    min-height: 22px;\n"                                                                      \
    "    padding-top: 2px;\n"                                                                      \
    "    padding-bottom: 2px;\n"                                                                   \
    "    padding-left: 28px;\n"                                                                    \
    "    padding-right: 28px;\n"                                                                   \
    "    color: #CCFFFFFF;\n"                                                                      \
    "    border-color: " borderColor ";\n"                                                         \
    "    background-color: " backgroundColor ";\n"                                                 \
    "    margin: 1px 4px 1px 4px;\n"                                                               \
    "}\n"

// The recoloured property is a parameter because a filled button shows its state in the fill and
// an outlined one in the border. Hovering trades the margin for a larger button, so the widget
// keeps its size: at minimum height, 22 plus 4 of padding and 2 of border make 28 pixels, and 30
// once the margins of 1 above and below are gone. The radius is half of that, 14 and then 15,
// which keeps the ends round.
#define ORLUMO_BUTTON_STATES(name, colorProperty, pressedColor, hoverColor)                        \
    "QPushButton#" name ":pressed {\n"                                                             \
    "    color: #99FFFFFF;\n"                                                                      \
    "    " colorProperty ": " pressedColor ";\n"                                                   \
    "}\n"                                                                                          \
    "QPushButton#" name ":hover {\n"                                                               \
    "    color: #FFFFFFFF;\n"                                                                      \
    "    " colorProperty ": " hoverColor ";\n"                                                     \
    "    border-radius: 15px;\n"                                                                   \
    "    margin: 0px;\n"                                                                           \
    "}\n"

// Colours are written as #AARRGGBB, so one green serves three states by its alpha alone: CC is 204
// of 255, or 80%, at rest, 99 is 60% when pressed, and FF is opaque under the pointer.
#define ORLUMO_GREEN_BUTTON(name)                                                                  \
    ORLUMO_BUTTON_SHAPE(name, "#323232", "#CC4fcd7f")                                              \
    ORLUMO_BUTTON_STATES(name, "background-color", "#994fcd7f", "#FF4fcd7f")

// The fill has alpha 00, so the background shows through and only the border and the caption are
// drawn.
#define ORLUMO_OUTLINED_BUTTON(name)                                                               \
    ORLUMO_BUTTON_SHAPE(name, "#CCFFFFFF", "#00000000")                                            \
    ORLUMO_BUTTON_STATES(name, "border-color", "#99FFFFFF", "#FFFFFFFF")

// The header's extern declaration gives this const array external linkage; without it the name
// would be local to this source file. None of the four object names belongs to a widget of this
// form: its own cancel button is called buttonCancel and has a separate sheet.
const char installerWindowStyleSheet[] =
    "QWidget {\n"
    "    background: #111317;\n"
    "    font-family: \"Montserrat\";\n"
    "    font-size: 12px;\n"
    "    color: white;\n"
    "}\n" ORLUMO_GREEN_BUTTON("LOAD") ORLUMO_OUTLINED_BUTTON("NO") ORLUMO_OUTLINED_BUTTON("CANCEL")
        ORLUMO_GREEN_BUTTON("CLOSE");

#undef ORLUMO_GREEN_BUTTON
#undef ORLUMO_OUTLINED_BUTTON
#undef ORLUMO_BUTTON_STATES
#undef ORLUMO_BUTTON_SHAPE

namespace {

// Set on the button itself, so it takes precedence over the window's sheet. The button is 32
// pixels high: less its margins, 30 are drawn with radius 15, and on hover all 32 with radius 16.
constexpr char cancelButtonStyleSheet[] = "QPushButton {\n"
                                          "    font-family: \"Montserrat\";\n"
                                          "    font-weight: 600;\n"
                                          "    border-width: 1px;\n"
                                          "    border-radius: 15px;\n"
                                          "    border-style: outset;\n"
                                          "    padding-top: 2px;\n"
                                          "    padding-bottom: 2px;\n"
                                          "    color: #CCFFFFFF;\n"
                                          "    border-color: #CCFFFFFF;\n"
                                          "    background-color: #00000000;\n"
                                          "    margin: 1px 4px 1px 4px;\n"
                                          "}\n"
                                          "QPushButton:pressed {\n"
                                          "    color: #99FFFFFF;\n"
                                          "    border-color: #99FFFFFF;\n"
                                          "}\n"
                                          "QPushButton:hover {\n"
                                          "    color: #FFFFFFFF;\n"
                                          "    border-color: #FFFFFFFF;\n"
                                          "    margin: 0px;\n"
                                          "    border-radius: 16px;\n"
                                          "}\n"
                                          "QPushButton:disabled {\n"
                                          "    background-color: #7F7F7F;\n"
                                          "}\n";

// The bar is 10 pixels high, so a radius of 5 rounds its ends fully.
constexpr char progressStyleSheet[] = "QProgressBar {\n"
                                      "    border: 0px;\n"
                                      "    border-radius: 5px;\n"
                                      "    background-color: grey;\n"
                                      "}\n"
                                      "QProgressBar::chunk {\n"
                                      "    background-color: #4fcd7f;\n"
                                      "    border: 0px;\n"
                                      "    border-radius: 5px;\n"
                                      "}\n";

constexpr char statusStyleSheet[] =
    "color: #cfcfcf;\nfont-family: \"Montserrat\";\nfont-size: 13px;";

// The logo is drawn by its style sheet, so Qt would present it as an empty text; screen readers
// should meet it as a named image.
QAccessibleInterface *logoAccessible(const QString &className, QObject *object)
{
    // A null result lets Qt go on to other factories or its default. The status line is a QLabel
    // too, so the object name tells the two apart, and the parent's name keeps out a label called
    // logo elsewhere.
    if (className != QLatin1String("QLabel") || object->objectName() != QLatin1String("logo") ||
        !object->parent() || object->parent()->objectName() != QLatin1String("centralwidget"))
        return nullptr;
    // The class name has matched QLabel, so the cast to QWidget holds. Qt's accessibility cache
    // takes ownership of the returned interface.
    return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Graphic);
}

// Qt's own interface would give a screen reader the bar's bare thousandths. Readers on macOS
// and on AT-SPI take a progress bar's value only as a number with its range, and none of them
// reads a value text: so the bar is a share done (0 to 100) and its description, which both
// read and whose changes both are told, says how much that is in words ("12.0 MB of 50.0 MB
// downloaded", "Installing"). The value text says the same for the readers that ask for it.
class AccessibleProgress : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit AccessibleProgress(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::ProgressBar)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return widget()->accessibleDescription();
        return QAccessibleWidget::text(t);
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QVariant currentValue() const override
    {
        const auto *bar = static_cast<const QProgressBar *>(widget());
        const double range = double(bar->maximum()) - double(bar->minimum());
        if (range <= 0)
            return 0;
        const double done = (double(bar->value()) - double(bar->minimum())) / range;
        return qRound(qBound(0.0, done, 1.0) * 100.0);
    }
    // The user reads the bar; nobody sets it.
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }
};

QAccessibleInterface *progressAccessible(const QString &className, QObject *object)
{
    if (className != QLatin1String("QProgressBar") ||
        object->objectName() != QLatin1String("progressBar"))
        return nullptr;
    return new AccessibleProgress(static_cast<QWidget *>(object));
}

} // namespace

void InstallerWindowForm::setupForm(QMainWindow *window)
{
    static const bool factoriesInstalled = (QAccessible::installFactory(logoAccessible),
                                            QAccessible::installFactory(progressAccessible), true);
    Q_UNUSED(factoriesInstalled)

    if (window->objectName().isEmpty())
        window->setObjectName("InstallerWindow");
    window->resize(564, 148);
    window->setMinimumSize(564, 148);
    window->setMaximumSize(564, 148);
    window->setStyleSheet(QString::fromLatin1(installerWindowStyleSheet));

    centralwidget = new QWidget(window);
    centralwidget->setObjectName("centralwidget");

    buttonCancel = new QPushButton(centralwidget);
    buttonCancel->setObjectName("buttonCancel");
    buttonCancel->setGeometry(411, 90, 121, 32);
    buttonCancel->setStyleSheet(QString::fromLatin1(cancelButtonStyleSheet));

    logo = new QLabel(centralwidget);
    logo->setObjectName("logo");
    logo->setGeometry(30, 30, 72, 72);
    logo->setMinimumSize(72, 72);
    logo->setMaximumSize(72, 72);
    logo->setStyleSheet("border-image: url(:/main/logo.png);");

    progressBar = new QProgressBar(centralwidget);
    progressBar->setObjectName("progressBar");
    progressBar->setGeometry(140, 55, 391, 10);
    progressBar->setStyleSheet(QString::fromLatin1(progressStyleSheet));
    progressBar->setMaximum(1000);
    progressBar->setValue(350);
    progressBar->setTextVisible(false);

    labelStatus = new QLabel(centralwidget);
    labelStatus->setObjectName("labelStatus");
    labelStatus->setGeometry(140, 35, 391, 16);
    labelStatus->setStyleSheet(QString::fromLatin1(statusStyleSheet));

    window->setCentralWidget(centralwidget);
    retranslateForm(window);
    QMetaObject::connectSlotsByName(window);
}

void InstallerWindowForm::retranslateForm(QMainWindow *window)
{
    window->setWindowTitle(
        QCoreApplication::translate("InstallerWindow", "Downloading installer..."));
    buttonCancel->setText(QCoreApplication::translate("InstallerWindow", "CANCEL"));
    logo->setText(QString());
    labelStatus->setText(QCoreApplication::translate("InstallerWindow", "Downloading..."));
    setProgressWords(progressBar,
                     QCoreApplication::translate("InstallerWindow", "Starting the download"));

    // What screen readers say. The status line has no name of its own: it is read as the text
    // it shows at the time, which the flow changes. Button captions are capitals by design;
    // their names are words, so that no reader spells them out.
    logo->setAccessibleName(QCoreApplication::translate("InstallerWindow", "Orlumo Depot"));
    logo->setAccessibleDescription(
        QCoreApplication::translate("InstallerWindow", "The Orlumo Depot logo"));
    labelStatus->setAccessibleDescription(
        QCoreApplication::translate("InstallerWindow", "What the installer is doing"));
    progressBar->setAccessibleName(
        QCoreApplication::translate("InstallerWindow", "Download progress"));
    buttonCancel->setAccessibleName(QCoreApplication::translate("InstallerWindow", "Cancel"));
    buttonCancel->setAccessibleDescription(QCoreApplication::translate(
        "InstallerWindow", "Stops the download and closes the installer"));
}

void InstallerWindowForm::setProgressWords(QProgressBar *progressBar, const QString &words)
{
    // Progress comes many times a second, mostly with the same words: readers hear changes.
    if (progressBar->accessibleDescription() != words)
        progressBar->setAccessibleDescription(words);
}

QString InstallerWindowForm::progressWords(const QProgressBar *progressBar)
{
    return progressBar->accessibleDescription();
}
